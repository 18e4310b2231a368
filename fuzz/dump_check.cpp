#include "dump_check.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "convert/level_table.h"
#include "record_file.h"
#include "reference_dump.h"

namespace {

// Inputs that may print more than this are held against the reference
// kept whole and compared byte by byte; larger ones are counted and
// hashed, the reference streamed through the same hash.
constexpr uint64_t kReferenceLimit = uint64_t{256} << 10;

// A line longer than this is only counted: printf would pad each of its
// fields in full, taking seconds where the dump takes microseconds.
constexpr uint64_t kHashedLineLimit = uint64_t{8} << 20;

constexpr size_t kHeaderSize = 1024;

unsigned char byte_at(const std::string& file, size_t i) {
  return i < file.size() ? static_cast<unsigned char>(file[i]) : 0;
}

// What the header declares, read here apart from the dump's own code.
std::vector<DescriptorT> descriptors_of(const std::string& file) {
  std::vector<DescriptorT> fields;
  for (size_t slot = 0; slot < 128 && byte_at(file, slot * 8) != 0; ++slot) {
    uint32_t u = 0;
    for (size_t i = 4; i-- > 0;) u = u << 8 | byte_at(file, slot * 8 + 4 + i);
    int32_t width = 0;
    std::memcpy(&width, &u, sizeof width);
    fields.push_back(DescriptorT{byte_at(file, slot * 8), width});
  }
  return fields;
}

uint64_t body_size(const std::string& file) {
  return file.size() > kHeaderSize ? file.size() - kHeaderSize : 0;
}

bool reads_any(const std::vector<DescriptorT>& fields) {
  for (const DescriptorT& d : fields) {
    if (d.type == 'I' || d.type == 'D' || (d.type == 'C' && d.width >= 0)) return true;
  }
  return false;
}

uint64_t stored_size(const DescriptorT& d) {
  switch (d.type) {
    case 'I':
      return 4;
    case 'D':
      return 8;
    case 'C':
      return d.width >= 0 ? static_cast<uint64_t>(d.width) + 1 : 0;
    default:
      return 0;
  }
}

// Whether a bad field is preceded within its record by more than the read
// buffer holds: the dump warns about it when it reaches it, not ahead of
// its line.
bool warns_late(const std::vector<DescriptorT>& fields, size_t read_buffer) {
  uint64_t offset = 0;
  for (const DescriptorT& d : fields) {
    const bool bad = d.type != 'I' && d.type != 'C' && d.type != 'D';
    if (bad && offset > read_buffer) return true;
    offset += stored_size(d);
  }
  return false;
}

struct OutputBoundT {
  uint64_t total;  // both streams together; UINT64_MAX when beyond any use
  uint64_t line;   // one record line with its warnings
};

// The most bytes the dump may print, taking every number at its longest.
OutputBoundT output_bound(const std::vector<DescriptorT>& fields, uint64_t body) {
  uint64_t header = 1;
  uint64_t line = 1;
  uint64_t record = 0;
  for (const DescriptorT& d : fields) {
    const uint64_t w = d.width > 0 ? static_cast<uint64_t>(d.width) : 0;
    header += 14;  // type, comma, sign and ten digits, separator
    line += 1;     // comma
    switch (d.type) {
      case 'I':
        line += w + 11;
        break;
      case 'D':
        line += w + 23;  // each half gets its width plus a sign and ten digits; the point
        break;
      case 'C':
        if (d.width >= 0) line += w;
        break;
      default:
        line += 20;  // the warning
        break;
    }
    record += stored_size(d);
  }
  if (fields.empty()) return {header, header};
  if (line > kReferenceLimit) return {UINT64_MAX, line};
  const uint64_t lines = record == 0 ? 1 : body / record + 1;
  return {header + lines * line, line};
}

// A text wider than the whole body never fits, and the reference would
// allocate its width + 1 bytes only to find that out. Narrowed to the
// body's size it still never fits, so the records print the same; only the
// header line shows the width. Returns whether any width was narrowed.
bool narrow_unfitting_texts(std::string& file) {
  const uint64_t body = body_size(file);
  const std::vector<DescriptorT> fields = descriptors_of(file);
  bool narrowed = false;
  for (size_t slot = 0; slot < fields.size(); ++slot) {
    const DescriptorT& d = fields[slot];
    if (d.type != 'C' || d.width < 0 || static_cast<uint64_t>(d.width) + 1 <= body) continue;
    // A file without records is shorter than its header block: its missing
    // width bytes are 0 already, as the new width is.
    for (size_t i = 0; i < 4 && slot * 8 + 4 + i < file.size(); ++i) {
      file[slot * 8 + 4 + i] = static_cast<char>((body >> (8 * i)) & 0xFF);
    }
    narrowed = true;
  }
  return narrowed;
}

// The header line by the documented pattern, from the widths as stored.
std::string header_line(const std::vector<DescriptorT>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    char item[32];
    const int length = std::snprintf(item, sizeof item, "%c,%d%c", fields[i].type, fields[i].width,
                                     i + 1 < fields.size() ? ',' : ' ');
    line.append(item, static_cast<size_t>(length));
  }
  return line + "\n";
}

// printf's bytes for one call of the reference, into `text`.
void format(std::string& text, const char* pattern, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, pattern, args);
  if (length <= 0) {
    text.clear();
  } else if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), pattern, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
}

// The reference ends every line, the header line too, with a print of
// "\n" alone; a line feed inside a text comes with the text.
bool ends_line(const char* pattern) { return std::strcmp(pattern, "\n") == 0; }

// Where the program promises each warning when both streams share one
// place: after the lines before it and ahead of its own record's line, as
// a dump that flushes once per record puts it. A bad field preceded within
// its record by more than the read buffer is warned about when it is
// reached: anywhere from the start of its line to the field itself,
// however much of the line the write buffer held.
struct LateWarningT {
  std::string text;
  size_t at;  // bytes of the line before the bad field
};

struct ExpectedLineT {
  std::string early;  // the warnings given before the line begins
  std::string line;   // line end included
  std::vector<LateWarningT> late;
};

struct ExpectedT {
  std::vector<ExpectedLineT> lines;
  std::string out;
  std::string err;
};

struct ModelIoT {
  const std::string* file;
  size_t pos;
  size_t read_buffer;
  uint64_t line_read;  // bytes of the record read so far
  ExpectedLineT line;
  std::vector<ExpectedLineT> lines;
  std::string text;
};

size_t model_read(void* ctx, void* dst, size_t n) {
  auto* m = static_cast<ModelIoT*>(ctx);
  const size_t got = read_held_file(*m->file, m->pos, dst, n);
  m->line_read += got;
  return got;
}

void model_print(void* ctx, const char* pattern, ...) {
  auto* m = static_cast<ModelIoT*>(ctx);
  va_list args;
  va_start(args, pattern);
  format(m->text, pattern, args);
  va_end(args);
  m->line.line += m->text;
  if (ends_line(pattern)) {
    m->lines.push_back(std::move(m->line));
    m->line = ExpectedLineT{};
    m->line_read = 0;
  }
}

void model_warn(void* ctx, const char* pattern, ...) {
  auto* m = static_cast<ModelIoT*>(ctx);
  va_list args;
  va_start(args, pattern);
  format(m->text, pattern, args);
  va_end(args);
  if (m->line_read > m->read_buffer) {
    m->line.late.push_back(LateWarningT{m->text, m->line.line.size()});
  } else {
    m->line.early += m->text;
  }
}

ExpectedT expected_of(const std::string& file, size_t read_buffer) {
  std::string fitted = file;
  const bool narrowed = narrow_unfitting_texts(fitted);
  ModelIoT m{&fitted, 0, read_buffer, 0, {}, {}, {}};
  reference_dump(ReferenceIoT{model_read, model_print, model_warn, &m});
  if (narrowed) m.lines.front().line = header_line(descriptors_of(file));
  ExpectedT expected;
  for (ExpectedLineT& line : m.lines) {
    expected.out += line.line;
    expected.err += line.early;
    for (const LateWarningT& late : line.late) expected.err += late.text;
  }
  expected.lines = std::move(m.lines);
  return expected;
}

// The first `want` bytes of a stream, hashed as the harness hashes; all
// its bytes counted.
struct PrefixHashT {
  uint64_t want;
  uint64_t bytes;
  StreamHashT hash;
};

void feed(PrefixHashT& h, const std::string& text) {
  if (h.bytes < h.want) {
    const uint64_t take = text.size() < h.want - h.bytes ? text.size() : h.want - h.bytes;
    stream_hash(h.hash, text.data(), static_cast<size_t>(take));
  }
  h.bytes += text.size();
}

// The reference over output too large to keep: each stream hashed, or with
// a shared destination the one stream as a dump that flushes once per
// record gives it. It stops, seeing the end of the data, once its stdout
// has passed what the dump printed and its stderr has reached what the
// dump warned, or after `stop_after` bytes of stdout, which the dump's
// warnings never run ahead of. A correct reference of a dump that met the
// end of the data never passes, so it reads on to its own end.
struct StreamedIoT {
  const std::string* file;
  size_t pos;
  const std::string* header;  // printed instead of the reference's own header line, when not null
  bool shared;
  PrefixHashT out;  // with `shared`, both streams
  PrefixHashT err;
  uint64_t stop_after;
  uint64_t due_err;  // warning bytes given before stdout reached out.want
  bool in_header;
  std::string line;  // with `shared`, the record line not yet ended
  std::string text;
};

size_t streamed_read(void* ctx, void* dst, size_t n) {
  auto* s = static_cast<StreamedIoT*>(ctx);
  const bool passed = s->out.bytes > s->out.want && (s->shared || s->err.bytes >= s->err.want);
  if (passed || s->out.bytes > s->stop_after) return 0;
  return read_held_file(*s->file, s->pos, dst, n);
}

void streamed_print(void* ctx, const char* pattern, ...) {
  auto* s = static_cast<StreamedIoT*>(ctx);
  va_list args;
  va_start(args, pattern);
  format(s->text, pattern, args);
  va_end(args);
  if (s->in_header) {
    if (s->header == nullptr) s->line += s->text;
    if (!ends_line(pattern)) return;
    s->in_header = false;
    feed(s->out, s->header == nullptr ? s->line : *s->header);
    s->line.clear();
  } else if (!s->shared) {
    feed(s->out, s->text);
  } else {
    s->line += s->text;
    if (ends_line(pattern)) {
      feed(s->out, s->line);
      s->line.clear();
    }
  }
}

void streamed_warn(void* ctx, const char* pattern, ...) {
  auto* s = static_cast<StreamedIoT*>(ctx);
  // Past what the dump's stderr took, it is enough to know there is more.
  if (!s->shared && s->err.bytes > s->err.want) return;
  va_list args;
  va_start(args, pattern);
  format(s->text, pattern, args);
  va_end(args);
  if (s->shared) {
    feed(s->out, s->text);
  } else {
    if (s->out.bytes < s->out.want) s->due_err += s->text.size();
    feed(s->err, s->text);
  }
}

// The stream settings from the reserved header bytes; see dump_check.h.
struct KnobsT {
  size_t read_chunk;
  size_t read_buffer;
  size_t write_buffer;
  size_t write_chunk;
  bool interrupted;
  unsigned fault;  // 0 none, 1..127 the read fails, 128..255 the write fails
  bool shared;
  bool terminal;
  ConvertLevelT level;
};

// Byte 11's bits 2 and 3: 0 the harness's level, else a row of the levels'
// table capped by the machine's level, so that one fuzzer on one machine
// tries every kernel it has.
ConvertLevelT level_of(unsigned destination) {
  const unsigned chosen = destination >> 2 & 3;
  if (chosen == 0) return harness_level();
  return capped_level(machine_convert_level(), kLevelRows[(chosen - 1) % kLevelCount].level);
}

KnobsT knobs_of(const std::string& file) {
  const unsigned chunk = byte_at(file, 1);
  const unsigned read_buffer = byte_at(file, 2);
  const unsigned write_buffer = byte_at(file, 3);
  const unsigned io = byte_at(file, 10);
  const unsigned destination = byte_at(file, 11);
  KnobsT k{SIZE_MAX,         kReadBufferSize,        kWriteBufferSize,       SIZE_MAX,
           (io & 1) != 0,    byte_at(file, 9),       (destination & 1) != 0, (destination & 2) != 0,
           level_of(destination)};
  if (io >> 1 != 0) k.write_chunk = io >> 1;
  if (chunk != 0) k.read_chunk = chunk;
  // The header block must fit; above it, texts both shorter and longer
  // than the buffer.
  if (read_buffer != 0) k.read_buffer = kHeaderSize + size_t{read_buffer - 1} * 61;
  if (write_buffer != 0) k.write_buffer = write_buffer;
  return k;
}

HarnessOptionsT options_of(const KnobsT& k) {
  HarnessOptionsT options;
  options.read_chunk = k.read_chunk;
  options.read_buffer = k.read_buffer;
  options.write_buffer = k.write_buffer;
  options.write_chunk = k.write_chunk;
  options.interrupted = k.interrupted;
  options.shared_destination = k.shared;
  options.one_disk = true;  // a full disk refuses the warnings too
  options.terminal = k.terminal;
  options.level = k.level;
  return options;
}

std::string printable(const std::string& bytes, size_t from, size_t count) {
  std::string text;
  for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

[[noreturn]] void fail(const KnobsT& k, const char* what) {
  std::fprintf(stderr,
               "dump check: %s (read chunk %zu, read buffer %zu, write buffer %zu, fault %u%s%s, level %s)\n", what,
               k.read_chunk, k.read_buffer, k.write_buffer, k.fault, k.shared ? ", shared destination" : "",
               k.terminal ? ", terminal" : "", convert_level_name(k.level));
  std::abort();
}

void expect(bool holds, const KnobsT& k, const char* what) {
  if (!holds) fail(k, what);
}

void expect_text(const std::string& got, const std::string& expected, bool prefix_only, const KnobsT& k,
                 const char* stream) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  if (at == got.size() && (prefix_only || at == expected.size())) return;
  const size_t from = at > 20 ? at - 20 : 0;
  std::fprintf(stderr,
               "dump check: %s differs from the reference at byte %zu (%zu bytes, reference %zu)\n"
               "  dump:      %s\n  reference: %s\n",
               stream, at, got.size(), expected.size(), printable(got, from, 60).c_str(),
               printable(expected, from, 60).c_str());
  fail(k, "output differs");
}

// Whether got[g, ...) starts with text[from, ...), or with prefix_only
// ends on a start of it.
bool holds_at(const std::string& got, size_t g, const std::string& text, size_t from, bool prefix_only) {
  const size_t n = text.size() - from;
  if (g > got.size()) return prefix_only;
  if (got.size() - g < n) return prefix_only && got.compare(g, std::string::npos, text, from, got.size() - g) == 0;
  return got.compare(g, n, text, from, n) == 0;
}

// Whether got[g, ...) holds e.line from byte c on, with each late warning
// from the k-th on placed anywhere up to its field.
bool holds_line(const std::string& got, size_t g, const ExpectedLineT& e, size_t c, size_t k, bool prefix_only) {
  if (k == e.late.size()) return holds_at(got, g, e.line, c, prefix_only);
  const LateWarningT& w = e.late[k];
  for (size_t j = c;; ++j) {  // the warning after line[c, j)
    const size_t at = g + (j - c);
    if (prefix_only && at >= got.size()) return true;
    if (holds_at(got, at, w.text, 0, prefix_only) &&
        holds_line(got, at + w.text.size(), e, j, k + 1, prefix_only)) {
      return true;
    }
    if (j == w.at || got[at] != e.line[j]) return false;
  }
}

// The one stream of a shared destination against the places the program
// promises its warnings; with prefix_only, its start.
void expect_shared(const std::string& got, const ExpectedT& expected, bool prefix_only, const KnobsT& k) {
  size_t g = 0;
  for (size_t i = 0; i < expected.lines.size(); ++i) {
    const ExpectedLineT& e = expected.lines[i];
    if (prefix_only && g >= got.size()) return;
    if (!holds_at(got, g, e.early, 0, prefix_only) ||
        !holds_line(got, g + e.early.size(), e, 0, 0, prefix_only)) {
      std::string wanted = e.early;
      for (const LateWarningT& w : e.late) wanted += w.text;
      std::fprintf(stderr,
                   "dump check: the shared stream differs from the reference in line %zu, at byte %zu\n"
                   "  dump:      %s\n  reference: %s | %s\n",
                   i, g, printable(got, g, 80).c_str(), printable(wanted, 0, 80).c_str(),
                   printable(e.line, 0, 80).c_str());
      fail(k, "output differs");
    }
    g += e.early.size() + e.line.size();
    for (const LateWarningT& w : e.late) g += w.text.size();
  }
  if (g != got.size() && !(prefix_only && got.size() < g)) {
    std::fprintf(stderr, "dump check: the shared stream has %zu bytes, the reference %zu\n", got.size(), g);
    fail(k, "output differs");
  }
}

// With a terminal every line ends a write, so that it shows at once.
void expect_lines_written_whole(const HarnessOutputT& got, const ExpectedT& expected, const KnobsT& k) {
  std::vector<uint64_t> write_ends;
  uint64_t at = 0;
  for (const size_t n : got.writes) write_ends.push_back(at += n);
  at = 0;
  size_t w = 0;
  for (const ExpectedLineT& e : expected.lines) {
    at += e.line.size();
    if (at > got.out_bytes) return;
    while (w < write_ends.size() && write_ends[w] < at) ++w;
    expect(w < write_ends.size() && write_ends[w] == at, k, "a terminal's line did not end a write");
  }
}

// Both streams against the reference's, as the knobs ask: in one place or
// apart, whole or only a start of them, and each line in one write to a
// terminal.
void expect_output(const HarnessOutputT& got, const ExpectedT& expected, bool prefix_only, const KnobsT& k) {
  if (k.shared) {
    expect_shared(got.out, expected, prefix_only, k);
  } else {
    expect_text(got.out, expected.out, prefix_only, k, "stdout");
    expect_text(got.err, expected.err, prefix_only, k, "stderr");
  }
  if (k.terminal) expect_lines_written_whole(got, expected, k);
}

void check_against_reference(const std::string& file, const KnobsT& k, const std::vector<DescriptorT>& fields) {
  HarnessOptionsT options = options_of(k);
  if (k.fault >= 1 && k.fault < 128) {
    // The dump must print what it would for the file cut where reading
    // failed, and then report the failure.
    const size_t fail_at = file.size() * k.fault / 127;
    options.fail_read_at = fail_at;
    const HarnessOutputT got = run_dump(file, options);
    if (fail_at < kHeaderSize) {
      expect(got.out.empty() && got.err.empty(), k, "a failed header read printed something");
      expect(got.result.end == DumpEndT::kReadError, k, "a failed header read was not reported");
      return;
    }
    const ExpectedT expected = expected_of(file.substr(0, fail_at), k.read_buffer);
    expect_output(got, expected, false, k);
    const bool reads = !fields.empty() && reads_any(fields);
    expect(got.result.end == (reads ? DumpEndT::kReadError : DumpEndT::kEndOfData), k,
           "a failed read gave the wrong result");
    return;
  }
  const ExpectedT expected = expected_of(file, k.read_buffer);
  if (k.fault >= 128) {
    // A full disk: what was written is the start of the output, and the
    // failure is reported.
    const size_t total = expected.out.size() + (k.shared ? expected.err.size() : 0);
    options.fail_write_after = total * (k.fault - 128) / 128;
    const HarnessOutputT got = run_dump(file, options);
    expect_output(got, expected, true, k);
    expect(got.result.end == DumpEndT::kWriteError && got.result.error == ENOSPC, k,
           "a failed write was not reported");
    return;
  }
  const HarnessOutputT got = run_dump(file, options);
  expect_output(got, expected, false, k);
  expect(got.result.end == DumpEndT::kEndOfData, k, "the dump did not end at the end of the data");
}

// What the dump printed, too much to keep, against the reference streamed
// through the same hash. Where the dump stopped early (a full sink), what
// it printed must be the start of the reference's output, and its warnings
// at least those of the lines it printed.
void expect_hashed(const std::string& file, const KnobsT& k, const HarnessOptionsT& options,
                   const HarnessOutputT& got, uint64_t line_bound) {
  std::string fitted = file;
  const std::string header = header_line(descriptors_of(file));
  const bool narrowed = narrow_unfitting_texts(fitted);
  const uint64_t printed = got.out_bytes + (k.shared ? got.err_bytes : 0);
  StreamedIoT s{&fitted,
                0,
                narrowed ? &header : nullptr,
                k.shared,
                PrefixHashT{printed, 0, kStreamHashStart},
                PrefixHashT{got.err_bytes, 0, kStreamHashStart},
                printed + k.write_buffer + 2 * line_bound,
                0,
                true,
                {},
                {}};
  reference_dump(ReferenceIoT{streamed_read, streamed_print, streamed_warn, &s});
  // The whole output is in: the dump met the end of the data, or its read
  // failed before the sink was full.
  const bool whole = got.result.end == DumpEndT::kEndOfData ||
                     (got.result.end == DumpEndT::kReadError && printed < options.fail_write_after);
  const char* differs = k.shared ? "the shared stream differs from the reference (by hash)"
                                 : "stdout differs from the reference (by hash)";
  expect(s.out.bytes >= printed && stream_hash_value(s.out.hash) == got.out_hash, k, differs);
  if (whole) expect(s.out.bytes == printed, k, "the reference printed more than the dump");
  if (k.shared) return;
  expect(s.err.bytes >= got.err_bytes && stream_hash_value(s.err.hash) == got.err_hash, k,
         "stderr differs from the reference (by hash)");
  const bool err_cut = got.err_bytes == options.fail_warnings_after;
  if (whole && !err_cut) expect(s.err.bytes == got.err_bytes, k, "the reference warned more than the dump");
  const uint64_t due = s.due_err < options.fail_warnings_after ? s.due_err : options.fail_warnings_after;
  expect(got.err_bytes >= due, k, "a warning of a line printed is missing");
}

// Output too large to keep: the dump must stream it without trouble. The
// sink takes 1 MiB, then reports a full disk, which the dump must heed at
// once. More would make the input slower, as the reference formats all of
// it again, but hardly better.
void check_counted(const std::string& file, const KnobsT& k, const std::vector<DescriptorT>& fields,
                   uint64_t line_bound) {
  HarnessOptionsT options = options_of(k);
  options.count_only = true;
  options.hashed = true;
  // Megabytes a few bytes at a time would make the input slow, not better.
  options.write_chunk = SIZE_MAX;
  options.fail_write_after = k.write_buffer < 4096 ? size_t{64} << 10 : size_t{1} << 20;
  // Warnings apart from stdout too, and sooner: a record of bad fields
  // prints 20 bytes of them for each byte of its line, and the reference
  // formats each apart.
  options.fail_warnings_after = options.fail_write_after / 4;
  const bool read_fails = k.fault >= 1 && k.fault < 128;
  const size_t fail_at = read_fails ? file.size() * k.fault / 127 : SIZE_MAX;
  options.fail_read_at = fail_at;
  const HarnessOutputT got = run_dump(file, options);
  const uint64_t printed = got.out_bytes + (k.shared ? got.err_bytes : 0);
  switch (got.result.end) {
    case DumpEndT::kEndOfData:
      expect(!got.out.empty() && got.out.back() == '\n', k, "the last line was not ended");
      break;
    case DumpEndT::kWriteError:
      expect(got.result.error == ENOSPC && printed == options.fail_write_after, k, "a failed write was misreported");
      break;
    case DumpEndT::kReadError:
      // The last flush may still fill the sink; the program then reports
      // the failed write after the failed read.
      expect(read_fails && got.result.error == EIO, k, "a read error came from nowhere");
      expect(printed == 0 || printed == options.fail_write_after || got.out.back() == '\n', k,
             "the last line was not ended");
      break;
    case DumpEndT::kNoMemory:
      fail(k, "a text of a small file could not be held");
  }
  if (read_fails && fail_at < kHeaderSize) {
    expect(printed == 0 && got.err_bytes == 0, k, "a failed header read printed something");
    return;
  }
  // The places of warnings given when reached depend on the write buffer:
  // a shared stream with them is only counted, as are lines printf would
  // take seconds over.
  if (line_bound > kHashedLineLimit || (k.shared && warns_late(fields, k.read_buffer))) return;
  expect_hashed(read_fails ? file.substr(0, fail_at) : file, k, options, got, line_bound);
}

}  // namespace

void check_dump_input(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const KnobsT k = knobs_of(file);
  std::string fitted = file;
  narrow_unfitting_texts(fitted);
  const OutputBoundT bound = output_bound(descriptors_of(fitted), body_size(file));
  if (bound.total <= kReferenceLimit) {
    check_against_reference(file, k, descriptors_of(file));
  } else {
    check_counted(file, k, descriptors_of(file), bound.line);
  }
}
