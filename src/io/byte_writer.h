// Buffered writing to any byte sink: standard output, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// write() makes one attempt: it takes 1 to n bytes and returns how many, or
// a negative errno. -EINTR and -EAGAIN are tried again, so a sink over a
// non-blocking descriptor waits for room before it returns -EAGAIN.
struct ByteSinkT {
  int64_t (*write)(void* ctx, const char* p, size_t n);
  void* ctx;
};

// Writes all n bytes, trying again after short writes and interruptions.
// Returns 0, or the errno of the failure.
int sink_put(ByteSinkT sink, const char* p, size_t n);

// buf[0, len) is pending; buf[0, line_end) holds only complete lines. The
// fields are the writer's own; other code goes through the functions below.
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

// For a terminal: each line is written out as soon as it is complete.
inline void writer_flush_each_line(ByteWriterT& w) { w.flush_each_line = true; }

// Writes out everything pending. False once any write has failed.
bool writer_flush(ByteWriterT& w);

// Writes out the complete lines only, so that a message sent elsewhere
// lands between lines, where a line-buffered stream would put it.
bool writer_flush_lines(ByteWriterT& w);

inline bool writer_failed(const ByteWriterT& w) { return w.error != 0; }

// The errno of the first failed write; 0 if none failed.
inline int writer_error(const ByteWriterT& w) { return w.error; }

inline bool writer_flushes_each_line(const ByteWriterT& w) { return w.flush_each_line; }

// The whole buffer: the most one writer_reserve() can give.
inline size_t writer_capacity(const ByteWriterT& w) { return w.cap; }

// Free room at the end of the buffer.
inline size_t writer_room(const ByteWriterT& w) { return w.cap - w.len; }

// Room for n bytes at the returned pointer, flushing first if needed;
// writer_commit() then says where the output put there ends. nullptr when n
// exceeds the buffer: such output is streamed with writer_put*() instead.
inline char* writer_reserve(ByteWriterT& w, size_t n) {
  if (w.cap - w.len < n) {
    if (n > w.cap) return nullptr;
    writer_flush(w);
  }
  return w.buf + w.len;
}

inline void writer_commit(ByteWriterT& w, const char* end) { w.len = static_cast<size_t>(end - w.buf); }

// Commits output that ends with a line end: a terminal gets it at once.
inline void writer_commit_lines(ByteWriterT& w, const char* end) {
  writer_commit(w, end);
  w.line_end = w.len;
  if (w.flush_each_line) writer_flush(w);
}

void writer_put_slow(ByteWriterT& w, const char* p, size_t n);
void writer_put_repeated_slow(ByteWriterT& w, char c, uint64_t n);

inline void writer_put(ByteWriterT& w, const char* p, size_t n) {
  if (w.cap - w.len >= n) {
    if (n > 0) std::memcpy(w.buf + w.len, p, n);  // p may be null when n is 0
    w.len += n;
  } else {
    writer_put_slow(w, p, n);
  }
}

inline void writer_put_byte(ByteWriterT& w, char c) {
  if (w.len == w.cap) writer_flush(w);
  w.buf[w.len++] = c;
}

// n copies of c; n may be far larger than the buffer.
inline void writer_put_repeated(ByteWriterT& w, char c, uint64_t n) {
  if (w.cap - w.len >= n) {
    std::memset(w.buf + w.len, c, static_cast<size_t>(n));
    w.len += static_cast<size_t>(n);
  } else {
    writer_put_repeated_slow(w, c, n);
  }
}

// Ends the current line; a terminal gets it at once.
inline void writer_end_line(ByteWriterT& w) {
  writer_put_byte(w, '\n');
  w.line_end = w.len;
  if (w.flush_each_line) writer_flush(w);
}
