// The AVX2 conversion kernel: eight values at a time in the 32-bit lanes
// of 256-bit registers, compiled for AVX2 by the target attribute
// (target_attributes.h). convert_slots calls it only at its row of
// level_table.h, which cpu_level.cpp takes when it has found AVX2 on the
// CPU and its state saved by the OS. Its arithmetic is convert_lanes.h's;
// here is what AVX2 does its own way.
//
// Alone, it converts values 5.2 times as fast as the portable loop
// (bench/format_bench's BM_ConvertSlots: 4096 values, half of every
// length and half small; the best of three interleaved runs on one core
// of a shared AMD EPYC, g++ 12).
#include "convert/convert.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cassert>

#include "base/target_attributes.h"

#define RECDUMP_LANES_VECTOR __m256i
#define RECDUMP_LANES(op) _mm256_##op
#define RECDUMP_LANES_SI(op) _mm256_##op##_si256
#define RECDUMP_LANES_TARGET RECDUMP_TARGET_AVX2
#include "convert/convert_lanes.h"

namespace {

struct KernelConstantsT : LaneConstantsT {
  __m256i seven;
  __m256i low_powers;   // 10^t in lane t, t < 8
  __m256i high_powers;  // 10^t in lane t - 8, t = 8 or 9
  __m256i byte_index;   // 0 to 15 in each half
};

RECDUMP_TARGET_AVX2 inline KernelConstantsT kernel_constants() {
  KernelConstantsT c;
  make_lane_constants(c);
  c.seven = lanes32(7);
  c.low_powers = opaque(_mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000));
  c.high_powers = opaque(_mm256_setr_epi32(100000000, 1000000000, 0, 0, 0, 0, 0, 0));
  c.byte_index = opaque(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6,
                                         7, 8, 9, 10, 11, 12, 13, 14, 15));
  return c;
}

// Significant digits of each magnitude, 0 for 0: t from the guess, and
// 10^t from two permutes, as one holds eight lanes.
RECDUMP_TARGET_AVX2 inline __m256i count_digit_lanes(__m256i magnitude, const KernelConstantsT& c) {
  const DigitGuessT g = guess_digit_lanes(magnitude, c);
  // The permutes' lane indexes: t <= 9 in every 32-bit lane.
  assert(_mm256_movemask_epi8(_mm256_cmpgt_epi32(g.t, _mm256_set1_epi32(kSlotDigits - 1))) == 0);
  const __m256i power = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(c.low_powers, g.t),
                                           _mm256_permutevar8x32_epi32(c.high_powers, g.t),
                                           _mm256_cmpgt_epi32(g.t, c.seven));
  // x >= 10^t, as x > 10^t - 1: a true compare is -1.
  return _mm256_sub_epi32(g.t, _mm256_cmpgt_epi32(g.clamped, _mm256_sub_epi32(power, _mm256_set1_epi32(1))));
}

RECDUMP_TARGET_AVX2 inline bool every_lane_wide(__m256i least_digits, const KernelConstantsT& c) {
  return _mm256_movemask_epi8(_mm256_cmpgt_epi32(least_digits, c.most_counted)) == -1;
}

// The two slots of one register, its low half lane j's and its high half
// lane j + 4's, each with a minus where its byte index equals `at`.
RECDUMP_TARGET_AVX2 inline void store_slots(char* p, __m256i slots, __m256i at, const KernelConstantsT& c) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm256_blendv_epi8(slots, c.minus, _mm256_cmpeq_epi8(at, c.byte_index)));
}

}  // namespace

RECDUMP_TARGET_AVX2 void convert_slots_avx2(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                                           uint32_t* starts) {
  const KernelConstantsT constants = kernel_constants();
  // Lane j's slot is the (j / 4)th half of the group's (j % 4)th register.
  convert_groups(values, least, n, slots, starts, _mm256_setr_epi32(16, 48, 80, 112, 32, 64, 96, 128), constants);
}

#endif
