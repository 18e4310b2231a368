// Buffered forward reading from any byte source: a file, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>

// read() makes one attempt: it returns the bytes stored at dst (1 to max),
// 0 at the end of the data, or a negative errno. -EINTR and -EAGAIN are
// tried again, so a source over a non-blocking descriptor waits for data
// before it returns -EAGAIN.
struct ByteSourceT {
  int64_t (*read)(void* ctx, unsigned char* dst, size_t max);
  void* ctx;
};

// The last kReadSlack bytes of the buffer given to make_reader are never
// filled: the formatter may load a few bytes past the end of the data it
// was given, as whole words, and ignore them.
constexpr size_t kReadSlack = 64;

// Bytes buf[pos, end) have been read but not yet consumed. The fields are
// the reader's own; other code goes through the functions below.
struct ByteReaderT {
  ByteSourceT source;
  unsigned char* buf;
  size_t cap;  // bytes it holds at most, the slack excluded
  size_t pos;
  size_t end;
  bool ended;  // the source reported the end of the data
  int error;   // errno of a failed read, 0 if none
};

// `size` is the whole buffer, kReadSlack included; it must exceed
// kReadSlack.
ByteReaderT make_reader(ByteSourceT source, unsigned char* buf, size_t size);

// Makes at least `want` (at most cap) bytes available from the next
// unconsumed byte, reading on after short reads until they are there or
// the data has ended or failed. Returns the bytes available, which is less
// than `want` only at the end of the data or on error.
size_t reader_fill(ByteReaderT& r, size_t want);

inline size_t reader_available(const ByteReaderT& r) { return r.end - r.pos; }

// The next unconsumed byte; reader_available() bytes follow it.
inline const unsigned char* reader_next(const ByteReaderT& r) { return r.buf + r.pos; }

// The next `size` bytes (size <= cap), not yet consumed; nullptr when the
// data ends or fails first.
inline const unsigned char* reader_peek(ByteReaderT& r, size_t size) {
  if (r.end - r.pos < size && reader_fill(r, size) < size) return nullptr;
  return r.buf + r.pos;
}

// Consumes `size` available bytes.
inline void reader_consume(ByteReaderT& r, size_t size) { r.pos += size; }

inline bool reader_failed(const ByteReaderT& r) { return r.error != 0; }

// The errno of the failed read; 0 if none failed.
inline int reader_error(const ByteReaderT& r) { return r.error; }

// The most bytes reader_fill() can make available at once.
inline size_t reader_capacity(const ByteReaderT& r) { return r.cap; }
