// Buffered writing to any byte sink: standard output, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// write() takes all n bytes or fails; it returns 0, or an errno value.
struct ByteSinkT {
  int (*write)(void* ctx, const char* p, size_t n);
  void* ctx;
};

// buf[0, len) is pending; buf[0, line_end) holds only complete lines.
struct ByteWriterT {
  ByteSinkT sink;
  char* buf;
  size_t cap;
  size_t len;
  size_t line_end;
  bool flush_each_line;  // a terminal shows each line as it is done
  int error;             // errno of the first failed write; later output is dropped
};

ByteWriterT make_writer(ByteSinkT sink, char* buf, size_t cap);

// Writes out everything pending. False once any write has failed.
bool writer_flush(ByteWriterT& w);

// Writes out the complete lines only, so that a message sent elsewhere
// lands between lines, where a line-buffered stream would put it.
bool writer_flush_lines(ByteWriterT& w);

// Room for n bytes at the returned pointer, flushing first if needed; the
// caller then adds n to len. nullptr when n exceeds the buffer: stream
// such output with writer_put and writer_fill instead.
inline char* writer_reserve(ByteWriterT& w, size_t n) {
  if (w.cap - w.len < n) {
    if (n > w.cap) return nullptr;
    writer_flush(w);
  }
  return w.buf + w.len;
}

void writer_put_slow(ByteWriterT& w, const char* p, size_t n);
void writer_fill_slow(ByteWriterT& w, char c, uint64_t n);

inline void writer_put(ByteWriterT& w, const char* p, size_t n) {
  if (w.cap - w.len >= n) {
    std::memcpy(w.buf + w.len, p, n);
    w.len += n;
  } else {
    writer_put_slow(w, p, n);
  }
}

inline void writer_byte(ByteWriterT& w, char c) {
  if (w.len == w.cap) writer_flush(w);
  w.buf[w.len++] = c;
}

// n copies of c; n may be far larger than the buffer.
inline void writer_fill(ByteWriterT& w, char c, uint64_t n) {
  if (w.cap - w.len >= n) {
    std::memset(w.buf + w.len, c, static_cast<size_t>(n));
    w.len += static_cast<size_t>(n);
  } else {
    writer_fill_slow(w, c, n);
  }
}

// Ends the current line; a terminal gets it at once.
inline void writer_end_line(ByteWriterT& w) {
  writer_byte(w, '\n');
  w.line_end = w.len;
  if (w.flush_each_line) writer_flush(w);
}
