#include "record_dump.h"

#include <cstdlib>
#include <cstring>

#include "field_format.h"

namespace {

// A descriptor as the dump uses it, worked out once: the header fixes every
// width, so nothing about a field's shape is decided again per record.
struct FieldT {
  FieldKindT kind;
  unsigned char type;
  int32_t width;
  int32_t first_width;   // a pair's first value: w - w/2, or -1 for plain
  int32_t second_width;  // a pair's second value: w/2, or 0 for plain
  int64_t stored;        // bytes in a record
};

enum class FieldEndT { kDone, kDataEnded, kNoMemory };

FieldT plan_field(const EntryT& entry) {
  FieldT f{field_kind(entry.type), entry.type, entry_width(entry), -1, 0, stored_size(entry)};
  if (f.width >= 0) {
    f.second_width = f.width / 2;
    f.first_width = f.width - f.second_width;
  }
  return f;
}

void emit_number(ByteWriterT& out, const NumberLayoutT& l) {
  const auto length = static_cast<size_t>(layout_length(l));
  if (char* p = writer_reserve(out, length)) {
    out.len = static_cast<size_t>(write_number(p, l) - out.buf);
    return;
  }
  // A width larger than the whole buffer: stream the padding.
  if (l.negative) writer_byte(out, '-');
  writer_fill(out, '0', static_cast<uint64_t>(l.zeros));
  char digits[kMaxPlainNumberLength];
  write_digits(digits + l.digits, l.magnitude, l.digits);
  writer_put(out, digits, static_cast<size_t>(l.digits));
  writer_fill(out, ' ', static_cast<uint64_t>(l.spaces));
}

void emit_text(ByteWriterT& out, const unsigned char* text, size_t width) {
  const void* zero = std::memchr(text, 0, width);
  const size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - text) : width;
  writer_put(out, reinterpret_cast<const char*>(text), length);
  writer_fill(out, ' ', width - length);
}

void warn_bad_type(DumpStreamsT& io, unsigned char type) {
  if (io.warnings_share_output) writer_flush_lines(*io.out);
  char message[] = "Bad type ?. Ignored\n";
  message[9] = static_cast<char>(type);
  io.err.write(io.err.ctx, message, sizeof message - 1);  // nowhere to report a failure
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

// A text field longer than the read buffer. None of it may be printed
// before the whole field has been read, since a field cut off by the end of
// the data prints nothing. Only the bytes before the first zero byte are
// kept meanwhile, so memory follows what is read, not the declared width.
FieldEndT dump_long_text(ByteReaderT& in, ByteWriterT& out, int32_t width) {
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
      const unsigned char* p = in.buf + in.pos;
      const size_t scan = take < text_width - held.len ? take : text_width - held.len;
      const void* zero = std::memchr(p, 0, scan);
      const size_t keep = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) : scan;
      if (!hold(held, p, keep, text_width)) {
        end = FieldEndT::kNoMemory;
        break;
      }
      text_done = zero != nullptr || held.len == text_width;
    }
    in.pos += take;
    unread -= take;
  }
  if (end == FieldEndT::kDone) {
    if (held.len > 0) writer_put(out, held.bytes, held.len);
    writer_fill(out, ' ', text_width - held.len);
  }
  std::free(held.bytes);
  return end;
}

FieldEndT dump_field(DumpStreamsT& io, const FieldT& f) {
  ByteReaderT& in = *io.in;
  ByteWriterT& out = *io.out;
  switch (f.kind) {
    case FieldKindT::kInteger: {
      const unsigned char* p = reader_take(in, 4);
      if (!p) return FieldEndT::kDataEnded;
      emit_number(out, zero_filled_layout(read_le32(p), f.width));
      return FieldEndT::kDone;
    }
    case FieldKindT::kPair: {
      const unsigned char* p = reader_take(in, 8);
      if (!p) return FieldEndT::kDataEnded;
      emit_number(out, zero_filled_layout(read_le32(p), f.first_width));
      writer_byte(out, '.');
      emit_number(out, left_aligned_layout(read_le32(p + 4), f.second_width));
      return FieldEndT::kDone;
    }
    case FieldKindT::kText: {
      if (f.width < 0) return FieldEndT::kDone;  // stores nothing, prints nothing
      if (static_cast<uint64_t>(f.stored) > in.cap) return dump_long_text(in, out, f.width);
      const unsigned char* p = reader_take(in, static_cast<size_t>(f.stored));
      if (!p) return FieldEndT::kDataEnded;
      emit_text(out, p, static_cast<size_t>(f.width));
      return FieldEndT::kDone;
    }
    case FieldKindT::kBad:
      warn_bad_type(io, f.type);
      return FieldEndT::kDone;
  }
  return FieldEndT::kDone;
}

DumpResultT result_of(const DumpStreamsT& io, FieldEndT end, int field, int32_t width) {
  if (io.out->error != 0) return DumpResultT{DumpEndT::kWriteError, io.out->error, 0, 0};
  if (end == FieldEndT::kNoMemory) return DumpResultT{DumpEndT::kNoMemory, 0, field, width};
  if (io.in->error != 0) return DumpResultT{DumpEndT::kReadError, io.in->error, 0, 0};
  return DumpResultT{DumpEndT::kEndOfData, 0, 0, 0};
}

}  // namespace

void write_header_line(ByteWriterT& out, const HeaderT& e, int n) {
  for (int i = 0; i < n; ++i) {
    writer_byte(out, static_cast<char>(e.desc[i].type));
    writer_byte(out, ',');
    emit_number(out, plain_layout(entry_width(e.desc[i])));
    writer_byte(out, i + 1 < n ? ',' : ' ');
  }
  writer_end_line(out);
}

DumpResultT dump_records(DumpStreamsT io, const HeaderT& e, int n) {
  FieldT fields[kSlotCount];
  // A list that stores no bytes would never meet the end of the data:
  // such a file gets one record line.
  bool reads_any = false;
  for (int i = 0; i < n; ++i) {
    fields[i] = plan_field(e.desc[i]);
    reads_any = reads_any || fields[i].stored > 0;
  }
  if (n == 0) return result_of(io, FieldEndT::kDone, 0, 0);
  for (;;) {
    for (int i = 0; i < n; ++i) {
      const FieldEndT end = dump_field(io, fields[i]);
      if (end != FieldEndT::kDone) {
        writer_end_line(*io.out);
        return result_of(io, end, i + 1, fields[i].width);
      }
      if (io.out->error != 0) return result_of(io, end, 0, 0);
      if (i + 1 < n) writer_byte(*io.out, ',');
    }
    writer_end_line(*io.out);
    if (!reads_any || io.out->error != 0) return result_of(io, FieldEndT::kDone, 0, 0);
  }
}

DumpResultT dump_stream(DumpStreamsT io) {
  HeaderT e;
  if (!load_header(*io.in, e)) return DumpResultT{DumpEndT::kReadError, io.in->error, 0, 0};
  const int n = count_descriptors(e);
  write_header_line(*io.out, e, n);
  DumpResultT result = dump_records(io, e, n);
  if (!writer_flush(*io.out) && result.end == DumpEndT::kEndOfData) {
    result = DumpResultT{DumpEndT::kWriteError, io.out->error, 0, 0};
  }
  return result;
}
