// The AVX2 conversion kernel: eight values at a time in the 32-bit lanes
// of 256-bit registers, compiled for AVX2 by the target attribute
// (target_attributes.h). convert_slots calls it only when cpu_level.cpp has
// found AVX2 on the CPU and in the OS.
#include "convert.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cassert>

#include "target_attributes.h"

namespace {

// Hides a constant from the optimizer, so that it is made once per call
// and then kept in a register or read from the stack: g++ 12 would make
// it again from an immediate at every use, two or three instructions
// each, and turn the multiplies by it into shifts and adds. With the
// digit count below, the kernel converts a value in 1.05 ns against 1.39
// (bench/format_bench's BM_ConvertSlots, one core of an AMD EPYC), and
// the ints shape takes 11% less time (paired runs).
RECDUMP_TARGET_AVX2 inline __m256i opaque(__m256i v) {
#if defined(__GNUC__)
  __asm__("" : "+x"(v));
#endif
  return v;
}

RECDUMP_TARGET_AVX2 inline __m256i lanes32(int32_t v) { return opaque(_mm256_set1_epi32(v)); }
RECDUMP_TARGET_AVX2 inline __m256i lanes16(int16_t v) { return opaque(_mm256_set1_epi16(v)); }

// Every constant of the kernel, made once per call.
struct KernelConstantsT {
  __m256i int32_max;
  __m256i most_counted;
  __m256i exponent_bias;
  __m256i log10_of_2;  // 1233, 2^12 log10(2) rounded down
  __m256i seven;
  __m256i low_powers;   // 10^t in lane t, t < 8
  __m256i high_powers;  // 10^t in lane t - 8, t = 8 or 9
  __m256i slot_size;
  __m256i over_ten_to_the_eight;  // ceil(2^57 / 10^8)
  __m256i over_ten_to_the_four;  // ceil(2^45 / 10^4)
  __m256i ten_thousand;
  __m256i over_hundred;  // x / 100 = x * 5243 >> 19 below 43699, in 16-bit lanes
  __m256i hundred;
  __m256i over_ten;  // x / 10 = x * 6554 >> 16 below 100
  __m256i digit_split;
  __m256i zeros;
  __m256i minus;
  __m256i byte_index;       // 0 to 15 in each half
  __m256i sign_of_lane[4];  // shuffles that take the first byte of lane j of each half
};

RECDUMP_TARGET_AVX2 inline KernelConstantsT kernel_constants() {
  KernelConstantsT c;
  c.int32_max = lanes32(INT32_MAX);
  c.most_counted = lanes32(kSlotDigits - 1);
  c.exponent_bias = lanes16(126);
  c.log10_of_2 = lanes16(1233);
  c.seven = lanes32(7);
  c.low_powers = opaque(_mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000));
  c.high_powers = opaque(_mm256_setr_epi32(100000000, 1000000000, 0, 0, 0, 0, 0, 0));
  c.slot_size = lanes32(static_cast<int32_t>(kDigitSlotSize));
  c.over_ten_to_the_eight = opaque(_mm256_set1_epi64x(1441151881));
  c.over_ten_to_the_four = opaque(_mm256_set1_epi64x(3518437209u));
  c.ten_thousand = lanes32(10000);
  c.over_hundred = lanes16(5243);
  c.hundred = lanes16(100);
  c.over_ten = lanes16(6554);
  c.digit_split = lanes16(static_cast<int16_t>(1 - (10 << 8)));
  c.zeros = opaque(_mm256_set1_epi8('0'));
  c.minus = opaque(_mm256_set1_epi8('-'));
  c.byte_index = opaque(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6,
                                         7, 8, 9, 10, 11, 12, 13, 14, 15));
  for (int j = 0; j < 4; ++j) c.sign_of_lane[j] = opaque(_mm256_set1_epi8(static_cast<char>(4 * j)));
  return c;
}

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
// multiply with a reciprocal exact there.
RECDUMP_TARGET_AVX2 inline __m256i two_digit_bytes(__m256i halves, const KernelConstantsT& c) {
  const __m256i t = _mm256_mulhi_epu16(halves, c.over_ten);
  // (y << 8) + t (1 - 10 << 8) = t | (y - 10 t) << 8 in every 16-bit lane.
  const __m256i digits = _mm256_add_epi16(_mm256_slli_epi16(halves, 8), _mm256_mullo_epi16(t, c.digit_split));
  return _mm256_add_epi8(digits, c.zeros);
}

// The four digits of each of two numbers below 10^4 in every 32-bit lane,
// `firsts` and `seconds`, as ASCII, the first digit in the lowest byte.
// Both numbers share each step in the two 16-bit halves of the lane: x =
// 100 q + r, q by a multiply with a reciprocal exact there, then q and r
// into their two digits each. The unpacks put them side by side: lanes j
// and j + 1 of each 128-bit half as (first j, second j, first j + 1,
// second j + 1), from the lower lanes of each half in the first register,
// the upper in the second. 18 instructions where a number at a time took
// 24: -4.5% on the ints shape, -2% on outliers and mixed (paired runs).
struct DigitWordsT {
  __m256i lower;
  __m256i upper;
};

RECDUMP_TARGET_AVX2 inline DigitWordsT four_digit_words(__m256i firsts, __m256i seconds, const KernelConstantsT& c) {
  const __m256i x = _mm256_or_si256(firsts, _mm256_slli_epi32(seconds, 16));
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(x, c.over_hundred), 3);
  const __m256i r = _mm256_sub_epi16(x, _mm256_mullo_epi16(q, c.hundred));
  const __m256i q_digits = two_digit_bytes(q, c);
  const __m256i r_digits = two_digit_bytes(r, c);
  return DigitWordsT{_mm256_unpacklo_epi16(q_digits, r_digits), _mm256_unpackhi_epi16(q_digits, r_digits)};
}

// Significant digits of each magnitude, 0 for 0. The float conversion
// gives the highest bit b (its exponent, b + 127, or 0 for 0); then
// t = floor((b + 1) log10 2) is the count or one less, and the count is
// t + (x >= 10^t). 12 instructions where a compare per power of ten took
// 21. A conversion that rounds up to the next power of two counts the
// same, as no power of ten lies that close below one. INT32_MIN's
// magnitude, 2^31, is negative as a signed lane; 2^31 - 1 has ten digits
// too.
RECDUMP_TARGET_AVX2 inline __m256i count_digit_lanes(__m256i magnitude, const KernelConstantsT& c) {
  const __m256i m = _mm256_min_epu32(magnitude, c.int32_max);
  const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(m)), 23);
  // In the low 16-bit half of each lane, which stays below 2^16.
  const __m256i bits = _mm256_subs_epu16(exponent, c.exponent_bias);
  const __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(bits, c.log10_of_2), 12);
  // The permutes' lane indexes: t <= 9 in every 32-bit lane.
  assert(_mm256_movemask_epi8(_mm256_cmpgt_epi32(t, _mm256_set1_epi32(kSlotDigits - 1))) == 0);
  const __m256i power = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(c.low_powers, t),
                                           _mm256_permutevar8x32_epi32(c.high_powers, t),
                                           _mm256_cmpgt_epi32(t, c.seven));
  // x >= 10^t, as x > 10^t - 1: a true compare is -1.
  return _mm256_sub_epi32(t, _mm256_cmpgt_epi32(m, _mm256_sub_epi32(power, _mm256_set1_epi32(1))));
}

// The slots of eight values: the values at `values`, their least digits
// at `least`; `slot_ends` holds the offset from `slots` of each lane's
// slot's end.
RECDUMP_TARGET_AVX2 inline void convert_group(const unsigned char* values, const int32_t* least, __m256i slot_ends,
                                              char* slots, uint32_t* starts, const KernelConstantsT& c) {
  const __m256i loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
  // abs leaves INT32_MIN as 2^31, its magnitude as an unsigned lane.
  const __m256i magnitude = _mm256_abs_epi32(loaded);
  const __m256i negative = _mm256_srai_epi32(loaded, 31);  // -1 or 0
  const __m256i least_digits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(least));
  // A value prints at least `least` digits, and no int32 has more than 10:
  // when every lane asks for 10 or more, the digit count changes nothing
  // and is not made (-8% on the ints shape, paired runs).
  const bool wide = _mm256_movemask_epi8(_mm256_cmpgt_epi32(least_digits, c.most_counted)) == -1;
  const __m256i digits = wide ? least_digits : _mm256_max_epi32(count_digit_lanes(magnitude, c), least_digits);
  const __m256i printed = _mm256_sub_epi32(digits, negative);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts), _mm256_sub_epi32(slot_ends, printed));
  // Where each slot's minus sign goes, within its 16 bytes: its start, or
  // past the slot when the value is not negative.
  const __m256i sign_at =
      _mm256_sub_epi32(_mm256_andnot_si256(negative, c.slot_size), _mm256_sub_epi32(printed, c.slot_size));
  // magnitude = 10^8 high + 10^4 middle + low, both quotients from the
  // magnitude at once rather than one after the other, which shortens the
  // chain of multiplies: 1.49 ns a value against 1.67 (the kernel alone,
  // 4096 values of every length, one core).
  const __m256i high = divide_lanes<57>(magnitude, c.over_ten_to_the_eight);
  const __m256i fours = divide_lanes<45>(magnitude, c.over_ten_to_the_four);
  const __m256i low = _mm256_sub_epi32(magnitude, _mm256_mullo_epi32(fours, c.ten_thousand));
  const __m256i middle = _mm256_sub_epi32(fours, _mm256_mullo_epi32(high, c.ten_thousand));
  // high < 43: "00" and its two digits, with no split by 100 (-4% on the
  // ints shape, paired runs).
  const __m256i h = two_digit_bytes(_mm256_slli_epi32(high, 16), c);
  const DigitWordsT ml = four_digit_words(middle, low, c);
  // Each slot: "0000", then the words of high, middle and low. After the
  // unpacks, the low half of register j holds the slot of lane j and the
  // high half that of lane j + 4, where slot_ends expects them.
  const __m256i zh_first = _mm256_unpacklo_epi32(c.zeros, h);
  const __m256i zh_second = _mm256_unpackhi_epi32(c.zeros, h);
  const __m256i slot_pairs[4] = {
      _mm256_unpacklo_epi64(zh_first, ml.lower), _mm256_unpackhi_epi64(zh_first, ml.lower),
      _mm256_unpacklo_epi64(zh_second, ml.upper), _mm256_unpackhi_epi64(zh_second, ml.upper)};
  auto* out = reinterpret_cast<__m256i*>(slots);
  for (int j = 0; j < 4; ++j) {
    // Lane j's sign position in every byte of the low half, lane j + 4's
    // in the high half; the minus goes where a byte's index equals it.
    const __m256i at = _mm256_shuffle_epi8(sign_at, c.sign_of_lane[j]);
    _mm256_storeu_si256(out + j, _mm256_blendv_epi8(slot_pairs[j], c.minus, _mm256_cmpeq_epi8(at, c.byte_index)));
  }
}

}  // namespace

RECDUMP_TARGET_AVX2 void convert_slots_avx2(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                                           uint32_t* starts) {
  constexpr size_t kLanes = 8;
  assert(n % kLanes == 0);
  static_assert(kConvertGroup % kLanes == 0, "whole groups of eight 32-bit lanes");
  static_assert(kDigitSlotSize == 16 && kSlotDigits == 10, "a slot is 4 zeros, then 2, 4 and 4 digits");
  const KernelConstantsT constants = kernel_constants();
  // Lane j's slot is the (j / 4)th half of the group's (j % 4)th register.
  __m256i slot_ends = _mm256_setr_epi32(16, 48, 80, 112, 32, 64, 96, 128);
  const __m256i group_size = lanes32(static_cast<int32_t>(kLanes * kDigitSlotSize));
  for (size_t i = 0; i < n; i += kLanes) {
    convert_group(values + 4 * i, least + i, slot_ends, slots + i * kDigitSlotSize, starts + i, constants);
    slot_ends = _mm256_add_epi32(slot_ends, group_size);
  }
}

#endif
