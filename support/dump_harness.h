// Runs the real dump in memory: a file from a string, stdout and stderr
// into strings, with knobs for short reads, failures and buffer sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record_dump.h"

struct HarnessOptionsT {
  size_t read_chunk = SIZE_MAX;       // most bytes one read returns
  size_t fail_read_at = SIZE_MAX;     // file offset where reading fails with EIO
  size_t fail_write_after = SIZE_MAX; // stdout bytes accepted before ENOSPC
  size_t write_chunk = SIZE_MAX;      // most bytes one write takes
  // Every read and write is first refused with EINTR, then with EAGAIN,
  // before it goes through, as a signal or a non-blocking descriptor does.
  bool interrupted = false;
  size_t read_buffer = kReadBufferSize;  // bytes it holds, apart from the reader's slack
  size_t write_buffer = kWriteBufferSize;
  bool shared_destination = false;    // stdout and stderr into one string
  bool count_only = false;            // keep only the size and tail of stdout
  bool terminal = false;              // stdout flushes each line, as on a terminal
};

struct HarnessOutputT {
  DumpResultT result;
  std::string out;  // everything, or with count_only the last kTailSize bytes
  std::string err;  // with shared_destination, empty: all is in out
  uint64_t out_bytes;
  int reads;        // calls made to the source, refused ones included
  std::vector<size_t> writes;  // bytes of each write to stdout
  int refused_writes;          // writes to stdout refused for a full disk
};

// Keeps the last kTailSize bytes passed through `tail`: enough to check
// where gigabytes of output end.
constexpr size_t kTailSize = 64;
void keep_tail(std::string& tail, const char* p, size_t n);

HarnessOutputT run_dump(const std::string& file, const HarnessOptionsT& options = {});
