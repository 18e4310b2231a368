// The benchmark's baseline: the plain dump of the test suite, one fread per
// field and one printf per field, over C stdio with its default buffering.
//   printf_dump <file>
#include <cstdarg>
#include <cstdio>

#include "reference_dump.h"

namespace {

size_t file_read(void* ctx, void* dst, size_t n) { return std::fread(dst, 1, n, static_cast<std::FILE*>(ctx)); }

void print_out(void*, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::vfprintf(stdout, pattern, args);
  va_end(args);
}

void print_err(void*, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::vfprintf(stderr, pattern, args);
  va_end(args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file\n", argc > 0 ? argv[0] : "printf_dump");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  reference_dump(ReferenceIoT{file_read, print_out, print_err, file});
  std::fclose(file);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
