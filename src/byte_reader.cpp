/*
 * Refills the caller's buffer from its source, moving unread bytes to the front only when the
 * space after them cannot hold the request.
 */
#include "byte_reader.h"

#include <cstring>

ByteReaderT make_reader(ByteSourceT source, unsigned char* buf, size_t cap) {
  return ByteReaderT{source, buf, cap, 0, 0, false, 0};
}

size_t reader_fill(ByteReaderT& r, size_t want) {
  if (want > r.cap) want = r.cap;
  if (r.end - r.pos >= want) return r.end - r.pos;
  // Keep the unconsumed tail contiguous with what comes next.
  if (r.pos == r.end) {
    r.pos = r.end = 0;
  } else if (r.cap - r.pos < want) {
    // This overwrites bytes that pointers from earlier reader_take calls may still refer to.
    std::memmove(r.buf, r.buf + r.pos, r.end - r.pos);
    r.end -= r.pos;
    r.pos = 0;
  }
  while (r.end - r.pos < want && !r.ended && r.error == 0) {
    // Room is never 0 here, since cap - pos >= want > end - pos.
    const int64_t got = r.source.read(r.source.ctx, r.buf + r.end, r.cap - r.end);
    if (got > 0) {
      r.end += static_cast<size_t>(got);
    } else if (got == 0) {
      r.ended = true;
    } else {
      r.error = static_cast<int>(-got);
    }
  }
  return r.end - r.pos;
}
