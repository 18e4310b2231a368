/*
 * Moves buffered bytes to a sink that may take fewer than offered. Both flushes send a prefix of
 * the buffer through write_pending, and the slow puts alternate filling and flushing. The first
 * error sticks in the writer and stops further sink calls.
 */
#include "io/byte_writer.h"

#include <cerrno>

int sink_put(ByteSinkT sink, const char* p, size_t n) {
  while (n > 0) {
    const int64_t put = sink.write(sink.ctx, p, n);
    if (put > 0) {
      p += put;
      n -= static_cast<size_t>(put);
    } else if (put == 0) {
      return EIO;  // no progress and no reason: never spin
    } else if (put != -EINTR && put != -EAGAIN) {
      return static_cast<int>(-put);
    }
  }
  return 0;
}

ByteWriterT make_writer(ByteSinkT sink, char* buf, size_t cap) {
  return ByteWriterT{sink, buf, cap, 0, 0, false, 0};
}

static void write_pending(ByteWriterT& w, size_t n) {
  // After a failure the output is cut anyway; dropping the rest keeps the
  // run short, and the caller reports the error.
  if (w.error == 0 && n > 0) w.error = sink_put(w.sink, w.buf, n);
  // With len 10 and n 7, the last 3 bytes move to the front; the ranges may overlap, hence
  // memmove.
  std::memmove(w.buf, w.buf + n, w.len - n);
  w.len -= n;
  w.line_end = 0;
}

bool writer_flush(ByteWriterT& w) {
  write_pending(w, w.len);
  return w.error == 0;
}

bool writer_flush_lines(ByteWriterT& w) {
  write_pending(w, w.line_end);
  return w.error == 0;
}

void writer_put_slow(ByteWriterT& w, const char* p, size_t n) {
  while (n > 0 && w.error == 0) {
    // Even a failed flush empties the buffer, so the copy below stays in bounds before the loop
    // sees the error.
    if (w.len == w.cap) writer_flush(w);
    size_t step = w.cap - w.len;
    if (step > n) step = n;
    std::memcpy(w.buf + w.len, p, step);
    w.len += step;
    p += step;
    n -= step;
  }
}

void writer_put_repeated_slow(ByteWriterT& w, char c, uint64_t n) {
  while (n > 0 && w.error == 0) {
    if (w.len == w.cap) writer_flush(w);
    // Capped by the room left, so the casts to size_t lose nothing.
    uint64_t step = w.cap - w.len;
    if (step > n) step = n;
    std::memset(w.buf + w.len, c, static_cast<size_t>(step));
    w.len += static_cast<size_t>(step);
    n -= step;
  }
}
