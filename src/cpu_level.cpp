#include "cpu_level.h"

#include <atomic>
#include <cassert>

#if defined(__x86_64__) || defined(_M_X64)
#define RECDUMP_X86_64 1
#if defined(_MSC_VER)
#include <immintrin.h>  // _xgetbv; clang-cl takes the inline assembly, as its _xgetbv needs the xsave target
#include <intrin.h>     // __cpuidex
#else
#include <cpuid.h>
#endif
#endif

// The build may cap the level: 0 portable, 1 AVX2 (CMake's RECDUMP_MAX_LEVEL).
#if !defined(RECDUMP_MAX_LEVEL)
#define RECDUMP_MAX_LEVEL 1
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

bool has_avx2() {
  if (cpuid(0, 0).eax < 7) return false;
  const CpuidT basic = cpuid(1, 0);
  const bool osxsave = (basic.ecx >> 27 & 1) != 0;
  const bool avx = (basic.ecx >> 28 & 1) != 0;
  if (!osxsave || !avx) return false;
  // XMM (bit 1) and YMM (bit 2) state saved.
  if ((saved_state() & 0x6) != 0x6) return false;
  const CpuidT extended = cpuid(7, 0);
  return (extended.ebx >> 5 & 1) != 0;  // AVX2
}
#endif

ConvertLevelT detect() {
#if defined(RECDUMP_X86_64) && RECDUMP_MAX_LEVEL >= 1
  if (has_avx2()) return ConvertLevelT::kAvx2;
#endif
  return ConvertLevelT::kPortable;
}

// The machine's level once asked, and the forced one, or kNone. Atomics
// rather than a function's static, whose guard would link the C++ runtime
// library for it alone (3 ms at every start); two threads asking at once
// both find the same level.
constexpr int kNone = -1;
std::atomic<int> detected{kNone};
std::atomic<int> forced{kNone};

}  // namespace

ConvertLevelT machine_convert_level() {
  int level = detected.load(std::memory_order_relaxed);
  if (level == kNone) {
    level = static_cast<int>(detect());
    detected.store(level, std::memory_order_relaxed);
  }
  return static_cast<ConvertLevelT>(level);
}

ConvertLevelT convert_level() {
  const int f = forced.load(std::memory_order_relaxed);
  return f == kNone ? machine_convert_level() : static_cast<ConvertLevelT>(f);
}

void force_convert_level(ConvertLevelT level) {
  assert(level <= machine_convert_level());
  forced.store(static_cast<int>(level), std::memory_order_relaxed);
}

const char* convert_level_name(ConvertLevelT level) {
  switch (level) {
    case ConvertLevelT::kPortable:
      return "portable";
    case ConvertLevelT::kAvx2:
      return "avx2";
  }
  return "unknown";
}
