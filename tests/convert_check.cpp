// Every int32 through every vector conversion level the machine has (or
// the portable kernel where it has none), against the scalar renderer
// put_zero_filled, which the field format table holds
// against snprintf. Each value prints at one of the least digit counts a
// slot takes, 0 to kMostSlotDigits, in turn, so every count meets every
// digit count and sign hundreds of millions of times; --every-count tries
// each value at every count, which takes 15 times as long.
//   recdump_convert_check [--threads N] [--every-count]
// Prints how far it is every 10 s; exits 1 at the first difference.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "render/field_render.h"
#include "levels.h"

namespace {

constexpr uint64_t kValues = uint64_t{1} << 32;
constexpr size_t kChunk = 1 << 16;  // values a thread takes at a time
static_assert(kChunk % kConvertGroup == 0, "the kernels convert whole groups");
constexpr int32_t kCounts = kMostSlotDigits + 1;

struct SweepT {
  ConvertLevelT level;
  bool every_count;
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<bool> failed{false};
};

// Checks values [first, first + kChunk), the bit patterns of int32s.
bool check_chunk(SweepT& sweep, uint64_t first, std::vector<unsigned char>& stored, std::vector<int32_t>& least,
                 std::vector<char>& slots, std::vector<uint32_t>& starts) {
  for (size_t i = 0; i < kChunk; ++i) {
    const auto u = static_cast<uint32_t>(first + i);
    for (int b = 0; b < 4; ++b) stored[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
  }
  for (int32_t round = 0; round < (sweep.every_count ? kCounts : 1); ++round) {
    for (size_t i = 0; i < kChunk; ++i) least[i] = static_cast<int32_t>((first + i + static_cast<uint64_t>(round)) % kCounts);
    convert_slots(sweep.level, stored.data(), least.data(), kChunk, slots.data(), starts.data());
    for (size_t i = 0; i < kChunk; ++i) {
      const auto u = static_cast<uint32_t>(first + i);
      int32_t v = 0;
      std::memcpy(&v, &u, sizeof v);
      char expected[64];
      const char* end = put_zero_filled(expected, v, least[i]);
      const size_t length = printed_from(starts[i]);
      if (length != static_cast<size_t>(end - expected) || std::memcmp(slots.data() + starts[i], expected, length) != 0) {
        std::fprintf(stderr, "level %s: %" PRId32 " with at least %" PRId32 " digits prints \"%.*s\", not \"%.*s\"\n",
                     convert_level_name(sweep.level), v, least[i], static_cast<int>(length), slots.data() + starts[i],
                     static_cast<int>(end - expected), expected);
        return false;
      }
    }
  }
  return true;
}

void sweep_part(SweepT& sweep) {
  std::vector<unsigned char> stored(4 * kChunk);
  std::vector<int32_t> least(kChunk);
  std::vector<char> slots((kChunk + 1) * kDigitSlotSize);
  std::vector<uint32_t> starts(kChunk);
  for (;;) {
    const uint64_t first = sweep.next.fetch_add(kChunk);
    if (first >= kValues || sweep.failed.load()) return;
    if (!check_chunk(sweep, first, stored, least, slots, starts)) {
      sweep.failed.store(true);
      return;
    }
    sweep.done.fetch_add(kChunk);
  }
}

bool sweep_level(ConvertLevelT level, bool every_count, unsigned threads) {
  SweepT sweep;
  sweep.level = level;
  sweep.every_count = every_count;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(sweep_part, std::ref(sweep));
  auto last = start;
  while (sweep.done.load() < kValues && !sweep.failed.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::seconds(10)) {
      last = now;
      std::printf("level %s: %.0f%% of the int32 values, %.0f s\n", convert_level_name(level),
                  100.0 * static_cast<double>(sweep.done.load()) / static_cast<double>(kValues),
                  std::chrono::duration<double>(now - start).count());
      std::fflush(stdout);
    }
  }
  for (std::thread& w : workers) w.join();
  if (sweep.failed.load()) return false;
  std::printf("level %s: every int32 prints as the renderer prints it (%.0f s)\n", convert_level_name(level),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 2;
  bool every_count = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--every-count") {
      every_count = true;
    } else {
      std::fprintf(stderr, "usage: recdump_convert_check [--threads N] [--every-count]\n");
      return 2;
    }
  }
  if (threads == 0) threads = 1;
  // The portable level prints with the renderer itself; its kernel, which
  // the dump does not use, is swept only where no vector level is there.
  std::vector<ConvertLevelT> levels = machine_levels();
  if (levels.size() > 1) levels.erase(levels.begin());
  for (ConvertLevelT level : levels) {
    if (!sweep_level(level, every_count, threads)) return 1;
  }
  return 0;
}
