#include "dump_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "record_file.h"
#include "reference_dump.h"

namespace {

// Inputs that may print more than this are not held against the reference:
// printf would make them slow and its buffers large. They are only counted.
constexpr uint64_t kReferenceLimit = uint64_t{256} << 10;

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

// The most bytes the dump may print, on both streams together, taking every
// number at its longest. UINT64_MAX when that is beyond any use.
uint64_t output_bound(const std::vector<DescriptorT>& fields, uint64_t body) {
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
        record += 4;
        break;
      case 'D':
        line += w + 23;  // each half gets its width plus a sign and ten digits; the point
        record += 8;
        break;
      case 'C':
        if (d.width >= 0) {
          line += w;
          record += w + 1;
        }
        break;
      default:
        line += 20;  // the warning
        break;
    }
  }
  if (fields.empty()) return header;
  if (line > kReferenceLimit) return UINT64_MAX;
  const uint64_t lines = record == 0 ? 1 : body / record + 1;
  return header + lines * line;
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

ReferenceOutputT reference_of(const std::string& file) {
  std::string fitted = file;
  const bool narrowed = narrow_unfitting_texts(fitted);
  ReferenceOutputT expected = reference_dump_bytes(fitted);
  // By length: a type byte may be a line feed.
  if (narrowed) {
    expected.out = header_line(descriptors_of(file)) + expected.out.substr(header_line(descriptors_of(fitted)).size());
  }
  return expected;
}

// The stream settings from the reserved header bytes; see dump_check.h.
struct KnobsT {
  size_t read_chunk;
  size_t read_buffer;
  size_t write_buffer;
  size_t write_chunk;
  bool interrupted;
  unsigned fault;  // 0 none, 1..127 the read fails, 128..255 the write fails
};

KnobsT knobs_of(const std::string& file) {
  const unsigned chunk = byte_at(file, 1);
  const unsigned read_buffer = byte_at(file, 2);
  const unsigned write_buffer = byte_at(file, 3);
  const unsigned io = byte_at(file, 10);
  KnobsT k{SIZE_MAX, kReadBufferSize, kWriteBufferSize, SIZE_MAX, (io & 1) != 0, byte_at(file, 9)};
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
  std::fprintf(stderr, "dump check: %s (read chunk %zu, read buffer %zu, write buffer %zu, fault %u)\n", what,
               k.read_chunk, k.read_buffer, k.write_buffer, k.fault);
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
    const ReferenceOutputT expected = reference_of(file.substr(0, fail_at));
    expect_text(got.out, expected.out, false, k, "stdout");
    expect_text(got.err, expected.err, false, k, "stderr");
    const bool reads = !fields.empty() && reads_any(fields);
    expect(got.result.end == (reads ? DumpEndT::kReadError : DumpEndT::kEndOfData), k,
           "a failed read gave the wrong result");
    return;
  }
  const ReferenceOutputT expected = reference_of(file);
  if (k.fault >= 128) {
    // A full disk: what was written is the start of the output, and the
    // failure is reported.
    options.fail_write_after = expected.out.size() * (k.fault - 128) / 128;
    const HarnessOutputT got = run_dump(file, options);
    expect_text(got.out, expected.out, true, k, "stdout");
    expect_text(got.err, expected.err, true, k, "stderr");
    expect(got.result.end == DumpEndT::kWriteError && got.result.error == ENOSPC, k,
           "a failed write was not reported");
    return;
  }
  const HarnessOutputT got = run_dump(file, options);
  expect_text(got.out, expected.out, false, k, "stdout");
  expect_text(got.err, expected.err, false, k, "stderr");
  expect(got.result.end == DumpEndT::kEndOfData, k, "the dump did not end at the end of the data");
}

// Output too large for the reference: the dump must stream it without
// trouble. The sink takes a few MiB, then reports a full disk, which the
// dump must heed at once.
void check_counted(const std::string& file, const KnobsT& k) {
  HarnessOptionsT options = options_of(k);
  options.count_only = true;
  // Megabytes a few bytes at a time would make the input slow, not better.
  options.write_chunk = SIZE_MAX;
  options.fail_write_after = k.write_buffer < 4096 ? size_t{64} << 10 : size_t{4} << 20;
  const bool read_fails = k.fault >= 1 && k.fault < 128;
  if (read_fails) options.fail_read_at = file.size() * k.fault / 127;
  const HarnessOutputT got = run_dump(file, options);
  switch (got.result.end) {
    case DumpEndT::kEndOfData:
      expect(!got.out.empty() && got.out.back() == '\n', k, "the last line was not ended");
      break;
    case DumpEndT::kWriteError:
      expect(got.result.error == ENOSPC && got.out_bytes == options.fail_write_after, k,
             "a failed write was misreported");
      break;
    case DumpEndT::kReadError:
      // The last flush may still fill the sink; the program then reports
      // the failed write after the failed read.
      expect(read_fails && got.result.error == EIO, k, "a read error came from nowhere");
      expect(got.out_bytes == 0 || got.out_bytes == options.fail_write_after || got.out.back() == '\n', k,
             "the last line was not ended");
      break;
    case DumpEndT::kNoMemory:
      fail(k, "a text of a small file could not be held");
  }
}

}  // namespace

void check_dump_input(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const KnobsT k = knobs_of(file);
  std::string fitted = file;
  narrow_unfitting_texts(fitted);
  const std::vector<DescriptorT> fields = descriptors_of(fitted);
  if (output_bound(fields, body_size(file)) <= kReferenceLimit) {
    check_against_reference(file, k, descriptors_of(file));
  } else {
    check_counted(file, k);
  }
}
