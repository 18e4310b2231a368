// The dump: the header line, then one line per record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "convert/cpu_level.h"
#include "format/record_format.h"

// The buffers the program gives the dump, which the tests and the fuzzer
// use too. Big blocks make the per-call cost vanish.
constexpr size_t kReadBufferSize = size_t{1} << 20;
// Into a pipe the dump, not its reader, is the slower side: the reader
// waits on an empty pipe and each write wakes it, a cost the writer pays.
// Half as many writes as with 256 KiB made `recdump f | cat` 3-5% faster
// on every benchmark shape (15 paired runs, AVX2) and left `recdump f
// >/dev/null` as it was; 1 MiB gained no more and cost 1% there.
constexpr size_t kWriteBufferSize = size_t{512} << 10;
// A pipe is asked to hold two writes, so that one seldom waits for the
// reader while the dump formats the next block. Not more: 1 MiB is the
// usual fs.pipe-max-size, past which the system refuses a user's request
// (widen_pipe then asks for less rather than leave the pipe at 64 KiB,
// where the same run took twice as long).
constexpr size_t kPipeSize = size_t{1} << 20;

struct DumpStreamsT {
  ByteReaderT* in;
  ByteWriterT* out;
  ByteSinkT err;  // warnings, unbuffered
  // stdout and stderr reach the same place, so complete lines go out
  // before each warning to keep them in order.
  bool warnings_share_output;
  // How the whole-record path converts integers: the program passes
  // machine_convert_level(); tests pass each level up to it in turn.
  ConvertLevelT level;
};

enum class DumpEndT {
  kEndOfData,  // the normal end
  kReadError,  // DumpResultT::error holds the errno
  kWriteError,
  kNoMemory,   // a text field's bytes could not be held; see field
};

struct DumpResultT {
  DumpEndT end;
  int error;      // errno for kReadError and kWriteError
  int field;      // 1-based descriptor of kNoMemory
  int32_t width;  // its width
};

// Zero-fills e and reads up to 1024 bytes into it; a shorter file leaves
// the rest zero. The reader's capacity must be at least kHeaderSize.
// Returns false only when reading failed (see reader_error).
bool load_header(ByteReaderT& r, HeaderT& e);

void put_header_line(ByteWriterT& out, const HeaderT& e, int n);

// Dumps records until the data ends. A line begun is ended when the data
// ends, when a read fails and when memory runs out; after a failed write
// nothing more is written. Nothing is flushed at the end.
DumpResultT dump_records(DumpStreamsT io, const HeaderT& e, int n);

// The whole dump of one file from its first byte: header block, header
// line, records, and the last flush.
DumpResultT dump_stream(DumpStreamsT io);
