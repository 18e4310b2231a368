// The conversion levels against the scalar renderer, and the fuzzer's
// seeds through the whole dump at every level.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "dump_check.h"
#include "render/field_render.h"
#include "levels.h"
#include "seed_inputs.h"

namespace {

// 0, both limits, and every 10^k - 1, 10^k and 10^k + 1 with both signs:
// each digit count and each carry into one more digit.
std::vector<int32_t> boundary_values() {
  std::vector<int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  for (int64_t p = 10; p <= INT32_MAX; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1}) {
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  return values;
}

class ConvertAtLevel : public AtEveryLevel {};
INSTANTIATE_AT_EVERY_LEVEL(ConvertAtLevel);

// What a slot prints, for every least digit count a slot takes, against
// put_zero_filled; values in every lane of a group, since each lane's
// slot lands in its own place.
TEST_P(ConvertAtLevel, SlotsPrintWhatTheRendererPrints) {
  const std::vector<int32_t> values = boundary_values();
  for (int32_t least = 0; least <= kMostSlotDigits; ++least) {
    for (size_t shift = 0; shift < kConvertGroup; ++shift) {
      const size_t n = whole_groups(values.size() + shift);
      std::vector<unsigned char> stored(4 * n);
      std::vector<int32_t> leasts(n, least);
      for (size_t i = 0; i < n; ++i) {
        const auto u = static_cast<uint32_t>(values[(i + shift) % values.size()]);
        for (int b = 0; b < 4; ++b) stored[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
      }
      std::vector<char> slots((n + 1) * kDigitSlotSize);
      std::vector<uint32_t> starts(n);
      convert_slots(GetParam(), stored.data(), leasts.data(), n, slots.data(), starts.data());
      for (size_t i = 0; i < n; ++i) {
        const int32_t v = values[(i + shift) % values.size()];
        char expected[64];
        char* end = put_zero_filled(expected, v, least);
        const size_t group = i / kConvertGroup * kConvertGroup * kDigitSlotSize;
        ASSERT_GE(starts[i], group) << v;
        ASSERT_LE(starts[i], group + kConvertGroup * kDigitSlotSize) << v;
        const std::string got(slots.data() + starts[i], printed_from(starts[i]));
        ASSERT_EQ(got, std::string(expected, static_cast<size_t>(end - expected))) << "value " << v << " least " << least << " lane " << i % 8;
      }
    }
  }
}

// Each level converts with its own row's kernel, which every kernel's
// order of slots shows: where value 1's slot ends, as its registers place
// it. The bytes alone would not tell one kernel from another.
struct KernelCaseT {
  ConvertLevelT level;
  uint32_t second_slot_end;
};

const KernelCaseT kKernelCases[] = {
    {ConvertLevelT::kPortable, 2 * kDigitSlotSize},  // in value order
    {ConvertLevelT::kAvx2, 3 * kDigitSlotSize},      // lanes 0 and 4 share the first register
    {ConvertLevelT::kAvx512, 5 * kDigitSlotSize},    // lanes 0, 4, 8 and 12 do
};

TEST_P(ConvertAtLevel, EachLevelTakesItsOwnKernel) {
  std::vector<unsigned char> stored(4 * kConvertGroup);
  const std::vector<int32_t> least(kConvertGroup, 1);
  std::vector<char> slots(kConvertGroup * kDigitSlotSize);
  std::vector<uint32_t> starts(kConvertGroup);
  convert_slots(GetParam(), stored.data(), least.data(), kConvertGroup, slots.data(), starts.data());
  for (const KernelCaseT& c : kKernelCases) {
    if (c.level == GetParam()) {
      EXPECT_EQ(starts[1] + printed_from(starts[1]), c.second_slot_end) << convert_level_name(c.level);
    }
  }
}

// The fuzzer's seeds, each a file of its own kind fed and drained its own
// way, through the dump against the printf reference: a difference aborts.
TEST_P(ConvertAtLevel, FuzzSeedsMatchTheReference) {
  for (const SeedT& seed : seed_inputs()) {
    check_dump_input(reinterpret_cast<const uint8_t*>(seed.bytes.data()), seed.bytes.size());
  }
}

}  // namespace
