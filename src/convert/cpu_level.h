// The conversion level: which vector unit the whole-record path converts
// integers with. Chosen once per run, here alone, from what both the CPU
// and the operating system support; every level prints the same bytes.
#pragma once

#include <cstdint>

#include "convert/level_list.h"

// One for each row of level_list.h, in its order.
enum class ConvertLevelT : uint8_t {
#define RECDUMP_LEVEL_ENUMERATOR(level, name, needs, kernel) level,
  RECDUMP_LEVELS(RECDUMP_LEVEL_ENUMERATOR)
#undef RECDUMP_LEVEL_ENUMERATOR
};

// The best level this machine and this build allow: CPUID says what the
// CPU has and XGETBV whether the operating system saves the registers it
// needs (vector_level_of below); the build option RECDUMP_MAX_LEVEL caps
// it (capped_level).
ConvertLevelT machine_convert_level();

// What an x86-64 CPU and its operating system report, the words the level
// is chosen from: CPUID leaf 1's ECX and leaf 7's EBX (0 where the CPU
// has no such leaf), and XCR0, the register state the OS saves (0 unless
// leaf 1 says OSXSAVE).
struct CpuReportT {
  uint32_t leaf1_ecx;
  uint32_t leaf7_ebx;
  uint64_t saved_state;
};

// The level a CPU and OS that report this support, before the build's
// cap: the last row of level_table.h whose needs the report meets (AVX2
// where the CPU has it and the OS saves the XMM and YMM state, AVX-512
// where it has F and BW as well and the OS saves the mask and ZMM state
// too). Apart from the reading, so that the tests can try CPUs this
// machine is not.
ConvertLevelT vector_level_of(const CpuReportT& report);

// Whether a CPU found at level `found` has everything `level` needs, so
// that `level` may run there.
bool level_runs_at(ConvertLevelT level, ConvertLevelT found);

// The level a run takes: the last of the rows up to `cap` that runs at
// the level found, so none above the build's cap and none the CPU lacks.
// Apart from the reading too, so that the tests can try every pair.
ConvertLevelT capped_level(ConvertLevelT found, ConvertLevelT cap);

// The level's name in level_list.h: "portable", "avx2" or "avx512".
const char* convert_level_name(ConvertLevelT level);
