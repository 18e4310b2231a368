#include "record_dump.h"

#include <cstdlib>
#include <cstring>

#include "field_format.h"

namespace {

// How the fast path prints a field; see format_record.
enum class FieldOpT { kNothing, kSmallInteger, kInteger, kSmallPair, kPair, kSmallText, kText };

// A descriptor as the dump uses it, worked out once: the header fixes every
// width, so nothing about a field's shape is decided again per record.
struct FieldT {
  FieldKindT kind;
  FieldOpT op;
  unsigned char type;
  int32_t width;
  int32_t first_width;   // a pair's first value: w - w/2, or -1 for plain
  int32_t second_width;  // a pair's second value: w/2, or 0 for plain
  int64_t stored;        // bytes in a record
  uint64_t longest;      // most bytes it can print
};

// The whole record, worked out once from the header.
struct RecordPlanT {
  FieldT fields[kSlotCount];
  int n;
  uint64_t stored;   // bytes of a record
  uint64_t longest;  // most bytes of a record line, commas and line end included
  bool reads_any;    // false: the end of the data is never met
  unsigned char bad_types[kSlotCount];  // of the fields of a bad type, in order
  int bad_count;
};

enum class FieldEndT { kDone, kDataEnded, kNoMemory };

// Longest "%w.wd" of an int32: a sign and at least ten digits.
uint64_t longest_zero_filled(int32_t width) { return 1 + static_cast<uint64_t>(width > 10 ? width : 10); }

FieldT plan_field(const EntryT& entry) {
  FieldT f{field_kind(entry.type), FieldOpT::kNothing, entry.type, entry_width(entry), -1, 0, stored_size(entry), 0};
  if (f.width >= 0) {
    f.second_width = f.width / 2;
    f.first_width = f.width - f.second_width;
  }
  // Width 0 is left to the general numbers, being the one width where
  // "%.0d" prints nothing for 0.
  switch (f.kind) {
    case FieldKindT::kInteger:
      f.op = f.width <= kSmallWidth && f.width != 0 ? FieldOpT::kSmallInteger : FieldOpT::kInteger;
      f.longest = longest_zero_filled(f.width);
      break;
    case FieldKindT::kPair:
      f.op = f.first_width <= kSmallWidth && f.first_width != 0 ? FieldOpT::kSmallPair : FieldOpT::kPair;
      f.longest = longest_zero_filled(f.first_width) + 1 +
                  static_cast<uint64_t>(f.second_width > kMaxPlainNumberLength ? f.second_width : kMaxPlainNumberLength);
      break;
    case FieldKindT::kText:
      // Width 0 stores one byte and prints nothing; a negative width stores nothing.
      if (f.width > 0) f.op = f.width <= kSmallWidth ? FieldOpT::kSmallText : FieldOpT::kText;
      f.longest = f.width > 0 ? static_cast<uint64_t>(f.width) : 0;
      break;
    case FieldKindT::kBad:
      break;
  }
  return f;
}

void plan_record(RecordPlanT& plan, const HeaderT& e, int n) {
  plan.n = n;
  plan.stored = 0;
  plan.longest = 0;
  plan.reads_any = false;
  plan.bad_count = 0;
  for (int i = 0; i < n; ++i) {
    const FieldT f = plan_field(e.desc[i]);
    plan.fields[i] = f;
    plan.stored += static_cast<uint64_t>(f.stored);
    plan.longest += f.longest + 1;  // and its comma, or the line end
    plan.reads_any = plan.reads_any || f.stored > 0;
    if (f.kind == FieldKindT::kBad) plan.bad_types[plan.bad_count++] = f.type;
  }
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
  const size_t length = text_length(text, width);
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
      const size_t keep = text_length(p, scan);
      if (!hold(held, p, keep, text_width)) {
        end = FieldEndT::kNoMemory;
        break;
      }
      text_done = keep < scan || held.len == text_width;  // a zero byte, or the whole width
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

// One record line from the record's stored bytes at q, into p, which has
// room for plan.longest + kFormatSlack bytes: with that room and the whole
// record at hand, no field needs a bounds check of its own.
char* format_record(char* p, const unsigned char* q, const RecordPlanT& plan) {
  for (int i = 0; i < plan.n; ++i) {
    const FieldT& f = plan.fields[i];
    switch (f.op) {
      case FieldOpT::kSmallInteger:
        p = put_zero_filled_small(p, read_le32(q), f.width);
        break;
      case FieldOpT::kInteger:
        p = write_number(p, zero_filled_layout(read_le32(q), f.width));
        break;
      case FieldOpT::kSmallPair:
        p = put_zero_filled_small(p, read_le32(q), f.first_width);
        *p++ = '.';
        p = put_left_aligned_small(p, read_le32(q + 4), f.second_width);
        break;
      case FieldOpT::kPair:
        p = write_number(p, zero_filled_layout(read_le32(q), f.first_width));
        *p++ = '.';
        p = write_number(p, left_aligned_layout(read_le32(q + 4), f.second_width));
        break;
      case FieldOpT::kSmallText:
        p = put_text_small(p, q, f.width);
        break;
      case FieldOpT::kText:
        p = put_text(p, q, static_cast<size_t>(f.width));
        break;
      case FieldOpT::kNothing:
        break;
    }
    q += f.stored;
    *p++ = ',';
  }
  p[-1] = '\n';  // in place of the comma after the last field
  return p;
}

// The fast path: as long as the next record is whole in the read buffer,
// format it straight into the write buffer. Returns at a record that is
// not (the end of the data, a read error, or a record cut short), which
// the field-by-field path then finishes; or at a write error.
void dump_whole_records(DumpStreamsT& io, const RecordPlanT& plan) {
  ByteReaderT& in = *io.in;
  ByteWriterT& out = *io.out;
  const auto stored = static_cast<size_t>(plan.stored);
  const auto room = static_cast<size_t>(plan.longest) + kFormatSlack;
  for (;;) {
    if (in.end - in.pos < stored && reader_fill(in, stored) < stored) return;
    if (out.cap - out.len < room && !writer_flush(out)) return;
    // Every warning of a record stands ahead of its line, as it would if
    // the fields were printed one by one.
    for (int i = 0; i < plan.bad_count; ++i) {
      warn_bad_type(io, plan.bad_types[i]);
      if (out.error != 0) return;
    }
    char* end = format_record(out.buf + out.len, in.buf + in.pos, plan);
    in.pos += stored;
    out.len = static_cast<size_t>(end - out.buf);
    out.line_end = out.len;
    if (out.flush_each_line && !writer_flush(out)) return;
  }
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
  RecordPlanT plan;
  plan_record(plan, e, n);
  if (n == 0) return result_of(io, FieldEndT::kDone, 0, 0);
  // Records too large for the buffers, and a list that reads nothing, take
  // the field-by-field path only.
  if (plan.reads_any && plan.stored <= io.in->cap && plan.longest + kFormatSlack <= io.out->cap) {
    dump_whole_records(io, plan);
    if (io.out->error != 0) return result_of(io, FieldEndT::kDone, 0, 0);
  }
  for (;;) {
    for (int i = 0; i < n; ++i) {
      const FieldT& f = plan.fields[i];
      const FieldEndT end = dump_field(io, f);
      if (end != FieldEndT::kDone) {
        writer_end_line(*io.out);
        return result_of(io, end, i + 1, f.width);
      }
      if (io.out->error != 0) return result_of(io, end, 0, 0);
      if (i + 1 < n) writer_byte(*io.out, ',');
    }
    writer_end_line(*io.out);
    // A list that stores no bytes would never meet the end of the data:
    // such a file gets one record line.
    if (!plan.reads_any || io.out->error != 0) return result_of(io, FieldEndT::kDone, 0, 0);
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
