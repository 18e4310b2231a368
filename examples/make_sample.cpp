// Writes sample.rec, the example record file: one field of each type.
//   make_sample <path>
#include <cstdint>
#include <cstdio>
#include <string>

#include "record_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s sample.rec\n", argc > 0 ? argv[0] : "make_sample");
    return 1;
  }
  // A record number, a name and a position as a pair.
  std::string file = header_block({{'I', 5}, {'C', 8}, {'D', 7}});

  struct {
    int32_t number;
    const char* name;
    int32_t first, second;
  } const records[] = {
      {1, "alpha", 12, 5},
      {42, "bravo", -3, 25},
      {-7, "charlie!X", 1000, -1},  // fills the field: the X is not printed
      {123456, "", 0, 0},
  };
  for (const auto& r : records) {
    append_i32(file, r.number);
    file += text_field(r.name, 8);  // 9 stored bytes; the ninth is never printed
    append_i32(file, r.first);
    append_i32(file, r.second);
  }

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
