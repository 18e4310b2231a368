// Writes the fuzzer's seed corpus, one file per seed input: the small
// inputs, or with --large those of the campaign of large inputs.
//   recdump_make_seeds [--large] <directory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "seed_inputs.h"

int main(int argc, char** argv) {
  const bool large = argc == 3 && std::strcmp(argv[1], "--large") == 0;
  if (argc != 2 && !large) {
    std::fprintf(stderr, "usage: %s [--large] directory\n", argc > 0 ? argv[0] : "recdump_make_seeds");
    return 1;
  }
  const std::string directory = argv[argc - 1];
  for (const SeedT& seed : large ? large_seed_inputs() : seed_inputs()) {
    const std::string path = directory + "/" + seed.name;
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
