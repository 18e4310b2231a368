// The conversion levels, in priority order, one row each: a new level is
// a row here, its kernel's file, and that file in CMakeLists.txt. The
// level's enumerator (cpu_level.h) and its row of the table that the
// detection, the names and the dispatch read (level_table.h) both come
// from this list, and CMakeLists.txt and bench/run-bench read the names
// from here, so each row starts `X(k<Name>, "<name>"` on one line:
//   X(enumerator, "name", RECDUMP_NEEDS(leaf 1's ECX, leaf 7's EBX, XCR0), kernel)
// where the needs are the bits the CPU and the OS must all report, and a
// vector kernel is named through RECDUMP_X86_KERNEL, which stands in the
// portable kernel off x86-64. Both are level_table.h's, which alone
// expands those columns.
#pragma once

#define RECDUMP_LEVELS(X)                                                                                          \
  /* the scalar renderers of field_render.h: the definition, and every non-x86 host */                             \
  X(kPortable, "portable", RECDUMP_NEEDS(0, 0, 0), convert_slots_portable)                                          \
  /* eight integers at a time in 256-bit registers (convert_avx2.cpp) */                                            \
  X(kAvx2, "avx2", RECDUMP_NEEDS(kReportsOsxsave | kReportsAvx, kReportsAvx2, kSavesYmm),                           \
    RECDUMP_X86_KERNEL(convert_slots_avx2))                                                                         \
  /* sixteen at a time in 512-bit registers, AVX-512 F and BW (convert_avx512.cpp) */                               \
  X(kAvx512, "avx512",                                                                                              \
    RECDUMP_NEEDS(kReportsOsxsave | kReportsAvx, kReportsAvx2 | kReportsAvx512F | kReportsAvx512Bw,                 \
                  kSavesYmm | kSavesZmm),                                                                           \
    RECDUMP_X86_KERNEL(convert_slots_avx512))
