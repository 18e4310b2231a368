// The conversion levels, one row each: its name, what a CPU and its
// operating system must report for it, and its kernel. The detection,
// the level's name, the conversion's dispatch, the tests' and the
// benchmark's lists of levels and CMake's cap (RECDUMP_MAX_LEVEL, a
// row's name, which CMakeLists.txt reads from here) all read these rows.
// A new level is an enumerator and a row here, its kernel's file, and
// that file in CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "convert/convert.h"
#include "convert/cpu_level.h"

// CPUID leaf 1's ECX: the OS has turned XSAVE on (so XGETBV reads XCR0),
// and AVX.
constexpr uint32_t kReportsOsxsave = 1u << 27;
constexpr uint32_t kReportsAvx = 1u << 28;
// Leaf 7's EBX: AVX2, AVX-512 F and AVX-512 BW.
constexpr uint32_t kReportsAvx2 = 1u << 5;
constexpr uint32_t kReportsAvx512F = 1u << 16;
constexpr uint32_t kReportsAvx512Bw = 1u << 30;
// XCR0: the OS saves the XMM and YMM state; the mask registers, the upper
// halves of ZMM0-15 and ZMM16-31.
constexpr uint64_t kSavesYmm = 0x6;
constexpr uint64_t kSavesZmm = 0xE0;

using ConvertKernelT = void (*)(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                                uint32_t* starts);

#if defined(__x86_64__) || defined(_M_X64)
#define RECDUMP_X86_KERNEL(kernel) kernel
#else
// Off x86-64 no CPU reports these levels (machine_convert_level), and the
// vector kernels are not built: the portable one fills their rows.
#define RECDUMP_X86_KERNEL(kernel) convert_slots_portable
#endif

struct LevelRowT {
  ConvertLevelT level;
  const char* name;
  CpuReportT needs;  // every bit set here, the CPU and OS must report
  ConvertKernelT kernel;
};

// In priority order: a run takes the last row whose needs are met. Each
// row starts `{ConvertLevelT::k..., "name"` on one line, which CMake reads.
constexpr LevelRowT kLevelRows[] = {
    {ConvertLevelT::kPortable, "portable", {0, 0, 0}, convert_slots_portable},
    {ConvertLevelT::kAvx2, "avx2", {kReportsOsxsave | kReportsAvx, kReportsAvx2, kSavesYmm},
     RECDUMP_X86_KERNEL(convert_slots_avx2)},
    {ConvertLevelT::kAvx512, "avx512",
     {kReportsOsxsave | kReportsAvx, kReportsAvx2 | kReportsAvx512F | kReportsAvx512Bw, kSavesYmm | kSavesZmm},
     RECDUMP_X86_KERNEL(convert_slots_avx512)},
};
constexpr size_t kLevelCount = std::size(kLevelRows);

// Row i is level i, so that a level finds its row by its value.
constexpr bool rows_in_level_order() {
  for (size_t i = 0; i < kLevelCount; ++i) {
    if (static_cast<size_t>(kLevelRows[i].level) != i) return false;
  }
  return true;
}
static_assert(rows_in_level_order(), "kLevelRows lists the levels in ConvertLevelT's order, one row each");

constexpr const LevelRowT& level_row(ConvertLevelT level) { return kLevelRows[static_cast<size_t>(level)]; }

constexpr bool same_level_name(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// The row of the level named so, or kLevelCount for none.
constexpr size_t row_named(const char* name) {
  size_t row = 0;
  while (row < kLevelCount && !same_level_name(kLevelRows[row].name, name)) ++row;
  return row;
}
