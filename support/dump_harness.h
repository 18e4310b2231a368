// Runs the real dump in memory: a file from a string, stdout and stderr
// into strings, with knobs for short reads, failures and buffer sizes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/cpu_level.h"
#include "dump/record_dump.h"

// The conversion level run_dump gives the dump unless the options name
// another: the machine's, until a test fixture sets one for its tests
// (tests/levels.h), so that whole tables, and the fuzzer's check, run at
// each level in turn.
ConvertLevelT harness_level();
void set_harness_level(ConvertLevelT level);

struct HarnessOptionsT {
  size_t read_chunk = SIZE_MAX;       // most bytes one read returns
  size_t fail_read_at = SIZE_MAX;     // file offset where reading fails with EIO
  size_t fail_write_after = SIZE_MAX; // stdout bytes accepted before ENOSPC
  size_t fail_warnings_after = SIZE_MAX;  // stderr bytes accepted before ENOSPC; the dump goes on
  size_t write_chunk = SIZE_MAX;      // most bytes one write takes
  // Every read and write is first refused with EINTR, then with EAGAIN,
  // before it goes through, as a signal or a non-blocking descriptor does.
  bool interrupted = false;
  size_t read_buffer = kReadBufferSize;  // bytes it holds, apart from the reader's slack
  size_t write_buffer = kWriteBufferSize;
  bool shared_destination = false;    // stdout and stderr into one string
  // With shared_destination: fail_write_after counts the bytes of both
  // streams, as one full disk does, and a warning after it fails too.
  bool one_disk = false;
  bool count_only = false;            // keep only the size and tail of each stream
  bool hashed = false;                // with count_only: a running hash of each stream
  bool terminal = false;              // stdout flushes each line, as on a terminal
  ConvertLevelT level = harness_level();
};

struct HarnessOutputT {
  DumpResultT result;
  std::string out;  // everything, or with count_only the last kTailSize bytes
  std::string err;  // with shared_destination, empty: all is in out
  uint64_t out_bytes;  // written to stdout
  uint64_t err_bytes;  // written to stderr; with shared_destination they are in out
  uint64_t out_hash;   // with hashed: stream_hash_value() of all that went into out
  uint64_t err_hash;
  int reads;        // calls made to the source, refused ones included
  std::vector<size_t> writes;  // bytes of each write to stdout; not kept with count_only
  int refused_writes;          // writes to stdout refused for a full disk
};

// Keeps the last kTailSize bytes passed through `tail`: enough to check
// where gigabytes of output end.
constexpr size_t kTailSize = 64;
void keep_tail(std::string& tail, const char* p, size_t n);

// A running hash of output too large to keep. Bytes go in eight at a time,
// as words at fixed places of the stream, so that any split of the same
// bytes gives the same value. Byte by byte (FNV-1a) it took a third of the
// fuzzer's time on inputs that print over 256 KiB, word by word a tenth
// (against a hash that only counts: 212, 155 and 140 ms over the 44 or so
// such inputs of a 513-input corpus).
struct StreamHashT {
  uint64_t hash;
  char pending[8];  // the bytes of a word not yet complete
  size_t filled;
};

constexpr StreamHashT kStreamHashStart{14695981039346656037u, {}, 0};

inline uint64_t mix_word(uint64_t hash, const char* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  return hash ^ (hash >> 29);
}

inline void stream_hash(StreamHashT& h, const char* p, size_t n) {
  if (h.filled != 0) {
    const size_t take = n < 8 - h.filled ? n : 8 - h.filled;
    std::memcpy(h.pending + h.filled, p, take);
    h.filled += take;
    p += take;
    n -= take;
    if (h.filled < 8) return;
    h.hash = mix_word(h.hash, h.pending);
    h.filled = 0;
  }
  for (; n >= 8; p += 8, n -= 8) h.hash = mix_word(h.hash, p);
  std::memcpy(h.pending, p, n);
  h.filled = n;
}

// The hash of all the bytes so far.
inline uint64_t stream_hash_value(const StreamHashT& h) {
  if (h.filled == 0) return h.hash;
  char last[8] = {};
  std::memcpy(last, h.pending, h.filled);
  return mix_word(h.hash, last) ^ h.filled;
}

HarnessOutputT run_dump(const std::string& file, const HarnessOptionsT& options = {});
