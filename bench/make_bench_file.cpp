// Writes a large record file for the benchmark, the same bytes every run.
//   make_bench_file narrow|wide <path> <MiB>
// narrow: I 5, C 6, D 8, the shape of most real files: short records, where
//   the cost per field dominates.
// wide: about 40 mixed fields with long texts, wide widths and a bad type,
//   where padding, copying and the many field kinds dominate.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "record_file.h"

namespace {

const std::vector<DescriptorT> kWide = {
    {'I', 1},    {'C', 8},    {'D', 2},    {'I', 5},     {'C', 32},  {'D', 8},    {'I', 10},  {'C', 100},
    {'D', 9},    {'I', 12},   {'C', 255},  {'D', 13},    {'X', 7},   {'I', 0},    {'C', 0},   {'D', 0},
    {'I', 300},  {'C', 1000}, {'D', 21},   {'I', 3},     {'C', 4000}, {'D', 500}, {'I', -1},  {'C', 16},
    {'D', -4},   {'I', 8},    {'C', 64},   {'D', 12},    {'I', 1500}, {'C', 2000}, {'D', 6},  {'I', 20},
    {'C', 7},    {'D', 3000}, {'I', 4},    {'C', 500},   {'D', 10},  {'I', 11},   {'C', 12},  {'D', 16},
};

// splitmix64: fast, and the same sequence on every platform.
struct RandomT {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// Half spread over the whole int32 range, half small, as counts and ids are.
int32_t random_value(RandomT& random) {
  const auto u = static_cast<uint32_t>(random.next());
  if (random.below(2) == 0) {
    int32_t v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  return static_cast<int32_t>(u % 1100) - 100;
}

// A text of random length from 0 to all width + 1 stored bytes,
// zero-terminated when shorter; the bytes after the terminator are left as
// garbage, as a C program would leave them.
void put_text(std::string& out, RandomT& random, int32_t width) {
  const uint32_t length = random.below(static_cast<uint32_t>(width) + 2);
  for (int32_t i = 0; i <= width; ++i) {
    const bool is_terminator = static_cast<uint32_t>(i) == length;
    out += is_terminator ? '\0' : static_cast<char>(' ' + random.below(95));
  }
}

void put_record(std::string& out, RandomT& random, const std::vector<DescriptorT>& fields) {
  for (const DescriptorT& f : fields) {
    switch (f.type) {
      case 'I':
        append_i32(out, random_value(random));
        break;
      case 'D':
        append_i32(out, random_value(random));
        append_i32(out, random_value(random));
        break;
      case 'C':
        if (f.width >= 0) put_text(out, random, f.width);
        break;
      default:
        break;  // a bad type stores nothing
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool narrow = argc == 4 && std::strcmp(argv[1], "narrow") == 0;
  const bool wide = argc == 4 && std::strcmp(argv[1], "wide") == 0;
  const long mib = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (!(narrow || wide) || mib <= 0) {
    std::fprintf(stderr, "usage: %s narrow|wide <path> <MiB>\n", argc > 0 ? argv[0] : "make_bench_file");
    return 1;
  }
  const std::vector<DescriptorT>& fields = narrow ? kICD : kWide;
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }

  std::string block = header_block(fields);

  // Whole records only, so the dump ends with its empty line.
  const uint64_t target = static_cast<uint64_t>(mib) << 20;
  uint64_t written = 0;
  RandomT random{20240601};
  bool ok = true;
  while (ok && written < target) {
    while (block.size() < (1u << 20)) put_record(block, random, fields);
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    written += block.size();
    block.clear();
  }
  if (std::fclose(file) != 0 || !ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
