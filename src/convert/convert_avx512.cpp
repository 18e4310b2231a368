// The AVX-512 conversion kernel: sixteen values at a time in the 32-bit
// lanes of 512-bit registers, the AVX2 kernel's arithmetic
// (convert_lanes.h) with twice the lanes, and mask registers for the
// digit count and the sign. It needs AVX-512 F and BW (16-bit and byte
// lanes). Compiled for AVX-512 by the target attribute
// (target_attributes.h); convert_slots calls it only at its row of
// level_table.h, which cpu_level.cpp takes when it has found both on the
// CPU and the ZMM state saved by the OS.
//
// Alone, it converts values 1.9 times as fast as the AVX2 kernel
// (bench/format_bench's BM_ConvertSlots: 4096 values, half of every
// length and half small; the best of three interleaved runs on one core
// of a shared AMD EPYC, g++ 12).
#include "convert/convert.h"

#if defined(__x86_64__) || defined(_M_X64)

// g++ 12 warns that its own AVX-512 intrinsics use an uninitialized
// value (its bug 105593); nothing here is uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cassert>

#include "base/target_attributes.h"

#define RECDUMP_LANES_VECTOR __m512i
#define RECDUMP_LANES(op) _mm512_##op
#define RECDUMP_LANES_SI(op) _mm512_##op##_si512
#define RECDUMP_LANES_TARGET RECDUMP_TARGET_AVX512
#include "convert/convert_lanes.h"

namespace {

struct KernelConstantsT : LaneConstantsT {
  __m512i powers_less_one;  // 10^t - 1 in lane t, for t <= 9
  __m512i one;
  __m512i byte_index;  // 0 to 15 in each quarter
};

RECDUMP_TARGET_AVX512 inline KernelConstantsT kernel_constants() {
  KernelConstantsT c;
  make_lane_constants(c);
  c.powers_less_one = opaque(_mm512_setr_epi32(0, 9, 99, 999, 9999, 99999, 999999, 9999999, 99999999, 999999999, 0,
                                               0, 0, 0, 0, 0));
  c.one = lanes32(1);
  c.byte_index = opaque(_mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  return c;
}

// Significant digits of each magnitude, 0 for 0: t from the guess, and
// one permute holds all ten powers of ten here.
RECDUMP_TARGET_AVX512 inline __m512i count_digit_lanes(__m512i magnitude, const KernelConstantsT& c) {
  const DigitGuessT g = guess_digit_lanes(magnitude, c);
  // The permute's lane indexes: t <= 9 in every 32-bit lane.
  assert(_mm512_cmpgt_epi32_mask(g.t, _mm512_set1_epi32(kSlotDigits - 1)) == 0);
  const __mmask16 reaches = _mm512_cmpgt_epi32_mask(g.clamped, _mm512_permutexvar_epi32(g.t, c.powers_less_one));
  return _mm512_mask_add_epi32(g.t, reaches, g.t, c.one);
}

RECDUMP_TARGET_AVX512 inline bool every_lane_wide(__m512i least_digits, const KernelConstantsT& c) {
  return _mm512_cmpgt_epi32_mask(least_digits, c.most_counted) == 0xFFFF;
}

// The four slots of one register, quarter k lane j + 4 k's, each with a
// minus where its byte index equals `at`.
RECDUMP_TARGET_AVX512 inline void store_slots(char* p, __m512i slots, __m512i at, const KernelConstantsT& c) {
  _mm512_storeu_si512(p, _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(at, c.byte_index), slots, c.minus));
}

}  // namespace

RECDUMP_TARGET_AVX512 void convert_slots_avx512(const unsigned char* values, const int32_t* least, size_t n,
                                               char* slots, uint32_t* starts) {
  const KernelConstantsT constants = kernel_constants();
  // Lane L's slot is quarter L / 4 of the group's register L % 4.
  convert_groups(values, least, n, slots, starts,
                 _mm512_setr_epi32(16, 80, 144, 208, 32, 96, 160, 224, 48, 112, 176, 240, 64, 128, 192, 256),
                 constants);
}

#endif
