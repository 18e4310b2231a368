#include "convert/cpu_level.h"

#include "convert/level_table.h"

#if defined(__x86_64__) || defined(_M_X64)
#define RECDUMP_X86_64 1
#if defined(_MSC_VER)
#include <immintrin.h>  // _xgetbv; clang-cl takes the inline assembly, as its _xgetbv needs the xsave target
#include <intrin.h>     // __cpuidex
#else
#include <cpuid.h>
#endif
#endif

namespace {

// The build may cap the level at a row's name (CMake's RECDUMP_MAX_LEVEL);
// uncapped, it may take the last row.
#if defined(RECDUMP_MAX_LEVEL)
constexpr size_t kCapRow = row_named(RECDUMP_MAX_LEVEL);
#else
constexpr size_t kCapRow = kLevelCount - 1;
#endif
static_assert(kCapRow < kLevelCount, "RECDUMP_MAX_LEVEL names a row of level_list.h");

#if defined(RECDUMP_X86_64)
struct CpuidT {
  uint32_t eax, ebx, ecx, edx;
};

CpuidT cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidT r{};
#if defined(_MSC_VER)
  int regs[4] = {};
  __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = CpuidT{static_cast<uint32_t>(regs[0]), static_cast<uint32_t>(regs[1]), static_cast<uint32_t>(regs[2]),
             static_cast<uint32_t>(regs[3])};
#else
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// The register state the operating system saves on a task switch (XCR0);
// only valid when CPUID says OSXSAVE.
uint64_t saved_state() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _xgetbv(0);
#else
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low | uint64_t{high} << 32;
#endif
}

CpuReportT cpu_report() {
  CpuReportT r{0, 0, 0};
  const uint32_t highest_leaf = cpuid(0, 0).eax;
  if (highest_leaf < 1) return r;
  r.leaf1_ecx = cpuid(1, 0).ecx;
  if (highest_leaf >= 7) r.leaf7_ebx = cpuid(7, 0).ebx;
  // XGETBV faults where the OS has not turned XSAVE on.
  if ((r.leaf1_ecx & kReportsOsxsave) != 0) r.saved_state = saved_state();
  return r;
}
#endif

ConvertLevelT detect() {
#if defined(RECDUMP_X86_64)
  return capped_level(vector_level_of(cpu_report()), kLevelRows[kCapRow].level);
#else
  return ConvertLevelT::kPortable;
#endif
}

}  // namespace

namespace {

// Every bit the row needs is in the report.
bool meets(const CpuReportT& report, const CpuReportT& needs) {
  return (report.leaf1_ecx & needs.leaf1_ecx) == needs.leaf1_ecx &&
         (report.leaf7_ebx & needs.leaf7_ebx) == needs.leaf7_ebx &&
         (report.saved_state & needs.saved_state) == needs.saved_state;
}

// The last of rows [0, end) whose needs the report meets; the first row,
// portable, needs nothing.
ConvertLevelT last_row_met(const CpuReportT& report, size_t end) {
  ConvertLevelT level = kLevelRows[0].level;
  for (size_t row = 1; row < end; ++row) {
    if (meets(report, kLevelRows[row].needs)) level = kLevelRows[row].level;
  }
  return level;
}

}  // namespace

ConvertLevelT vector_level_of(const CpuReportT& report) { return last_row_met(report, kLevelCount); }

bool level_runs_at(ConvertLevelT level, ConvertLevelT found) {
  return meets(level_row(found).needs, level_row(level).needs);
}

ConvertLevelT capped_level(ConvertLevelT found, ConvertLevelT cap) {
  return last_row_met(level_row(found).needs, static_cast<size_t>(cap) + 1);
}

// CPUID each time: the program asks once, so a cached answer would only
// be state to keep.
ConvertLevelT machine_convert_level() { return detect(); }

const char* convert_level_name(ConvertLevelT level) {
  return static_cast<size_t>(level) < kLevelCount ? level_row(level).name : "unknown";
}
