// Where the compiler's own choice of what to inline costs speed, and a
// measurement says which way to go.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define RECDUMP_NOINLINE __declspec(noinline)
#define RECDUMP_ALWAYS_INLINE __forceinline
#else
#define RECDUMP_NOINLINE __attribute__((noinline))
#define RECDUMP_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
