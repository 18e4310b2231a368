// The arithmetic of the vector conversion kernels, written once for every
// width. Each kernel's file includes this header once, after it names its
// width and target:
//   RECDUMP_LANES_VECTOR   the register type, __m256i
//   RECDUMP_LANES(op)      the intrinsic op at that width, _mm256_##op
//   RECDUMP_LANES_SI(op)   one whose name ends in the width, _mm256_##op##_si256
//   RECDUMP_LANES_TARGET   the target attribute (target_attributes.h)
// So every function here is compiled for that kernel's level alone, in
// that file's own unnamed namespace. The kernel then gives, for its
// constants type, what its instructions do differently: count_digit_lanes,
// whether every lane asks for more digits than any value has
// (every_lane_wide), and the slots' store with their minus signs
// (store_slots); convert_group finds them by its constants' type.
//
// Against the two copies these lines replace, nothing is lost at either
// level: g++ 12 gives the same loop, only its constants set up in another
// order and kept on other stack slots; the whole dump of each integer
// shape (100 MiB files, 15 paired runs) takes from 0.99 to 1.014 times as
// long, inside the runs' noise, and callgrind counts 0.02% more
// instructions at AVX2, all in that set-up.
#pragma once

#include <immintrin.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "convert/convert.h"

#if !defined(RECDUMP_LANES_VECTOR) || !defined(RECDUMP_LANES) || !defined(RECDUMP_LANES_SI) || \
    !defined(RECDUMP_LANES_TARGET)
#error "a kernel names its width and target before it includes convert_lanes.h"
#endif

namespace {

using LanesT = RECDUMP_LANES_VECTOR;
constexpr size_t kLanes = sizeof(LanesT) / sizeof(int32_t);
static_assert(kConvertGroup % kLanes == 0, "whole groups of 32-bit lanes");
static_assert(kDigitSlotSize == 16 && kSlotDigits == 10, "a slot is 4 zeros, then 2, 4 and 4 digits");

// Hides a constant from the optimizer, so that it is made once per call
// and then kept in a register or read from the stack: g++ 12 would make
// it again from an immediate at every use, two or three instructions
// each, and turn the multiplies by it into shifts and adds. With the
// digit count of convert_avx2.cpp, that kernel alone took 25% less time
// (bench/format_bench's BM_ConvertSlots), and the ints shape 11% less
// (paired runs), when this came in.
RECDUMP_LANES_TARGET inline LanesT opaque(LanesT v) {
#if defined(__GNUC__)
  __asm__("" : "+v"(v));
#endif
  return v;
}

RECDUMP_LANES_TARGET inline LanesT lanes32(int32_t v) { return opaque(RECDUMP_LANES(set1_epi32)(v)); }
RECDUMP_LANES_TARGET inline LanesT lanes16(int16_t v) { return opaque(RECDUMP_LANES(set1_epi16)(v)); }
RECDUMP_LANES_TARGET inline LanesT lanes8(char v) { return opaque(RECDUMP_LANES(set1_epi8)(v)); }

// The constants both kernels use, made once per call; a kernel's own
// constants type adds its own.
struct LaneConstantsT {
  LanesT int32_max;
  LanesT most_counted;
  LanesT exponent_bias;
  LanesT log10_of_2;  // 1233, 2^12 log10(2) rounded down
  LanesT slot_size;
  LanesT over_ten_to_the_eight;  // ceil(2^57 / 10^8), read by mul_epu32 from the even 32-bit lanes
  LanesT over_ten_to_the_four;   // ceil(2^45 / 10^4), likewise
  LanesT ten_thousand;
  LanesT over_hundred;  // x / 100 = x * 5243 >> 19 below 43699, in 16-bit lanes
  LanesT hundred;
  LanesT over_ten;  // x / 10 = x * 6554 >> 16 below 100
  LanesT digit_split;
  LanesT zeros;
  LanesT minus;
  LanesT sign_of_lane[4];  // shuffles that take the first byte of lane j of each 128-bit part
};

RECDUMP_LANES_TARGET inline void make_lane_constants(LaneConstantsT& c) {
  c.int32_max = lanes32(INT32_MAX);
  c.most_counted = lanes32(kSlotDigits - 1);
  c.exponent_bias = lanes16(126);
  c.log10_of_2 = lanes16(1233);
  c.slot_size = lanes32(static_cast<int32_t>(kDigitSlotSize));
  c.over_ten_to_the_eight = lanes32(1441151881);
  c.over_ten_to_the_four = lanes32(static_cast<int32_t>(3518437209u));
  c.ten_thousand = lanes32(10000);
  c.over_hundred = lanes16(5243);
  c.hundred = lanes16(100);
  c.over_ten = lanes16(6554);
  c.digit_split = lanes16(static_cast<int16_t>(1 - (10 << 8)));
  c.zeros = lanes8('0');
  c.minus = lanes8('-');
  for (int j = 0; j < 4; ++j) c.sign_of_lane[j] = lanes8(static_cast<char>(4 * j));
}

// q = x / d for every 32-bit lane x below 2^32, with m = ceil(2^s / d)
// exact there: mul_epu32 multiplies the even lanes into 64 bits, so the
// odd lanes are moved down for a second multiply.
template <int kShift>
RECDUMP_LANES_TARGET inline LanesT divide_lanes(LanesT x, LanesT m) {
  static_assert(kShift >= 32 && kShift < 64, "the quotient must come from the high word");
  const LanesT even = RECDUMP_LANES(srli_epi64)(RECDUMP_LANES(mul_epu32)(x, m), kShift);
  const LanesT odd = RECDUMP_LANES(srli_epi64)(RECDUMP_LANES(mul_epu32)(RECDUMP_LANES(srli_epi64)(x, 32), m), kShift);
  return RECDUMP_LANES_SI(or)(even, RECDUMP_LANES(slli_epi64)(odd, 32));
}

// Each 16-bit lane y < 100 of `halves` as its two digits in ASCII, the
// first in the lower byte: y = 10 t + u into the bytes (t, u), t by a
// multiply with a reciprocal exact there.
RECDUMP_LANES_TARGET inline LanesT two_digit_bytes(LanesT halves, const LaneConstantsT& c) {
  const LanesT t = RECDUMP_LANES(mulhi_epu16)(halves, c.over_ten);
  // (y << 8) + t (1 - 10 << 8) = t | (y - 10 t) << 8 in every 16-bit lane.
  const LanesT digits =
      RECDUMP_LANES(add_epi16)(RECDUMP_LANES(slli_epi16)(halves, 8), RECDUMP_LANES(mullo_epi16)(t, c.digit_split));
  return RECDUMP_LANES(add_epi8)(digits, c.zeros);
}

// The four digits of each of two numbers below 10^4 in every 32-bit lane,
// `firsts` and `seconds`, as ASCII, the first digit in the lowest byte.
// Both numbers share each step in the two 16-bit halves of the lane: x =
// 100 q + r, q by a multiply with a reciprocal exact there, then q and r
// into their two digits each. The unpacks put them side by side: lanes j
// and j + 1 of each 128-bit part as (first j, second j, first j + 1,
// second j + 1), from the lower lanes of each part in the first register,
// the upper in the second. 18 instructions where a number at a time took
// 24: -4.5% on the ints shape at AVX2, -3% at AVX-512, -2% and -1.5% on
// outliers (paired runs).
struct DigitWordsT {
  LanesT lower;
  LanesT upper;
};

RECDUMP_LANES_TARGET inline DigitWordsT four_digit_words(LanesT firsts, LanesT seconds, const LaneConstantsT& c) {
  const LanesT x = RECDUMP_LANES_SI(or)(firsts, RECDUMP_LANES(slli_epi32)(seconds, 16));
  const LanesT q = RECDUMP_LANES(srli_epi16)(RECDUMP_LANES(mulhi_epu16)(x, c.over_hundred), 3);
  const LanesT r = RECDUMP_LANES(sub_epi16)(x, RECDUMP_LANES(mullo_epi16)(q, c.hundred));
  const LanesT q_digits = two_digit_bytes(q, c);
  const LanesT r_digits = two_digit_bytes(r, c);
  return DigitWordsT{RECDUMP_LANES(unpacklo_epi16)(q_digits, r_digits), RECDUMP_LANES(unpackhi_epi16)(q_digits, r_digits)};
}

// The first step of the digit count, from the float conversion's
// exponent, which gives the highest bit b (b + 127, or 0 for 0): then
// t = floor((b + 1) log10 2) is the count or one less, and the count is
// t + (x >= 10^t), which the kernel decides by its own means. 12
// instructions at AVX2 where a compare per power of ten took 21. A
// conversion that rounds up to the next power of two counts the same, as
// no power of ten lies that close below one. INT32_MIN's magnitude, 2^31,
// is negative as a signed lane, hence the clamp; 2^31 - 1 has ten digits
// too.
struct DigitGuessT {
  LanesT clamped;  // the magnitude, at most INT32_MAX
  LanesT t;        // at most 9 in every 32-bit lane
};

RECDUMP_LANES_TARGET inline DigitGuessT guess_digit_lanes(LanesT magnitude, const LaneConstantsT& c) {
  const LanesT m = RECDUMP_LANES(min_epu32)(magnitude, c.int32_max);
  const LanesT exponent = RECDUMP_LANES(srli_epi32)(RECDUMP_LANES_SI(castps)(RECDUMP_LANES(cvtepi32_ps)(m)), 23);
  // In the low 16-bit half of each lane, which stays below 2^16.
  const LanesT bits = RECDUMP_LANES(subs_epu16)(exponent, c.exponent_bias);
  return DigitGuessT{m, RECDUMP_LANES(srli_epi16)(RECDUMP_LANES(mullo_epi16)(bits, c.log10_of_2), 12)};
}

// Each value's slot, "0000" then the digit words of high, middle and low:
// magnitude = 10^8 high + 10^4 middle + low, both quotients from the
// magnitude at once rather than one after the other, which shortens the
// chain of multiplies (the AVX2 kernel alone took 11% less time). After
// the unpacks, 128-bit part k of register j holds the slot of lane
// j + 4 k. A second form for groups whose magnitudes are all below 10^8,
// where high is 0 and its bytes are zeros, leaves out 17 of some 93
// operations of a group; chosen by a test per group, it took 0.99 times as
// long on the twin shape, whose every group takes it, and 1.00 to 1.03 on
// the other integer shapes (AVX2 and AVX-512, 11 paired runs): not kept.
struct SlotRegistersT {
  LanesT slots[4];
};

RECDUMP_LANES_TARGET inline SlotRegistersT slot_registers(LanesT magnitude, const LaneConstantsT& c) {
  const LanesT high = divide_lanes<57>(magnitude, c.over_ten_to_the_eight);
  const LanesT fours = divide_lanes<45>(magnitude, c.over_ten_to_the_four);
  const LanesT low = RECDUMP_LANES(sub_epi32)(magnitude, RECDUMP_LANES(mullo_epi32)(fours, c.ten_thousand));
  const LanesT middle = RECDUMP_LANES(sub_epi32)(fours, RECDUMP_LANES(mullo_epi32)(high, c.ten_thousand));
  // high < 43: "00" and its two digits, with no split by 100 (-4% on the
  // ints shape at AVX2, paired runs).
  const LanesT h = two_digit_bytes(RECDUMP_LANES(slli_epi32)(high, 16), c);
  const DigitWordsT ml = four_digit_words(middle, low, c);
  const LanesT zh_first = RECDUMP_LANES(unpacklo_epi32)(c.zeros, h);
  const LanesT zh_second = RECDUMP_LANES(unpackhi_epi32)(c.zeros, h);
  return SlotRegistersT{{RECDUMP_LANES(unpacklo_epi64)(zh_first, ml.lower), RECDUMP_LANES(unpackhi_epi64)(zh_first, ml.lower),
                         RECDUMP_LANES(unpacklo_epi64)(zh_second, ml.upper),
                         RECDUMP_LANES(unpackhi_epi64)(zh_second, ml.upper)}};
}

// The slots of one register's values: the values at `values`, their least
// digits at `least`; `slot_ends` holds the offset from `slots` of each
// lane's slot's end.
template <class ConstantsT>
RECDUMP_LANES_TARGET inline void convert_group(const unsigned char* values, const int32_t* least, LanesT slot_ends,
                                               char* slots, uint32_t* starts, const ConstantsT& c) {
  const LanesT loaded = RECDUMP_LANES_SI(loadu)(reinterpret_cast<const LanesT*>(values));
  // abs leaves INT32_MIN as 2^31, its magnitude as an unsigned lane.
  const LanesT magnitude = RECDUMP_LANES(abs_epi32)(loaded);
  const LanesT negative = RECDUMP_LANES(srai_epi32)(loaded, 31);  // -1 or 0
  const LanesT least_digits = RECDUMP_LANES_SI(loadu)(reinterpret_cast<const LanesT*>(least));
  // A value prints at least `least` digits, and no int32 has more than 10:
  // when every lane asks for 10 or more, the digit count changes nothing
  // and is not made (-8% on the ints shape at AVX2, paired runs).
  const LanesT digits = every_lane_wide(least_digits, c)
                            ? least_digits
                            : RECDUMP_LANES(max_epi32)(count_digit_lanes(magnitude, c), least_digits);
  const LanesT printed = RECDUMP_LANES(sub_epi32)(digits, negative);
  RECDUMP_LANES_SI(storeu)(reinterpret_cast<LanesT*>(starts), RECDUMP_LANES(sub_epi32)(slot_ends, printed));
  // Where each slot's minus sign goes, within its 16 bytes: its start, or
  // past the slot when the value is not negative.
  const LanesT sign_at = RECDUMP_LANES(sub_epi32)(RECDUMP_LANES_SI(andnot)(negative, c.slot_size),
                                                  RECDUMP_LANES(sub_epi32)(printed, c.slot_size));
  const SlotRegistersT registers = slot_registers(magnitude, c);
  for (size_t j = 0; j < 4; ++j) {
    // Lane j + 4 k's sign position in every byte of part k; the minus goes
    // where a byte's index within its part equals it.
    const LanesT at = RECDUMP_LANES(shuffle_epi8)(sign_at, c.sign_of_lane[j]);
    store_slots(slots + j * sizeof(LanesT), registers.slots[j], at, c);
  }
}

// Every group of n values, n a multiple of the lanes; `slot_ends` as in
// convert_group for the first.
template <class ConstantsT>
RECDUMP_LANES_TARGET inline void convert_groups(const unsigned char* values, const int32_t* least, size_t n,
                                                char* slots, uint32_t* starts, LanesT slot_ends,
                                                const ConstantsT& c) {
  assert(n % kLanes == 0);
  const LanesT group_size = lanes32(static_cast<int32_t>(kLanes * kDigitSlotSize));
  for (size_t i = 0; i < n; i += kLanes) {
    convert_group(values + 4 * i, least + i, slot_ends, slots + i * kDigitSlotSize, starts + i, c);
    slot_ends = RECDUMP_LANES(add_epi32)(slot_ends, group_size);
  }
}

}  // namespace
