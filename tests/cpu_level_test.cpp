// The level chosen from what a CPU and its OS report, for CPUs this
// machine is not: each feature and each saved register state that a level
// needs, missing in turn.
#include <gtest/gtest.h>

#include <string>

#include "convert/cpu_level.h"
#include "convert/level_table.h"

namespace {

constexpr uint32_t kOsxsave = 1u << 27;  // leaf 1, ECX
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;  // leaf 7, EBX
constexpr uint32_t kAvx512F = 1u << 16;
constexpr uint32_t kAvx512Bw = 1u << 30;
constexpr uint64_t kSavesYmm = 0x7;     // XCR0: x87, XMM and YMM state
constexpr uint64_t kSavesZmm = 0xE7;    // and the mask and both ZMM halves

struct LevelCaseT {
  const char* name;
  CpuReportT report;
  ConvertLevelT level;
};

const LevelCaseT kLevelCases[] = {
    {"everything", {kOsxsave | kAvx, kAvx2 | kAvx512F | kAvx512Bw, kSavesZmm}, ConvertLevelT::kAvx512},
    {"AVX2 alone", {kOsxsave | kAvx, kAvx2, kSavesYmm}, ConvertLevelT::kAvx2},
    {"AVX-512 but no ZMM state saved", {kOsxsave | kAvx, kAvx2 | kAvx512F | kAvx512Bw, kSavesYmm},
     ConvertLevelT::kAvx2},
    {"no mask state saved", {kOsxsave | kAvx, kAvx2 | kAvx512F | kAvx512Bw, 0xC7}, ConvertLevelT::kAvx2},
    {"no upper ZMM state saved", {kOsxsave | kAvx, kAvx2 | kAvx512F | kAvx512Bw, 0x67}, ConvertLevelT::kAvx2},
    {"no AVX-512 BW", {kOsxsave | kAvx, kAvx2 | kAvx512F, kSavesZmm}, ConvertLevelT::kAvx2},
    {"no AVX-512 F", {kOsxsave | kAvx, kAvx2 | kAvx512Bw, kSavesZmm}, ConvertLevelT::kAvx2},
    {"no AVX2", {kOsxsave | kAvx, kAvx512F | kAvx512Bw, kSavesZmm}, ConvertLevelT::kPortable},
    {"no YMM state saved", {kOsxsave | kAvx, kAvx2 | kAvx512F | kAvx512Bw, 0x3}, ConvertLevelT::kPortable},
    {"no AVX", {kOsxsave, kAvx2 | kAvx512F | kAvx512Bw, kSavesZmm}, ConvertLevelT::kPortable},
    {"no XSAVE turned on by the OS", {kAvx, kAvx2 | kAvx512F | kAvx512Bw, 0}, ConvertLevelT::kPortable},
    {"saved state without OSXSAVE", {kAvx, kAvx2 | kAvx512F | kAvx512Bw, kSavesZmm}, ConvertLevelT::kPortable},
    {"no leaf 7", {kOsxsave | kAvx, 0, kSavesZmm}, ConvertLevelT::kPortable},
};

TEST(CpuLevel, ChosenFromWhatTheCpuAndOsReport) {
  for (const LevelCaseT& c : kLevelCases) {
    EXPECT_STREQ(convert_level_name(vector_level_of(c.report)), convert_level_name(c.level)) << c.name;
  }
}

// Every level found under every cap: the lower of the two, so that a build
// capped at AVX2 never runs AVX-512 and no cap lifts a CPU above what it has.
struct CapCaseT {
  ConvertLevelT found;
  ConvertLevelT cap;
  ConvertLevelT chosen;
};

constexpr ConvertLevelT kPortableLevel = ConvertLevelT::kPortable;
constexpr ConvertLevelT kAvx2Level = ConvertLevelT::kAvx2;
constexpr ConvertLevelT kAvx512Level = ConvertLevelT::kAvx512;

const CapCaseT kCapCases[] = {
    // found, cap, chosen
    {kPortableLevel, kPortableLevel, kPortableLevel},
    {kPortableLevel, kAvx2Level, kPortableLevel},
    {kPortableLevel, kAvx512Level, kPortableLevel},
    {kAvx2Level, kPortableLevel, kPortableLevel},
    {kAvx2Level, kAvx2Level, kAvx2Level},
    {kAvx2Level, kAvx512Level, kAvx2Level},
    {kAvx512Level, kPortableLevel, kPortableLevel},
    {kAvx512Level, kAvx2Level, kAvx2Level},
    {kAvx512Level, kAvx512Level, kAvx512Level},
};

TEST(CpuLevel, FoundLevelIsCappedByTheBuild) {
  for (const CapCaseT& c : kCapCases) {
    EXPECT_STREQ(convert_level_name(capped_level(c.found, c.cap)), convert_level_name(c.chosen))
        << "found " << convert_level_name(c.found) << ", cap " << convert_level_name(c.cap);
  }
}

// This machine's level, under the cap the build was given: a build capped
// at AVX2 and run where there is AVX-512 must take AVX2.
TEST(CpuLevel, MachineLevelKeepsToTheBuildsCap) {
  constexpr size_t cap = row_named(RECDUMP_MAX_LEVEL);
  static_assert(cap < kLevelCount, "RECDUMP_MAX_LEVEL names a row");
  EXPECT_TRUE(level_runs_at(machine_convert_level(), kLevelRows[cap].level))
      << convert_level_name(machine_convert_level()) << " under the cap " << RECDUMP_MAX_LEVEL;
}

// The levels that run where a CPU is found at each level, which are the
// tests' and the benchmark's lists: never one the CPU lacks.
struct RunsCaseT {
  ConvertLevelT found;
  const char* levels;
};

const RunsCaseT kRunsCases[] = {
    {kPortableLevel, "portable"},
    {kAvx2Level, "portable avx2"},
    {kAvx512Level, "portable avx2 avx512"},
};

TEST(CpuLevel, LevelsRunWhereTheCpuHasAllTheyNeed) {
  for (const RunsCaseT& c : kRunsCases) {
    std::string levels;
    for (const LevelRowT& row : kLevelRows) {
      if (level_runs_at(row.level, c.found)) levels += std::string(levels.empty() ? "" : " ") + row.name;
    }
    EXPECT_EQ(levels, c.levels) << "found " << convert_level_name(c.found);
  }
}

}  // namespace
