// Runs the dump check on the seed inputs, small and large, and on the files
// and directories named on the command line, such as a fuzzer's corpus or
// a crash input.
// A build without libFuzzer thus replays them as an ordinary test.
//   recdump_fuzz_replay [file-or-directory...]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dump_check.h"
#include "seed_inputs.h"

namespace {

void check(const std::string& bytes) {
  check_dump_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool replay_file(const std::filesystem::path& path) {
  std::FILE* in = std::fopen(path.string().c_str(), "rb");
  if (!in) {
    std::perror(path.string().c_str());
    return false;
  }
  std::string bytes;
  char block[1 << 16];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, got);
  const bool read_failed = std::ferror(in) != 0;
  if (std::fclose(in) != 0 || read_failed) {
    std::perror(path.string().c_str());
    return false;
  }
  check(bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  for (const std::vector<SeedT>& seeds : {seed_inputs(), large_seed_inputs()}) {
    for (const SeedT& seed : seeds) {
      check(seed.bytes);
      ++replayed;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) files.push_back(entry.path());
      }
    } else {
      files.push_back(path);
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    for (const auto& file : files) {
      if (!replay_file(file)) return 1;
      ++replayed;
    }
  }
  std::printf("replayed %d inputs, no fault found\n", replayed);
  return 0;
}
