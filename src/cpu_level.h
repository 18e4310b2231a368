// The conversion level: which vector unit the whole-record path converts
// integers with. Chosen once per run, here alone, from what both the CPU
// and the operating system support; every level prints the same bytes.
#pragma once

#include <cstdint>

enum class ConvertLevelT : uint8_t {
  kPortable,  // the scalar renderers of field_render.h: the definition, and every non-x86 host
  kAvx2,      // eight integers at a time in 256-bit registers (convert_avx2.cpp)
  kAvx512,    // sixteen at a time in 512-bit registers, AVX-512 F and BW (convert_avx512.cpp)
};

// The best level this machine and this build allow: CPUID says what the
// CPU has and XGETBV whether the operating system saves the registers it
// needs; the build option RECDUMP_MAX_LEVEL caps it.
ConvertLevelT machine_convert_level();

// "portable", "avx2" or "avx512".
const char* convert_level_name(ConvertLevelT level);
