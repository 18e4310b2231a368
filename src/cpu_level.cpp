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

// What the CPU has and the OS saves: 0, 1 for AVX2, 2 for AVX-512 F and
// BW as well.
int vector_level() {
  if (cpuid(0, 0).eax < 7) return 0;
  const CpuidT basic = cpuid(1, 0);
  const bool osxsave = (basic.ecx >> 27 & 1) != 0;
  const bool avx = (basic.ecx >> 28 & 1) != 0;
  if (!osxsave || !avx) return 0;
  const uint64_t state = saved_state();
  const CpuidT extended = cpuid(7, 0);
  // XMM (bit 1) and YMM (bit 2) state saved, and AVX2.
  if ((state & 0x6) != 0x6 || (extended.ebx >> 5 & 1) == 0) return 0;
  // The mask registers and both halves of the ZMM state (bits 5 to 7)
  // saved, and AVX-512 F (bit 16) and BW (bit 30).
  const bool zmm_saved = (state & 0xE0) == 0xE0;
  const bool avx512 = (extended.ebx >> 16 & 1) != 0 && (extended.ebx >> 30 & 1) != 0;
  return zmm_saved && avx512 ? 2 : 1;
}
#endif

ConvertLevelT detect() {
#if defined(RECDUMP_X86_64)
  const int found = vector_level();
  const int level = found < RECDUMP_MAX_LEVEL ? found : RECDUMP_MAX_LEVEL;
  if (level >= 2) return ConvertLevelT::kAvx512;
  if (level == 1) return ConvertLevelT::kAvx2;
#endif
  return ConvertLevelT::kPortable;
}

}  // namespace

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
