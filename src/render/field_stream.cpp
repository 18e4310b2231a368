#include "render/field_stream.h"

#include <cstdlib>

#include "render/field_render.h"

namespace {

// Room for a number rendered without streamed padding: a sign, sixteen
// digits or eleven characters and the spaces after them, and the slack.
constexpr size_t kNumberRoom = 1 + kStoredPadding + kStoredPadding + kRenderSlack;

void put_streamed_zero_filled(ByteWriterT& out, int32_t value, int32_t least_digits) {
  char number[kNumberRoom];
  if (least_digits <= kStoredPadding) {
    writer_put(out, number, static_cast<size_t>(put_zero_filled(number, value, least_digits) - number));
    return;
  }
  // The zeros go between the sign and the last sixteen digits.
  const char* digits = put_zero_filled(number, value, kStoredPadding) - kStoredPadding;
  writer_put(out, number, static_cast<size_t>(digits - number));
  writer_put_repeated(out, '0', static_cast<uint64_t>(least_digits - kStoredPadding));
  writer_put(out, digits, kStoredPadding);
}

void put_streamed_left_aligned(ByteWriterT& out, int32_t value, int32_t width) {
  char number[kNumberRoom];
  const auto used = static_cast<size_t>(put_left_aligned(number, value, 0) - number);
  writer_put(out, number, used);
  if (width > 0 && static_cast<uint64_t>(width) > used) writer_put_repeated(out, ' ', static_cast<uint64_t>(width) - used);
}

// put_pair (field_render.h) with both values' padding streamed.
void put_streamed_pair(ByteWriterT& out, int32_t first, int32_t second, int32_t least_digits, int32_t second_width) {
  put_streamed_zero_filled(out, first, least_digits);
  writer_put_byte(out, kPairSeparator);
  put_streamed_left_aligned(out, second, second_width);
}

// The text's bytes before its first zero byte, kept while a text longer
// than the read buffer is read.
struct HeldTextT {
  char* bytes;
  size_t len;
  size_t cap;
};

bool hold(HeldTextT& held, const unsigned char* p, size_t n, size_t most) {
  if (n == 0) return true;  // held.bytes may still be null, which memcpy must not get
  if (held.cap - held.len < n) {
    size_t cap = held.cap ? held.cap : size_t{64} << 10;
    while (cap - held.len < n) cap *= 2;
    if (cap > most) cap = most;
    char* bytes = static_cast<char*>(std::realloc(held.bytes, cap));
    if (!bytes) return false;
    held.bytes = bytes;
    held.cap = cap;
  }
  std::memcpy(held.bytes + held.len, p, n);
  held.len += n;
  return true;
}

}  // namespace

void put_streamed_field(ByteWriterT& out, const unsigned char* q, const FieldT& f) {
  switch (f.kind) {
    case FieldKindT::kInteger:
      put_streamed_zero_filled(out, read_le32(q), f.least_digits);
      break;
    case FieldKindT::kPair:
      put_streamed_pair(out, read_le32(q), read_le32(q + 4), f.least_digits, f.second_width);
      break;
    case FieldKindT::kText: {
      const auto width = static_cast<size_t>(f.width);
      const size_t length = text_length(q, width);
      writer_put(out, reinterpret_cast<const char*>(q), length);
      writer_put_repeated(out, ' ', width - length);
      break;
    }
    case FieldKindT::kBad:
      break;
  }
}

// None of the text may be printed before the whole field has been read,
// since a field cut off by the end of the data prints nothing. Only the
// bytes before the first zero byte are kept meanwhile, so memory follows
// what is read, not the declared width.
FieldEndT put_long_text(ByteReaderT& in, ByteWriterT& out, int32_t width) {
  const auto text_width = static_cast<size_t>(width);
  HeldTextT held{nullptr, 0, 0};
  uint64_t unread = uint64_t{text_width} + 1;
  bool text_done = false;
  FieldEndT end = FieldEndT::kDone;
  while (unread > 0) {
    const size_t available = reader_fill(in, 1);
    if (available == 0) {
      end = FieldEndT::kDataEnded;
      break;
    }
    const size_t take = available < unread ? available : static_cast<size_t>(unread);
    if (!text_done) {
      const unsigned char* p = reader_next(in);
      const size_t scan = take < text_width - held.len ? take : text_width - held.len;
      const size_t keep = text_length(p, scan);
      if (!hold(held, p, keep, text_width)) {
        end = FieldEndT::kNoMemory;
        break;
      }
      text_done = keep < scan || held.len == text_width;  // a zero byte, or the whole width
    }
    reader_consume(in, take);
    unread -= take;
  }
  if (end == FieldEndT::kDone) {
    writer_put(out, held.bytes, held.len);
    writer_put_repeated(out, ' ', text_width - held.len);
  }
  std::free(held.bytes);
  return end;
}
