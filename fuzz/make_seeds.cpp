// Writes the fuzzer's seed corpus, one file per seed input.
//   recdump_make_seeds <directory>
#include <cstdio>
#include <string>

#include "seed_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argc > 0 ? argv[0] : "recdump_make_seeds");
    return 1;
  }
  for (const SeedT& seed : seed_inputs()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      std::perror(path.c_str());
      return 1;
    }
    const bool written = std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out) == seed.bytes.size();
    if (std::fclose(out) != 0 || !written) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
