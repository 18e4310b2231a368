// Decimal digits of 32-bit magnitudes, and the word loads and stores that
// carry them. Everything is inline: a record line is built from a few of
// these per field, and a call per field would cost as much as the work.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// Words in memory order: byte 0 of a word is its lowest. memcpy is one load
// or store with every compiler; big-endian hosts swap.
inline uint64_t from_little_endian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(v);
#else
  return v;
#endif
}

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return from_little_endian(v);
}

inline void store_le64(char* p, uint64_t v) {
  v = from_little_endian(v);  // its own inverse
  std::memcpy(p, &v, sizeof v);
}

inline void store_le32(char* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, sizeof v);
}

struct SignedT {
  uint32_t magnitude;
  uint32_t negative;  // 1 or 0
};

inline SignedT split_sign(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const uint32_t negative = u >> 31;
  // Unsigned arithmetic keeps INT32_MIN safe.
  return SignedT{(u ^ (0u - negative)) + negative, negative};
}

// The digit count in one add and one lookup (Kendall Willets' trick, as
// {fmt} has it). All numbers with the same highest bit have one digit
// count, or two when a power of ten P lies among them. Entry b holds that
// count in its high word, and when there is such a P, also 2^32 - P, which
// carries one into the high word for numbers from P on.
struct DigitCountTableT {
  uint64_t add[32];
};

constexpr DigitCountTableT make_digit_count_table() {
  DigitCountTableT t{};
  for (int b = 0; b < 32; ++b) {
    const uint64_t lowest = uint64_t{1} << b;
    uint64_t next_power = 10;
    int digits = 1;
    while (next_power <= lowest) {
      next_power *= 10;
      ++digits;
    }
    t.add[b] = uint64_t(digits) << 32;
    if (next_power < lowest << 1) t.add[b] += (uint64_t{1} << 32) - next_power;
  }
  return t;
}

inline constexpr DigitCountTableT kDigitCountTable = make_digit_count_table();

// The same, but 0 has no digits: 0 and 1 share entry 0, which is 2^32 - 1
// here, so that only 1 carries into the count.
constexpr DigitCountTableT make_significant_digit_count_table() {
  DigitCountTableT t = make_digit_count_table();
  t.add[0] = (uint64_t{1} << 32) - 1;
  return t;
}

inline constexpr DigitCountTableT kSignificantDigitCountTable = make_significant_digit_count_table();

inline int highest_bit(uint32_t u) {
#if defined(_MSC_VER)
  unsigned long top = 0;
  _BitScanReverse(&top, u | 1);
  return static_cast<int>(top);
#else
  return __builtin_clz(u | 1) ^ 31;  // 31 - clz, in the form compilers make one instruction of
#endif
}

// No branch: values in real files come in every length, which would
// defeat prediction. 0 is counted as 1, which has one digit too.
inline int count_digits(uint32_t magnitude) {
  return static_cast<int>((magnitude + kDigitCountTable.add[highest_bit(magnitude)]) >> 32);
}

// The same, but 0 has no digits.
inline int count_significant_digits(uint32_t magnitude) {
  return static_cast<int>((magnitude + kSignificantDigitCountTable.add[highest_bit(magnitude)]) >> 32);
}

// Integer division is slow, so digits are made two at a time: entry x is
// the two digits of x as a little-endian word, so one load gives both in
// memory order on any host.
struct DigitPairTableT {
  uint16_t pair[100];
};

constexpr DigitPairTableT make_digit_pair_table() {
  DigitPairTableT t{};
  for (int x = 0; x < 100; ++x) t.pair[x] = static_cast<uint16_t>(('0' + x / 10) | ('0' + x % 10) << 8);
  return t;
}

inline constexpr DigitPairTableT kDigitPairs = make_digit_pair_table();

// Four digits of n < 10^4, the first in the lowest byte.
inline uint64_t four_digits(uint32_t n) {
  assert(n < 10000);
  const uint32_t high = n * 5243 >> 19;  // n / 100 for n < 43699
  return kDigitPairs.pair[high] | uint64_t{kDigitPairs.pair[n - high * 100]} << 16;
}

// Eight digits of n < 10^8, the first in the lowest byte, all worked out
// at once in the lanes of one word: two halves of four digits in 32-bit
// lanes, then pairs in 16-bit lanes, then digits in bytes. Each step splits
// every lane x into q = x / d, by a multiply with a fixed-point reciprocal
// exact for the lane's range, and x - d * q, moved up half a lane; the
// two together are (x << half) + q * (1 - d << half), one multiply more.
inline uint64_t eight_digits(uint32_t n) {
  assert(n < 100000000);
  const uint64_t q4 = n / 10000;
  const uint64_t fours = (uint64_t{n} << 32) + q4 * (1 - (uint64_t{10000} << 32));
  const uint64_t q2 = (fours * 10486 >> 20) & 0x0000007F0000007Fu;  // x / 100 for x < 10^4
  const uint64_t pairs = (fours << 16) + q2 * (1 - (uint64_t{100} << 16));
  const uint64_t q1 = (pairs * 103 >> 10) & 0x000F000F000F000Fu;  // x / 10 for x < 100
  const uint64_t digits = (pairs << 8) + q1 * (1 - (uint64_t{10} << 8));
  return digits + 0x3030303030303030u;
}

// Entry x is the three digits of x < 1000 as a little-endian word, so one
// load gives all three in memory order on any host.
struct DigitTripleTableT {
  uint32_t triple[1000];
};

constexpr DigitTripleTableT make_digit_triple_table() {
  DigitTripleTableT t{};
  for (int x = 0; x < 1000; ++x) {
    t.triple[x] = static_cast<uint32_t>(('0' + x / 100) | ('0' + x / 10 % 10) << 8 | ('0' + x % 10) << 16);
  }
  return t;
}

inline constexpr DigitTripleTableT kDigitTriples = make_digit_triple_table();

// Entry c is 10^(10 - c), for 0 <= c <= 10.
inline constexpr uint64_t kScaleToTenDigits[11] = {10000000000, 1000000000, 100000000, 10000000, 1000000, 100000,
                                                   10000,       1000,       100,       10,       1};

// n / 100000 for n < 10^10, as (n / 32) / 3125 by a reciprocal whose
// product stays within 64 bits, where compilers would use a 128-bit
// multiply. The reciprocal is a little too large, so the quotient can only
// come out too large, first at the largest n of a quotient; a test tries
// those.
inline uint32_t below_ten_to_the_ten_over_100000(uint64_t n) {
  assert(n < 10000000000);
  return static_cast<uint32_t>((n >> 5) * 703687442 >> 41);  // 703687442 = ceil(2^41 / 3125)
}

// Bytes put_ten_digits_scaled stores from p, whatever it prints.
constexpr size_t kTenDigitsStore = 16;

// Stores the `count` digits of the magnitude, zero-filled on the left, at
// p, for 0 <= count <= 10 and a magnitude that has at most `count` digits.
// Scaled by 10^(10 - count), the magnitude has its digits first among ten,
// so the ten are stored whole by fixed stores, with no shift by the count,
// which would cost more than the one multiply. No branch on the value:
// digit counts in real files are random. Stores zeros after the digits,
// up to p + kTenDigitsStore.
inline void put_ten_digits_scaled(char* p, uint32_t magnitude, uint32_t count) {
  assert(count <= 10 && magnitude < kScaleToTenDigits[10 - count]);  // below 10^count
  const uint64_t scaled = magnitude * kScaleToTenDigits[count];  // below 10^10
  const uint32_t high = below_ten_to_the_ten_over_100000(scaled);
  const auto low = static_cast<uint32_t>(scaled - uint64_t{high} * 100000);
  const uint32_t top = high / 1000;
  const uint32_t middle = low / 100;
  store_le64(p, kDigitPairs.pair[top] | uint64_t{kDigitTriples.triple[high - top * 1000]} << 16 |
                    uint64_t{kDigitTriples.triple[middle]} << 40);
  store_le64(p + 8, kDigitPairs.pair[low - middle * 100]);
}
