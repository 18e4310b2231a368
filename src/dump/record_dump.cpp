#include "dump/record_dump.h"

#include <cassert>
#include <cstring>

#include "convert/cpu_level.h"
#include "render/field_render.h"
#include "render/field_stream.h"
#include "dump/record_batch.h"
#include "render/record_field.h"
#include "dump/record_line.h"
#include "base/inlining.h"
#include "format/record_plan.h"

namespace {

// How often the portable line loop's modes go back to trying the
// shortcuts. A reset costs a pass over the steps, and each field whose
// values then do not fit kMostMisses mispredicted branches (record_line.h)
// before its shortcut closes, some 1000 cycles: spread over 4096 lines
// that is a quarter of a cycle a line for each such field, where a field
// takes some 20. And a column whose values change, say from a wide start
// to small values, gets its shortcut back within 4096 lines. The figure is
// a choice of that order, not a tuned optimum.
constexpr size_t kLinesPerReset = 4096;

void warn_bad_type(DumpStreamsT& io, unsigned char type) {
  if (io.warnings_share_output) writer_flush_lines(*io.out);
  char message[] = "Bad type ?. Ignored\n";
  message[9] = static_cast<char>(type);
  sink_put(io.err, message, sizeof message - 1);  // nowhere to report a failure
}

// Gives the warnings of the record about to be printed, ahead of its line,
// where line-buffered output would put them. A bad field's warning is due
// when every field before it is read whole, which is known once the
// record's bytes up to it are in the read buffer. Returns how many bytes of
// the record that covers: a bad field further on, beyond the read buffer,
// is warned about when it is reached.
uint64_t warn_ahead(DumpStreamsT& io, const RecordPlanT& plan) {
  if (plan.bad_count == 0) return 0;
  const uint64_t last = plan.fields[plan.bad_fields[plan.bad_count - 1]].offset;
  const size_t most = reader_capacity(*io.in);
  const size_t want = last < most ? static_cast<size_t>(last) : most;
  const size_t available = reader_fill(*io.in, want);
  for (int i = 0; i < plan.bad_count; ++i) {
    const FieldT& f = plan.fields[plan.bad_fields[i]];
    if (f.offset > available || writer_failed(*io.out)) break;
    warn_bad_type(io, f.type);
  }
  return available;
}

// The line loops of the conversion levels, each with its plan: the
// portable one, whose shortcuts for fitting values are reset now and then
// so that a field whose values changed gets its shortcut back, and the
// vector levels' batches, each of which takes the layout its previous
// batch's values asked for (record_batch.h).
struct ScalarLinesT {
  LinePlanT line;
  size_t since_reset;
};

struct BatchLinesT {
  BatchPlanT batch;
  ConvertLevelT level;
  BatchChoiceT choice;
};

// Resets every kLinesPerReset lines whatever a call brings: where a call
// brought all the lines its write buffer holds and reset once, a buffer
// twice as large closed the outliers shape's shortcuts for twice as long,
// which made it 1.08 to 1.14 times as slow (paired runs).
char* put_lines(ScalarLinesT& lines, char* p, const unsigned char* q, size_t count) {
  while (count > 0) {
    if (lines.since_reset >= kLinesPerReset) {
      reset_modes(lines.line);
      lines.since_reset = 0;
    }
    const size_t left = kLinesPerReset - lines.since_reset;
    const size_t n = count < left ? count : left;
    p = put_record_lines(p, q, n, lines.line);
    q += n * lines.line.stored;
    lines.since_reset += n;
    count -= n;
  }
  return p;
}

char* put_lines(BatchLinesT& lines, char* p, const unsigned char* q, size_t count) {
  return put_record_batch(p, q, count, lines.batch, lines.level, lines.choice);
}

// The fast path: while whole records are in the read buffer, format as
// many as fit straight into the write buffer, with no check per field.
// Returns at a record that is not whole (the end of the data, a read
// error, or a record cut short), which the field-by-field path then
// finishes; or at a write error.
template <typename LinesT>
void dump_whole_records(DumpStreamsT& io, const RecordPlanT& plan, LinesT& lines) {
  ByteReaderT& in = *io.in;
  ByteWriterT& out = *io.out;
  const auto stored = static_cast<size_t>(plan.stored);
  const auto longest = static_cast<size_t>(plan.longest);
  const auto one_line = static_cast<size_t>(lines_room(plan, 1));
  // Warnings and a terminal need each line apart.
  const bool one_at_a_time = plan.bad_count > 0 || writer_flushes_each_line(out);
  for (;;) {
    size_t available = reader_available(in);
    if (available < stored && (available = reader_fill(in, stored)) < stored) return;
    if (writer_room(out) < one_line && !writer_flush(out)) return;
    size_t count = 1;
    if (!one_at_a_time) {
      const size_t fit = (writer_room(out) - kRenderSlack) / longest;
      count = available / stored < fit ? available / stored : fit;
    } else {
      warn_ahead(io, plan);
      if (writer_failed(out)) return;
    }
    // Fits the room there is, so nothing is flushed here.
    char* p = writer_reserve(out, static_cast<size_t>(lines_room(plan, count)));
    const unsigned char* q = reader_next(in);
    p = put_lines(lines, p, q, count);
    reader_consume(in, count * stored);
    writer_commit_lines(out, p);
  }
}

// The vector levels' path. Apart, so that its plan is not in the portable
// path's stack frame: there, the frame's layout alone made the short
// fields shape 20% slower (paired runs).
RECDUMP_NOINLINE void dump_whole_batches(DumpStreamsT& io, const RecordPlanT& plan, ConvertLevelT level) {
  BatchLinesT lines;
  lines.level = level;
  lines.choice = BatchChoiceT{false};
  plan_batch(lines.batch, plan);
  dump_whole_records(io, plan, lines);
}

RECDUMP_NOINLINE void dump_whole_lines(DumpStreamsT& io, const RecordPlanT& plan) {
  ScalarLinesT lines;
  plan_line(lines.line, plan);
  lines.since_reset = kLinesPerReset;
  dump_whole_records(io, plan, lines);
}

FieldEndT dump_field(DumpStreamsT& io, const FieldT& f, uint64_t warned_through) {
  ByteReaderT& in = *io.in;
  ByteWriterT& out = *io.out;
  if (f.kind == FieldKindT::kBad) {
    if (f.offset > warned_through) warn_bad_type(io, f.type);
    return FieldEndT::kDone;
  }
  if (f.stored == 0) return FieldEndT::kDone;  // a text of negative width
  if (f.stored > reader_capacity(in)) return put_long_text(in, out, f.width);
  const auto stored = static_cast<size_t>(f.stored);
  const unsigned char* q = reader_peek(in, stored);
  if (!q) return FieldEndT::kDataEnded;
  const uint64_t room = f.longest + kRenderSlack;
  if (room <= writer_capacity(out)) {
    char* p = writer_reserve(out, static_cast<size_t>(room));
    writer_commit(out, put_field(p, q, f));
  } else {
    put_streamed_field(out, q, f);
  }
  reader_consume(in, stored);
  return FieldEndT::kDone;
}

DumpResultT result_of(const DumpStreamsT& io, FieldEndT end, int field, int32_t width) {
  if (writer_failed(*io.out)) return DumpResultT{DumpEndT::kWriteError, writer_error(*io.out), 0, 0};
  if (end == FieldEndT::kNoMemory) return DumpResultT{DumpEndT::kNoMemory, 0, field, width};
  if (reader_failed(*io.in)) return DumpResultT{DumpEndT::kReadError, reader_error(*io.in), 0, 0};
  return DumpResultT{DumpEndT::kEndOfData, 0, 0, 0};
}

}  // namespace

bool load_header(ByteReaderT& r, HeaderT& e) {
  // The block is read whole into the reader, then copied out.
  assert(reader_capacity(r) >= kHeaderSize);
  unsigned char* buf = header_bytes(e);
  std::memset(buf, 0, kHeaderSize);
  const size_t got = reader_fill(r, kHeaderSize);
  if (reader_failed(r)) return false;
  const size_t used = got < kHeaderSize ? got : kHeaderSize;
  std::memcpy(buf, reader_next(r), used);
  reader_consume(r, used);
  return true;
}

void put_header_line(ByteWriterT& out, const HeaderT& e, int n) {
  for (int i = 0; i < n; ++i) {
    // Its type byte, a comma, its width as "%d" and a separator.
    char entry[1 + 1 + 11 + 1 + kRenderSlack];
    char* p = entry;
    *p++ = static_cast<char>(e.desc[i].type);
    *p++ = ',';
    p = put_left_aligned(p, entry_width(e.desc[i]), 0);
    *p++ = i + 1 < n ? ',' : ' ';
    writer_put(out, entry, static_cast<size_t>(p - entry));
  }
  writer_end_line(out);
}

DumpResultT dump_records(DumpStreamsT io, const HeaderT& e, int n) {
  RecordPlanT plan;
  plan_record(plan, e, n);
  if (n == 0) return result_of(io, FieldEndT::kDone, 0, 0);
  // Records too large for the buffers, and a list that reads nothing, take
  // the field-by-field path only.
  if (plan.reads_any && plan.stored <= reader_capacity(*io.in) && lines_room(plan, 1) <= writer_capacity(*io.out)) {
    if (io.level == ConvertLevelT::kPortable) {
      dump_whole_lines(io, plan);
    } else {
      dump_whole_batches(io, plan, io.level);
    }
    if (writer_failed(*io.out)) return result_of(io, FieldEndT::kDone, 0, 0);
  }
  for (;;) {
    const uint64_t warned_through = warn_ahead(io, plan);
    for (int i = 0; i < n; ++i) {
      const FieldT& f = plan.fields[i];
      const FieldEndT end = dump_field(io, f, warned_through);
      if (end != FieldEndT::kDone) {
        writer_end_line(*io.out);
        return result_of(io, end, i + 1, f.width);
      }
      if (writer_failed(*io.out)) return result_of(io, end, 0, 0);
      if (i + 1 < n) writer_put_byte(*io.out, ',');
    }
    writer_end_line(*io.out);
    // A list that stores no bytes would never meet the end of the data:
    // such a file gets one record line.
    if (!plan.reads_any || writer_failed(*io.out)) return result_of(io, FieldEndT::kDone, 0, 0);
  }
}

DumpResultT dump_stream(DumpStreamsT io) {
  HeaderT e;
  if (!load_header(*io.in, e)) return DumpResultT{DumpEndT::kReadError, reader_error(*io.in), 0, 0};
  const int n = count_descriptors(e);
  put_header_line(*io.out, e, n);
  DumpResultT result = dump_records(io, e, n);
  if (!writer_flush(*io.out) && result.end == DumpEndT::kEndOfData) {
    result = DumpResultT{DumpEndT::kWriteError, writer_error(*io.out), 0, 0};
  }
  return result;
}
