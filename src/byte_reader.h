// Buffered forward reading from any byte source: a file, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>

// read() returns the bytes stored at dst (1 to max), 0 at the end of the
// data, or a negative error number (-errno) when reading failed.
struct ByteSourceT {
  int64_t (*read)(void* ctx, unsigned char* dst, size_t max);
  void* ctx;
};

// Bytes buf[pos, end) have been read but not yet consumed.
struct ByteReaderT {
  ByteSourceT source;
  unsigned char* buf;
  size_t cap;
  size_t pos;
  size_t end;
  bool ended;  // the source reported the end of the data
  int error;   // errno of a failed read, 0 if none
};

ByteReaderT make_reader(ByteSourceT source, unsigned char* buf, size_t cap);

// Makes at least `want` (at most cap) bytes available from buf + pos,
// reading on after short reads until they are there or the data has ended
// or failed. Returns the bytes available, which is less than `want` only
// at the end of the data or on error.
size_t reader_fill(ByteReaderT& r, size_t want);

// The next `size` bytes (size <= cap), consumed; nullptr when the data
// ends or fails first.
inline const unsigned char* reader_take(ByteReaderT& r, size_t size) {
  if (r.end - r.pos < size && reader_fill(r, size) < size) return nullptr;
  const unsigned char* p = r.buf + r.pos;
  r.pos += size;
  return p;
}
