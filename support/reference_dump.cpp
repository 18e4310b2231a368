/*
 * Turns a record file into text by reading a 1024-byte header of 8-byte descriptors, echoing it as
 * the first line, then looping over the descriptors to read and print one field at a time until a
 * read comes up short. All input and output goes through the callbacks in ReferenceIoT. The
 * in-memory callbacks below share one MemoryIoT through ctx, which holds the read position and
 * collects printed text and warnings in separate strings.
 */
#include "reference_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Folds from the highest byte down, so the stored order is little-endian on any host: 01 02 00 00
// gives 513.
int32_t decode_i32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | p[i];
  int32_t v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace

void reference_dump(const ReferenceIoT& io) {
  unsigned char buf[1024];
  // A file shorter than the header leaves zeros here, and a zero type byte ends the descriptor
  // list.
  std::memset(buf, 0, sizeof buf);
  io.read(io.ctx, buf, sizeof buf);
  size_t n = 0;
  while (n < 128 && buf[n * 8] != 0) ++n;
  // Stays false when no field consumes input, such as a lone X or a C of negative width; no read
  // could then end the loop, so it stops after one row.
  bool reads_any = false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char type = buf[i * 8];
    const int32_t width = decode_i32(buf + i * 8 + 4);
    io.print(io.ctx, "%c,%d%c", type, width, i + 1 < n ? ',' : ' ');
    reads_any = reads_any || type == 'I' || type == 'D' || (type == 'C' && width >= 0);
  }
  io.print(io.ctx, "\n");
  if (n == 0) return;

  char pattern[64];
  bool ended = false;
  while (!ended) {
    for (size_t i = 0; i < n && !ended; ++i) {
      const unsigned char type = buf[i * 8];
      const int32_t w = decode_i32(buf + i * 8 + 4);
      unsigned char bytes[8];
      if (type == 'I') {
        ended = io.read(io.ctx, bytes, 4) < 4;
        // Leaves before the comma below, but the row's newline is still printed, so a file ending
        // on a record boundary gets an empty last line.
        if (ended) break;
        std::snprintf(pattern, sizeof pattern, "%%%d.%dd", w, w);
        io.print(io.ctx, w < 0 ? "%d" : pattern, decode_i32(bytes));
      } else if (type == 'C') {
        if (w >= 0) {
          // Widened before adding 1, so the largest width does not overflow int32_t.
          const size_t size = static_cast<size_t>(w) + 1;
          // One byte more than the field, always 0: printf reads no byte
          // for %.0s, but AddressSanitizer's printf check reads such a text
          // up to its first zero byte.
          char* text = static_cast<char*>(std::malloc(size + 1));
          if (text != nullptr) text[size] = '\0';
          ended = text == nullptr || io.read(io.ctx, text, size) < size;
          if (!ended) {
            std::snprintf(pattern, sizeof pattern, "%%-%d.%ds", w, w);
            io.print(io.ctx, pattern, text);
          }
          std::free(text);
          if (ended) break;
        }
      } else if (type == 'D') {
        ended = io.read(io.ctx, bytes, 8) < 8;
        if (ended) break;
        // An odd width gives its extra column to the first number: 7 makes j 3 and k 4, so 12 and
        // 5 print as "0012.5  ".
        const int32_t j = w / 2;
        const int32_t k = w - j;
        std::snprintf(pattern, sizeof pattern, "%%%d.%dd.%%-%dd", k, k, j);
        io.print(io.ctx, w < 0 ? "%d.%d" : pattern, decode_i32(bytes), decode_i32(bytes + 4));
      } else {
        io.warn(io.ctx, "Bad type %c. Ignored\n", type);
      }
      if (i + 1 < n) io.print(io.ctx, ",");
    }
    io.print(io.ctx, "\n");
    if (!reads_any) break;
  }
}

namespace {

struct MemoryIoT {
  const std::string* file;
  size_t pos;
  ReferenceOutputT output;
};

size_t memory_read(void* ctx, void* dst, size_t n) {
  auto* m = static_cast<MemoryIoT*>(ctx);
  return read_held_file(*m->file, m->pos, dst, n);
}

void append_formatted(std::string& to, const char* pattern, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, args);
  if (length > 0) {
    const size_t at = to.size();
    to.resize(at + static_cast<size_t>(length) + 1);
    std::vsnprintf(&to[at], static_cast<size_t>(length) + 1, pattern, again);
    to.resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}

void memory_print(void* ctx, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  append_formatted(static_cast<MemoryIoT*>(ctx)->output.out, pattern, args);
  va_end(args);
}

void memory_warn(void* ctx, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  append_formatted(static_cast<MemoryIoT*>(ctx)->output.err, pattern, args);
  va_end(args);
}

}  // namespace

size_t read_held_file(const std::string& file, size_t& pos, void* dst, size_t n) {
  // Needs pos no greater than the file size, or the subtraction wraps.
  const size_t left = file.size() - pos;
  if (n > left) n = left;
  std::memcpy(dst, file.data() + pos, n);
  pos += n;
  return n;
}

ReferenceOutputT reference_dump_bytes(const std::string& file) {
  MemoryIoT m{&file, 0, {}};
  reference_dump(ReferenceIoT{memory_read, memory_print, memory_warn, &m});
  return m.output;
}
