// The AVX-512 conversion kernel: sixteen values at a time in the 32-bit
// lanes of 512-bit registers, the AVX2 kernel's steps (convert_avx2.cpp)
// with twice the lanes, and mask registers for the digit count and the
// sign. It needs AVX-512 F and BW (16-bit and byte lanes). Compiled for
// AVX-512 by the target attribute (vector_target.h); convert_slots calls
// it only when cpu_level.cpp has found both on the CPU and the ZMM state
// saved by the OS.
//
// Alone, it converts a value in 0.76 ns against the AVX2 kernel's 1.47
// (4096 values of every length, best of three, one core of an AMD EPYC).
// The whole dump at AVX2 takes this much longer than at AVX-512 (paired
// runs, 100 MiB files): ints 1.28 times, pairs 1.20, narrow 1.17,
// outliers 1.16, mixed 1.13, wide 1.02.
#include "convert.h"

#if defined(__x86_64__) || defined(_M_X64)

// g++ 12 warns that its own AVX-512 intrinsics use an uninitialized
// value (its bug 105593); nothing here is uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cassert>

#include "vector_target.h"

namespace {

constexpr size_t kLanes = 16;
static_assert(kConvertGroup % kLanes == 0, "whole groups of sixteen 32-bit lanes");

template <int kShift>
RECDUMP_TARGET_AVX512 inline __m512i divide_lanes(__m512i x, __m512i m) {
  static_assert(kShift >= 32 && kShift < 64, "the quotient must come from the high word");
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(x, m), kShift);
  const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(x, 32), m), kShift);
  return _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));
}

RECDUMP_TARGET_AVX512 inline __m512i two_digit_bytes(__m512i halves) {
  const __m512i t = _mm512_mulhi_epu16(halves, _mm512_set1_epi16(6554));
  const __m512i digits = _mm512_add_epi16(_mm512_slli_epi16(halves, 8),
                                          _mm512_mullo_epi16(t, _mm512_set1_epi16(static_cast<int16_t>(1 - (10 << 8)))));
  return _mm512_add_epi8(digits, _mm512_set1_epi8('0'));
}

RECDUMP_TARGET_AVX512 inline __m512i four_digit_bytes(__m512i x) {
  const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi32(5243)), 3);
  const __m512i r = _mm512_sub_epi16(x, _mm512_mullo_epi16(q, _mm512_set1_epi32(100)));
  return two_digit_bytes(_mm512_or_si512(q, _mm512_slli_epi32(r, 16)));
}

RECDUMP_TARGET_AVX512 inline __m512i count_digit_lanes(__m512i magnitude) {
  const __m512i m = _mm512_min_epu32(magnitude, _mm512_set1_epi32(INT32_MAX));
  constexpr int32_t kBelowPowers[kSlotDigits] = {0,      9,       99,       999,       9999,
                                                 99999, 999999, 9999999, 99999999, 999999999};  // 10^k - 1
  const __m512i one = _mm512_set1_epi32(1);
  __m512i count = _mm512_setzero_si512();
  for (const int32_t below : kBelowPowers) {
    count = _mm512_mask_add_epi32(count, _mm512_cmpgt_epi32_mask(m, _mm512_set1_epi32(below)), count, one);
  }
  return count;
}

RECDUMP_TARGET_AVX512 inline void convert_group(const unsigned char* values, const int32_t* least, __m512i slot_ends,
                                                char* slots, uint32_t* starts) {
  const __m512i loaded = _mm512_loadu_si512(values);
  const __m512i magnitude = _mm512_abs_epi32(loaded);
  const __m512i negative = _mm512_srai_epi32(loaded, 31);  // -1 or 0
  const __m512i least_digits = _mm512_loadu_si512(least);
  const __mmask16 wide = _mm512_cmpgt_epi32_mask(least_digits, _mm512_set1_epi32(kSlotDigits - 1));
  const __m512i digits =
      wide == 0xFFFF ? least_digits : _mm512_max_epi32(count_digit_lanes(magnitude), least_digits);
  const __m512i printed = _mm512_sub_epi32(digits, negative);
  _mm512_storeu_si512(starts, _mm512_sub_epi32(slot_ends, printed));
  const __m512i slot_size = _mm512_set1_epi32(static_cast<int32_t>(kDigitSlotSize));
  const __m512i sign_at =
      _mm512_sub_epi32(_mm512_andnot_si512(negative, slot_size), _mm512_sub_epi32(printed, slot_size));
  const __m512i high = divide_lanes<57>(magnitude, _mm512_set1_epi64(1441151881));    // ceil(2^57 / 10^8)
  const __m512i fours = divide_lanes<45>(magnitude, _mm512_set1_epi64(3518437209u));  // ceil(2^45 / 10^4)
  const __m512i ten_thousand = _mm512_set1_epi32(10000);
  const __m512i low = _mm512_sub_epi32(magnitude, _mm512_mullo_epi32(fours, ten_thousand));
  const __m512i middle = _mm512_sub_epi32(fours, _mm512_mullo_epi32(high, ten_thousand));
  const __m512i h = two_digit_bytes(_mm512_slli_epi32(high, 16));
  const __m512i m = four_digit_bytes(middle);
  const __m512i l = four_digit_bytes(low);
  // After the unpacks, quarter k of register j holds the slot of lane
  // j + 4 k, where slot_ends expects it.
  const __m512i zeros = _mm512_set1_epi8('0');
  const __m512i zh_first = _mm512_unpacklo_epi32(zeros, h);
  const __m512i ml_first = _mm512_unpacklo_epi32(m, l);
  const __m512i zh_second = _mm512_unpackhi_epi32(zeros, h);
  const __m512i ml_second = _mm512_unpackhi_epi32(m, l);
  const __m512i slot_quads[4] = {
      _mm512_unpacklo_epi64(zh_first, ml_first), _mm512_unpackhi_epi64(zh_first, ml_first),
      _mm512_unpacklo_epi64(zh_second, ml_second), _mm512_unpackhi_epi64(zh_second, ml_second)};
  const __m512i bytes = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m512i minus = _mm512_set1_epi8('-');
  for (int j = 0; j < 4; ++j) {
    const __m512i at = _mm512_shuffle_epi8(sign_at, _mm512_set1_epi8(static_cast<char>(4 * j)));
    _mm512_storeu_si512(slots + 4 * kDigitSlotSize * static_cast<size_t>(j),
                        _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(at, bytes), slot_quads[j], minus));
  }
}

}  // namespace

RECDUMP_TARGET_AVX512 void convert_slots_avx512(const unsigned char* values, const int32_t* least, size_t n,
                                               char* slots, uint32_t* starts) {
  assert(n % kLanes == 0);
  static_assert(kDigitSlotSize == 16 && kSlotDigits == 10, "a slot is 4 zeros, then 2, 4 and 4 digits");
  // Lane L's slot is quarter L / 4 of the group's register L % 4.
  __m512i slot_ends = _mm512_setr_epi32(16, 80, 144, 208, 32, 96, 160, 224, 48, 112, 176, 240, 64, 128, 192, 256);
  const __m512i group_size = _mm512_set1_epi32(static_cast<int32_t>(kLanes * kDigitSlotSize));
  for (size_t i = 0; i < n; i += kLanes) {
    convert_group(values + 4 * i, least + i, slot_ends, slots + i * kDigitSlotSize, starts + i);
    slot_ends = _mm512_add_epi32(slot_ends, group_size);
  }
}

#endif
