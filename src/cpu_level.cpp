#include "cpu_level.h"


#if defined(__x86_64__) || defined(_M_X64)
#define RECDUMP_X86_64 1
#if defined(_MSC_VER)
#include <immintrin.h>  // _xgetbv; clang-cl takes the inline assembly, as its _xgetbv needs the xsave target
#include <intrin.h>     // __cpuidex
#else
#include <cpuid.h>
#endif
#endif

// The build may cap the level: 0 portable, 1 AVX2, 2 AVX-512 (CMake's
// RECDUMP_MAX_LEVEL).
#if !defined(RECDUMP_MAX_LEVEL)
#define RECDUMP_MAX_LEVEL 2
#endif
static_assert(RECDUMP_MAX_LEVEL >= 0 && RECDUMP_MAX_LEVEL <= 2, "RECDUMP_MAX_LEVEL is 0, 1 or 2");

namespace {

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
  if ((r.leaf1_ecx >> 27 & 1) != 0) r.saved_state = saved_state();
  return r;
}
#endif

ConvertLevelT detect() {
#if defined(RECDUMP_X86_64)
  return capped_level(vector_level_of(cpu_report()), static_cast<ConvertLevelT>(RECDUMP_MAX_LEVEL));
#else
  return ConvertLevelT::kPortable;
#endif
}

}  // namespace

ConvertLevelT vector_level_of(const CpuReportT& report) {
  // AVX (leaf 1, bit 28). Without OSXSAVE the saved state reads as 0,
  // which refuses every level below.
  if ((report.leaf1_ecx >> 28 & 1) == 0) return ConvertLevelT::kPortable;
  // XMM (bit 1) and YMM (bit 2) state saved, and AVX2 (bit 5).
  if ((report.saved_state & 0x6) != 0x6 || (report.leaf7_ebx >> 5 & 1) == 0) return ConvertLevelT::kPortable;
  // The mask registers and both halves of the ZMM state (bits 5 to 7)
  // saved, and AVX-512 F (bit 16) and BW (bit 30).
  const bool zmm_saved = (report.saved_state & 0xE0) == 0xE0;
  const bool avx512 = (report.leaf7_ebx >> 16 & 1) != 0 && (report.leaf7_ebx >> 30 & 1) != 0;
  return zmm_saved && avx512 ? ConvertLevelT::kAvx512 : ConvertLevelT::kAvx2;
}

ConvertLevelT capped_level(ConvertLevelT found, ConvertLevelT cap) { return found < cap ? found : cap; }

// CPUID each time: the program asks once, so a cached answer would only
// be state to keep.
ConvertLevelT machine_convert_level() { return detect(); }

const char* convert_level_name(ConvertLevelT level) {
  switch (level) {
    case ConvertLevelT::kPortable:
      return "portable";
    case ConvertLevelT::kAvx2:
      return "avx2";
    case ConvertLevelT::kAvx512:
      return "avx512";
  }
  return "unknown";
}
