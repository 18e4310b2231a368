// The AVX-512 conversion kernel: sixteen values at a time in the 32-bit
// lanes of 512-bit registers, the AVX2 kernel's steps (convert_avx2.cpp)
// with twice the lanes, and mask registers for the digit count and the
// sign. It needs AVX-512 F and BW (16-bit and byte lanes). Compiled for
// AVX-512 by the target attribute (target_attributes.h); convert_slots calls
// it only when cpu_level.cpp has found both on the CPU and the ZMM state
// saved by the OS.
//
// Alone, it converts a value in half the AVX2 kernel's time: 0.65 ns
// against 1.24 (bench/format_bench's BM_ConvertSlots, one core of a
// shared AMD EPYC, the best of three runs). The whole dump at AVX2 takes
// this much longer than at AVX-512 (paired runs, 100 MiB files): ints
// 1.25 times, pairs 1.34, narrow 1.20, outliers 1.19, mixed 1.17.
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

#include "target_attributes.h"

namespace {

constexpr size_t kLanes = 16;
static_assert(kConvertGroup % kLanes == 0, "whole groups of sixteen 32-bit lanes");

// Hides a constant from the optimizer, as in convert_avx2.cpp: made once
// per call, then kept in a register or read from the stack.
RECDUMP_TARGET_AVX512 inline __m512i opaque(__m512i v) {
#if defined(__GNUC__)
  __asm__("" : "+v"(v));
#endif
  return v;
}

RECDUMP_TARGET_AVX512 inline __m512i lanes32(int32_t v) { return opaque(_mm512_set1_epi32(v)); }
RECDUMP_TARGET_AVX512 inline __m512i lanes16(int16_t v) { return opaque(_mm512_set1_epi16(v)); }

// Every constant of the kernel, made once per call.
struct KernelConstantsT {
  __m512i int32_max;
  __m512i most_counted;
  __m512i exponent_bias;
  __m512i log10_of_2;
  __m512i powers_less_one;  // 10^t - 1 in lane t, for t <= 9
  __m512i one;
  __m512i slot_size;
  __m512i over_ten_to_the_eight;
  __m512i over_ten_to_the_four;
  __m512i ten_thousand;
  __m512i over_hundred;
  __m512i hundred;
  __m512i over_ten;
  __m512i digit_split;
  __m512i zeros;
  __m512i minus;
  __m512i byte_index;
  __m512i sign_of_lane[4];
};

// The constants of convert_avx2.cpp, in 512-bit registers.
RECDUMP_TARGET_AVX512 inline KernelConstantsT kernel_constants() {
  KernelConstantsT c;
  c.int32_max = lanes32(INT32_MAX);
  c.most_counted = lanes32(kSlotDigits - 1);
  c.exponent_bias = lanes16(126);
  c.log10_of_2 = lanes16(1233);
  c.powers_less_one = opaque(_mm512_setr_epi32(0, 9, 99, 999, 9999, 99999, 999999, 9999999, 99999999, 999999999, 0,
                                               0, 0, 0, 0, 0));
  c.one = lanes32(1);
  c.slot_size = lanes32(static_cast<int32_t>(kDigitSlotSize));
  c.over_ten_to_the_eight = opaque(_mm512_set1_epi64(1441151881));  // ceil(2^57 / 10^8)
  c.over_ten_to_the_four = opaque(_mm512_set1_epi64(3518437209u));  // ceil(2^45 / 10^4)
  c.ten_thousand = lanes32(10000);
  c.over_hundred = lanes16(5243);
  c.hundred = lanes16(100);
  c.over_ten = lanes16(6554);
  c.digit_split = lanes16(static_cast<int16_t>(1 - (10 << 8)));
  c.zeros = opaque(_mm512_set1_epi8('0'));
  c.minus = opaque(_mm512_set1_epi8('-'));
  c.byte_index = opaque(_mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  for (int j = 0; j < 4; ++j) c.sign_of_lane[j] = opaque(_mm512_set1_epi8(static_cast<char>(4 * j)));
  return c;
}

template <int kShift>
RECDUMP_TARGET_AVX512 inline __m512i divide_lanes(__m512i x, __m512i m) {
  static_assert(kShift >= 32 && kShift < 64, "the quotient must come from the high word");
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(x, m), kShift);
  const __m512i odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(x, 32), m), kShift);
  return _mm512_or_si512(even, _mm512_slli_epi64(odd, 32));
}

RECDUMP_TARGET_AVX512 inline __m512i two_digit_bytes(__m512i halves, const KernelConstantsT& c) {
  const __m512i t = _mm512_mulhi_epu16(halves, c.over_ten);
  const __m512i digits = _mm512_add_epi16(_mm512_slli_epi16(halves, 8), _mm512_mullo_epi16(t, c.digit_split));
  return _mm512_add_epi8(digits, c.zeros);
}

// As in convert_avx2.cpp: two numbers below 10^4 in every 32-bit lane,
// in the two 16-bit halves, in 18 instructions where one at a time took
// 24 (-3% on the ints shape, -1.5% on outliers, paired runs).
struct DigitWordsT {
  __m512i lower;
  __m512i upper;
};

RECDUMP_TARGET_AVX512 inline DigitWordsT four_digit_words(__m512i firsts, __m512i seconds, const KernelConstantsT& c) {
  const __m512i x = _mm512_or_si512(firsts, _mm512_slli_epi32(seconds, 16));
  const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(x, c.over_hundred), 3);
  const __m512i r = _mm512_sub_epi16(x, _mm512_mullo_epi16(q, c.hundred));
  const __m512i q_digits = two_digit_bytes(q, c);
  const __m512i r_digits = two_digit_bytes(r, c);
  return DigitWordsT{_mm512_unpacklo_epi16(q_digits, r_digits), _mm512_unpackhi_epi16(q_digits, r_digits)};
}

// As in convert_avx2.cpp, from the float conversion's exponent; one
// permute holds all ten powers of ten here.
RECDUMP_TARGET_AVX512 inline __m512i count_digit_lanes(__m512i magnitude, const KernelConstantsT& c) {
  const __m512i m = _mm512_min_epu32(magnitude, c.int32_max);
  const __m512i exponent = _mm512_srli_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(m)), 23);
  const __m512i bits = _mm512_subs_epu16(exponent, c.exponent_bias);
  const __m512i t = _mm512_srli_epi16(_mm512_mullo_epi16(bits, c.log10_of_2), 12);
  // The permute's lane indexes: t <= 9 in every 32-bit lane.
  assert(_mm512_cmpgt_epi32_mask(t, _mm512_set1_epi32(kSlotDigits - 1)) == 0);
  const __mmask16 reaches = _mm512_cmpgt_epi32_mask(m, _mm512_permutexvar_epi32(t, c.powers_less_one));
  return _mm512_mask_add_epi32(t, reaches, t, c.one);
}

RECDUMP_TARGET_AVX512 inline void convert_group(const unsigned char* values, const int32_t* least, __m512i slot_ends,
                                                char* slots, uint32_t* starts, const KernelConstantsT& c) {
  const __m512i loaded = _mm512_loadu_si512(values);
  const __m512i magnitude = _mm512_abs_epi32(loaded);
  const __m512i negative = _mm512_srai_epi32(loaded, 31);  // -1 or 0
  const __m512i least_digits = _mm512_loadu_si512(least);
  const __mmask16 wide = _mm512_cmpgt_epi32_mask(least_digits, c.most_counted);
  const __m512i digits =
      wide == 0xFFFF ? least_digits : _mm512_max_epi32(count_digit_lanes(magnitude, c), least_digits);
  const __m512i printed = _mm512_sub_epi32(digits, negative);
  _mm512_storeu_si512(starts, _mm512_sub_epi32(slot_ends, printed));
  const __m512i sign_at =
      _mm512_sub_epi32(_mm512_andnot_si512(negative, c.slot_size), _mm512_sub_epi32(printed, c.slot_size));
  const __m512i high = divide_lanes<57>(magnitude, c.over_ten_to_the_eight);
  const __m512i fours = divide_lanes<45>(magnitude, c.over_ten_to_the_four);
  const __m512i low = _mm512_sub_epi32(magnitude, _mm512_mullo_epi32(fours, c.ten_thousand));
  const __m512i middle = _mm512_sub_epi32(fours, _mm512_mullo_epi32(high, c.ten_thousand));
  const __m512i h = two_digit_bytes(_mm512_slli_epi32(high, 16), c);
  const DigitWordsT ml = four_digit_words(middle, low, c);
  // After the unpacks, quarter k of register j holds the slot of lane
  // j + 4 k, where slot_ends expects it.
  const __m512i zh_first = _mm512_unpacklo_epi32(c.zeros, h);
  const __m512i zh_second = _mm512_unpackhi_epi32(c.zeros, h);
  const __m512i slot_quads[4] = {
      _mm512_unpacklo_epi64(zh_first, ml.lower), _mm512_unpackhi_epi64(zh_first, ml.lower),
      _mm512_unpacklo_epi64(zh_second, ml.upper), _mm512_unpackhi_epi64(zh_second, ml.upper)};
  for (int j = 0; j < 4; ++j) {
    const __m512i at = _mm512_shuffle_epi8(sign_at, c.sign_of_lane[j]);
    _mm512_storeu_si512(slots + 4 * kDigitSlotSize * static_cast<size_t>(j),
                        _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(at, c.byte_index), slot_quads[j], c.minus));
  }
}

}  // namespace

RECDUMP_TARGET_AVX512 void convert_slots_avx512(const unsigned char* values, const int32_t* least, size_t n,
                                               char* slots, uint32_t* starts) {
  assert(n % kLanes == 0);
  static_assert(kDigitSlotSize == 16 && kSlotDigits == 10, "a slot is 4 zeros, then 2, 4 and 4 digits");
  // Lane L's slot is quarter L / 4 of the group's register L % 4.
  __m512i slot_ends = _mm512_setr_epi32(16, 80, 144, 208, 32, 96, 160, 224, 48, 112, 176, 240, 64, 128, 192, 256);
  const KernelConstantsT constants = kernel_constants();
  const __m512i group_size = lanes32(static_cast<int32_t>(kLanes * kDigitSlotSize));
  for (size_t i = 0; i < n; i += kLanes) {
    convert_group(values + 4 * i, least + i, slot_ends, slots + i * kDigitSlotSize, starts + i, constants);
    slot_ends = _mm512_add_epi32(slot_ends, group_size);
  }
}

#endif
