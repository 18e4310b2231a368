// Writes sample.rec, the example record file: one field of each type.
//   make_sample <path>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void put_i32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

void put_descriptor(std::string& out, char type, int32_t width) {
  out += type;
  out += std::string(3, '\0');
  put_i32(out, width);
}

// A text field of width 8 stores 9 bytes; the ninth is never printed.
void put_text(std::string& out, const std::string& text) {
  std::string stored = text;
  stored.resize(9, '\0');
  out += stored;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s sample.rec\n", argc > 0 ? argv[0] : "make_sample");
    return 1;
  }
  std::string file;
  put_descriptor(file, 'I', 5);  // record number
  put_descriptor(file, 'C', 8);  // name
  put_descriptor(file, 'D', 7);  // position as a pair
  file.resize(1024, '\0');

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
    put_i32(file, r.number);
    put_text(file, r.name);
    put_i32(file, r.first);
    put_i32(file, r.second);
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
