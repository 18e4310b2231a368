// The AVX2 conversion kernel: eight values at a time in the 32-bit lanes
// of 256-bit registers, compiled for AVX2 by the target attribute
// (vector_target.h). convert_slots calls it only when cpu_level.cpp has
// found AVX2 on the CPU and in the OS.
#include "convert.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cassert>

#include "vector_target.h"

namespace {

// q = x / d for every 32-bit lane x below 2^32, with m = ceil(2^s / d)
// exact there: mul_epu32 multiplies the even lanes into 64 bits, so the
// odd lanes are moved down for a second multiply.
template <int kShift>
RECDUMP_TARGET_AVX2 inline __m256i divide_lanes(__m256i x, __m256i m) {
  static_assert(kShift >= 32 && kShift < 64, "the quotient must come from the high word");
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, m), kShift);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), kShift);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// Each 16-bit lane y < 100 of `halves` as its two digits in ASCII, the
// first in the lower byte: y = 10 t + u into the bytes (t, u), t by a
// multiply with a reciprocal exact there (6554 / 2^16 below 100).
RECDUMP_TARGET_AVX2 inline __m256i two_digit_bytes(__m256i halves) {
  const __m256i t = _mm256_mulhi_epu16(halves, _mm256_set1_epi16(6554));
  // (y << 8) + t (1 - 10 << 8) = t | (y - 10 t) << 8 in every 16-bit lane.
  const __m256i digits = _mm256_add_epi16(_mm256_slli_epi16(halves, 8),
                                          _mm256_mullo_epi16(t, _mm256_set1_epi16(static_cast<int16_t>(1 - (10 << 8)))));
  return _mm256_add_epi8(digits, _mm256_set1_epi8('0'));
}

// The four digits of each 32-bit lane x < 10^4, as ASCII, the first in the
// lowest byte: x = 100 q + r into the 16-bit halves (q, r), q by a
// multiply with a reciprocal exact there (5243 / 2^19 below 43699), then
// each half into its two digits.
RECDUMP_TARGET_AVX2 inline __m256i four_digit_bytes(__m256i x) {
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi32(5243)), 3);
  const __m256i r = _mm256_sub_epi16(x, _mm256_mullo_epi16(q, _mm256_set1_epi32(100)));
  return two_digit_bytes(_mm256_or_si256(q, _mm256_slli_epi32(r, 16)));
}

// Significant digits of each magnitude: the powers of ten it reaches, by
// compares. INT32_MIN's magnitude, 2^31, is negative as a signed lane, so
// the compares see it as 2^31 - 1, which has ten digits too.
RECDUMP_TARGET_AVX2 inline __m256i count_digit_lanes(__m256i magnitude) {
  const __m256i m = _mm256_min_epu32(magnitude, _mm256_set1_epi32(INT32_MAX));
  constexpr int32_t kBelowPowers[kSlotDigits] = {0,      9,       99,       999,       9999,
                                                 99999, 999999, 9999999, 99999999, 999999999};  // 10^k - 1
  __m256i count = _mm256_setzero_si256();
  for (const int32_t below : kBelowPowers) {
    count = _mm256_sub_epi32(count, _mm256_cmpgt_epi32(m, _mm256_set1_epi32(below)));  // a true compare is -1
  }
  return count;
}

// The slots of eight values: the values at `values`, their least digits
// at `least`; `slot_ends` holds the offset from `slots` of each lane's
// slot's end.
RECDUMP_TARGET_AVX2 inline void convert_group(const unsigned char* values, const int32_t* least, __m256i slot_ends,
                                              char* slots, uint32_t* starts) {
  const __m256i zeros = _mm256_set1_epi8('0');
  const __m256i minus = _mm256_set1_epi8('-');
  const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                         8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i slot_size = _mm256_set1_epi32(static_cast<int32_t>(kDigitSlotSize));
  const __m256i loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
  // abs leaves INT32_MIN as 2^31, its magnitude as an unsigned lane.
  const __m256i magnitude = _mm256_abs_epi32(loaded);
  const __m256i negative = _mm256_srai_epi32(loaded, 31);  // -1 or 0
  const __m256i least_digits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(least));
  // A value prints at least `least` digits, and no int32 has more than 10:
  // when every lane asks for 10 or more, the digit count changes nothing
  // and is not made (-8% on the ints shape, paired runs).
  const bool wide = _mm256_movemask_epi8(_mm256_cmpgt_epi32(least_digits, _mm256_set1_epi32(kSlotDigits - 1))) == -1;
  const __m256i digits = wide ? least_digits : _mm256_max_epi32(count_digit_lanes(magnitude), least_digits);
  const __m256i printed = _mm256_sub_epi32(digits, negative);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts), _mm256_sub_epi32(slot_ends, printed));
  // Where each slot's minus sign goes, within its 16 bytes: its start, or
  // past the slot when the value is not negative.
  const __m256i sign_at =
      _mm256_sub_epi32(_mm256_andnot_si256(negative, slot_size), _mm256_sub_epi32(printed, slot_size));
  // magnitude = 10^8 high + 10^4 middle + low, both quotients from the
  // magnitude at once rather than one after the other, which shortens the
  // chain of multiplies: 1.49 ns a value against 1.67 (the kernel alone,
  // 4096 values of every length, one core).
  const __m256i high = divide_lanes<57>(magnitude, _mm256_set1_epi64x(1441151881));      // ceil(2^57 / 10^8)
  const __m256i fours = divide_lanes<45>(magnitude, _mm256_set1_epi64x(3518437209u));    // ceil(2^45 / 10^4)
  const __m256i ten_thousand = _mm256_set1_epi32(10000);
  const __m256i low = _mm256_sub_epi32(magnitude, _mm256_mullo_epi32(fours, ten_thousand));
  const __m256i middle = _mm256_sub_epi32(fours, _mm256_mullo_epi32(high, ten_thousand));
  // high < 43: "00" and its two digits, with no split by 100 (-4% on the
  // ints shape, paired runs).
  const __m256i h = two_digit_bytes(_mm256_slli_epi32(high, 16));
  const __m256i m = four_digit_bytes(middle);
  const __m256i l = four_digit_bytes(low);
  // Each slot: "0000", then the words of high, middle and low. After the
  // unpacks, the low half of register j holds the slot of lane j and the
  // high half that of lane j + 4, where slot_ends expects them.
  const __m256i zh_first = _mm256_unpacklo_epi32(zeros, h);
  const __m256i ml_first = _mm256_unpacklo_epi32(m, l);
  const __m256i zh_second = _mm256_unpackhi_epi32(zeros, h);
  const __m256i ml_second = _mm256_unpackhi_epi32(m, l);
  const __m256i slot_pairs[4] = {
      _mm256_unpacklo_epi64(zh_first, ml_first), _mm256_unpackhi_epi64(zh_first, ml_first),
      _mm256_unpacklo_epi64(zh_second, ml_second), _mm256_unpackhi_epi64(zh_second, ml_second)};
  auto* out = reinterpret_cast<__m256i*>(slots);
  for (int j = 0; j < 4; ++j) {
    // Lane j's sign position in every byte of the low half, lane j + 4's
    // in the high half; the minus goes where a byte's index equals it.
    const __m256i at = _mm256_shuffle_epi8(sign_at, _mm256_set1_epi8(static_cast<char>(4 * j)));
    _mm256_storeu_si256(out + j, _mm256_blendv_epi8(slot_pairs[j], minus, _mm256_cmpeq_epi8(at, bytes)));
  }
}

}  // namespace

RECDUMP_TARGET_AVX2 void convert_slots_avx2(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                                           uint32_t* starts) {
  constexpr size_t kLanes = 8;
  assert(n % kLanes == 0);
  static_assert(kConvertGroup % kLanes == 0, "whole groups of eight 32-bit lanes");
  static_assert(kDigitSlotSize == 16 && kSlotDigits == 10, "a slot is 4 zeros, then 2, 4 and 4 digits");
  // Lane j's slot is the (j / 4)th half of the group's (j % 4)th register.
  __m256i slot_ends = _mm256_setr_epi32(16, 48, 80, 112, 32, 64, 96, 128);
  const __m256i group_size = _mm256_set1_epi32(static_cast<int32_t>(kLanes * kDigitSlotSize));
  for (size_t i = 0; i < n; i += kLanes) {
    convert_group(values + 4 * i, least + i, slot_ends, slots + i * kDigitSlotSize, starts + i);
    slot_ends = _mm256_add_epi32(slot_ends, group_size);
  }
}

#endif
