// The conversion levels' table, a row for each of level_list.h's: its
// name, what a CPU and its operating system must report for it, and its
// kernel. The detection, the level's name, the conversion's dispatch and
// the tests' lists of levels read these rows.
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

// In priority order: a run takes the last row whose needs are met.
#define RECDUMP_NEEDS(leaf1_ecx, leaf7_ebx, saved_state) CpuReportT{(leaf1_ecx), (leaf7_ebx), (saved_state)}
#define RECDUMP_LEVEL_ROW(level, name, needs, kernel) {ConvertLevelT::level, name, needs, kernel},
constexpr LevelRowT kLevelRows[] = {RECDUMP_LEVELS(RECDUMP_LEVEL_ROW)};
#undef RECDUMP_LEVEL_ROW
#undef RECDUMP_NEEDS
constexpr size_t kLevelCount = std::size(kLevelRows);

// Row i is level i, as both come from level_list.h in its order: a level
// finds its row by its value.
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
