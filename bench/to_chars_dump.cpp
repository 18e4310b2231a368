// The benchmark's second baseline: the dump as a good C++ developer writes
// it today with the standard library alone. It reads the file with fread
// into a large buffer, converts with std::to_chars into a large output
// buffer, pads by hand and writes with big fwrite calls.
//   to_chars_dump <file>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

struct InputT {
  std::FILE* file;
  char* data;
  size_t capacity;
  size_t pos;
  size_t end;
  bool out_of_memory;
};

// Makes `n` bytes readable at data + pos, moving what is left to the front
// and growing the buffer for a field longer than it; false at the end of
// the file, on a read error or when memory runs out.
bool refill(InputT& in, size_t n) {
  std::memmove(in.data, in.data + in.pos, in.end - in.pos);
  in.end -= in.pos;
  in.pos = 0;
  if (n > in.capacity) {
    char* grown = static_cast<char*>(std::realloc(in.data, n));
    if (grown == nullptr) {
      in.out_of_memory = true;
      return false;
    }
    in.data = grown;
    in.capacity = n;
  }
  while (in.end < n) {
    const size_t got = std::fread(in.data + in.end, 1, in.capacity - in.end, in.file);
    if (got == 0) return false;
    in.end += got;
  }
  return true;
}

inline bool fill(InputT& in, size_t n) { return in.end - in.pos >= n || refill(in, n); }

int32_t load_i32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  const uint32_t u = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  int32_t v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

struct OutputT {
  char* data;
  size_t size;
  bool failed;
};

void flush(OutputT& out) {
  if (std::fwrite(out.data, 1, out.size, stdout) != out.size) out.failed = true;
  out.size = 0;
}

// Room for `n` more bytes, n at most the buffer's size.
char* room(OutputT& out, size_t n) {
  if (kBufferSize - out.size < n) flush(out);
  return out.data + out.size;
}

void put_char(OutputT& out, char c) {
  *room(out, 1) = c;
  ++out.size;
}

// Bytes that may be longer than the buffer go in pieces.
void put_bytes_in_pieces(OutputT& out, const char* p, size_t n) {
  while (n > 0) {
    if (out.size == kBufferSize) flush(out);
    const size_t piece = n < kBufferSize - out.size ? n : kBufferSize - out.size;
    std::memcpy(out.data + out.size, p, piece);
    out.size += piece;
    p += piece;
    n -= piece;
  }
}

void put_fill_in_pieces(OutputT& out, char c, size_t n) {
  while (n > 0) {
    if (out.size == kBufferSize) flush(out);
    const size_t piece = n < kBufferSize - out.size ? n : kBufferSize - out.size;
    std::memset(out.data + out.size, c, piece);
    out.size += piece;
    n -= piece;
  }
}

inline void put_bytes(OutputT& out, const char* p, size_t n) {
  if (n > kBufferSize - out.size) return put_bytes_in_pieces(out, p, n);
  std::memcpy(out.data + out.size, p, n);
  out.size += n;
}

inline void put_fill(OutputT& out, char c, size_t n) {
  if (n > kBufferSize - out.size) return put_fill_in_pieces(out, c, n);
  std::memset(out.data + out.size, c, n);
  out.size += n;
}

void put_plain(OutputT& out, int32_t v) {
  char* p = room(out, 11);
  out.size = static_cast<size_t>(std::to_chars(p, p + 11, v).ptr - out.data);
}

// printf's %W.Wd: the sign, then zeros up to `digits` digits; a zero with
// no digits asked for prints nothing. The digits go straight into the
// output; only a short number moves them behind its zeros.
void put_zero_filled(OutputT& out, int32_t v, int32_t digits) {
  if (v == 0 && digits == 0) return;
  if (v < 0) put_char(out, '-');
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char* p = room(out, 10);
  const auto length = static_cast<size_t>(std::to_chars(p, p + 10, magnitude).ptr - p);
  if (length >= static_cast<size_t>(digits)) {
    out.size += length;
    return;
  }
  char text[10];
  std::memcpy(text, p, length);
  put_fill(out, '0', static_cast<size_t>(digits) - length);
  put_bytes(out, text, length);
}

// printf's %-Wd.
void put_left_aligned(OutputT& out, int32_t v, int32_t width) {
  char* p = room(out, 11);
  const auto length = static_cast<size_t>(std::to_chars(p, p + 11, v).ptr - p);
  out.size += length;
  if (length < static_cast<size_t>(width)) put_fill(out, ' ', static_cast<size_t>(width) - length);
}

// printf's %-W.Ws: the text up to its zero byte or `width` bytes, then spaces.
void put_text(OutputT& out, const char* text, size_t width) {
  const void* zero = std::memchr(text, 0, width);
  const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : width;
  put_bytes(out, text, length);
  put_fill(out, ' ', width - length);
}

struct FieldT {
  unsigned char type;
  int32_t width;
};

// Prints the header line; returns the fields it lists.
std::vector<FieldT> dump_header(InputT& in, OutputT& out) {
  fill(in, 1024);
  char header[1024] = {};
  const size_t got = in.end - in.pos < sizeof header ? in.end - in.pos : sizeof header;
  std::memcpy(header, in.data + in.pos, got);
  in.pos += got;

  std::vector<FieldT> fields;
  for (size_t at = 0; at < sizeof header && header[at] != 0; at += 8) {
    fields.push_back({static_cast<unsigned char>(header[at]), load_i32(header + at + 4)});
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    put_char(out, static_cast<char>(fields[i].type));
    put_char(out, ',');
    put_plain(out, fields[i].width);
    put_char(out, i + 1 < fields.size() ? ',' : ' ');
  }
  put_char(out, '\n');
  return fields;
}

// Prints one record; false when the file ended inside it.
bool dump_record(InputT& in, OutputT& out, const std::vector<FieldT>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const int32_t w = fields[i].width;
    switch (fields[i].type) {
      case 'I':
        if (!fill(in, 4)) return false;
        if (w < 0) {
          put_plain(out, load_i32(in.data + in.pos));
        } else {
          put_zero_filled(out, load_i32(in.data + in.pos), w);
        }
        in.pos += 4;
        break;
      case 'C':
        if (w >= 0) {
          const size_t size = static_cast<size_t>(w) + 1;
          if (!fill(in, size)) return false;
          put_text(out, in.data + in.pos, static_cast<size_t>(w));
          in.pos += size;
        }
        break;
      case 'D':
        if (!fill(in, 8)) return false;
        if (w < 0) {
          put_plain(out, load_i32(in.data + in.pos));
          put_char(out, '.');
          put_plain(out, load_i32(in.data + in.pos + 4));
        } else {
          put_zero_filled(out, load_i32(in.data + in.pos), w - w / 2);
          put_char(out, '.');
          put_left_aligned(out, load_i32(in.data + in.pos + 4), w / 2);
        }
        in.pos += 8;
        break;
      default:
        std::fprintf(stderr, "Bad type %c. Ignored\n", fields[i].type);
        break;
    }
    if (i + 1 < fields.size()) put_char(out, ',');
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file\n", argc > 0 ? argv[0] : "to_chars_dump");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  InputT in{file, static_cast<char*>(std::malloc(kBufferSize)), kBufferSize, 0, 0, false};
  OutputT out{static_cast<char*>(std::malloc(kBufferSize)), 0, false};
  if (in.data == nullptr || out.data == nullptr) {
    std::perror("to_chars_dump");
    return 1;
  }

  const std::vector<FieldT> fields = dump_header(in, out);
  bool reads_any = false;
  for (const FieldT& f : fields) reads_any = reads_any || f.type == 'I' || f.type == 'D' || (f.type == 'C' && f.width >= 0);
  // A file ends at its first short field; that record's line ends there.
  // Records that store nothing would never end, so those print once.
  bool more = !fields.empty();
  while (more) {
    more = dump_record(in, out, fields) && reads_any;
    put_char(out, '\n');
  }
  flush(out);

  bool ok = true;
  if (in.out_of_memory) {
    std::fprintf(stderr, "to_chars_dump: %s\n", std::strerror(ENOMEM));
    ok = false;
  }
  if (std::ferror(file)) {
    std::perror(argv[1]);
    ok = false;
  }
  if (out.failed || std::fflush(stdout) != 0) {
    std::perror("stdout");
    ok = false;
  }
  std::fclose(file);
  std::free(in.data);
  std::free(out.data);
  return ok ? 0 : 1;
}
