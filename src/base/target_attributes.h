// The attributes that compile one function, and nothing else, for AVX2 or
// AVX-512: so the rest of the program, and every inline function of a
// shared header, stays baseline x86-64, where a file compiled with -mavx2
// could give the linker AVX2 copies of those for a machine without it.
// On the lowest floor, beside unreachable.h: the conversion kernels and
// the wide texts' vector path both take it, and it knows nothing of
// either, nor of which CPU has what; whoever calls such a function has
// made sure. MSVC compiles these intrinsics in any function and has no
// such attribute.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define RECDUMP_TARGET_AVX2
#define RECDUMP_TARGET_AVX512
#else
#define RECDUMP_TARGET_AVX2 __attribute__((target("avx2")))
#define RECDUMP_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#endif
