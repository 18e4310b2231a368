#include "field_format.h"

#include <cstring>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

// Integer division is slow, so digits are made two at a time.
constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint32_t kPowersOf10[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

int bit_length(uint32_t u) {  // u > 0
#if defined(_MSC_VER)
  unsigned long index = 0;
  _BitScanReverse(&index, u);
  return static_cast<int>(index) + 1;
#else
  return 32 - __builtin_clz(u);
#endif
}

uint32_t magnitude_of(int32_t value) {
  // Unsigned arithmetic keeps INT32_MIN safe.
  const uint32_t u = static_cast<uint32_t>(value);
  return value < 0 ? 0u - u : u;
}

}  // namespace

int count_digits(uint32_t magnitude) {
  // log10 from the bit length (1233 / 4096 ~ log10 2), then one compare
  // settles the power of ten it can land just above.
  // 0 is counted as 1, which has one digit too.
  const uint32_t u = magnitude | 1;
  const int guess = bit_length(u) * 1233 >> 12;
  return guess + 1 - (u < kPowersOf10[guess] ? 1 : 0);
}

NumberLayoutT zero_filled_layout(int32_t value, int32_t width) {
  NumberLayoutT l{magnitude_of(value), value < 0, count_digits(magnitude_of(value)), 0, 0};
  if (width >= 0) {
    if (value == 0 && width == 0) l.digits = 0;  // %.0d prints nothing for 0
    if (width > l.digits) l.zeros = int64_t{width} - l.digits;
  }
  return l;
}

NumberLayoutT left_aligned_layout(int32_t value, int32_t width) {
  NumberLayoutT l{magnitude_of(value), value < 0, count_digits(magnitude_of(value)), 0, 0};
  const int64_t used = int64_t{l.negative} + l.digits;
  if (width > used) l.spaces = width - used;
  return l;
}

void write_digits(char* end, uint32_t magnitude, int digits) {
  char* p = end;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + size_t{magnitude % 100} * 2, 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + size_t{magnitude} * 2, 2);
  } else if (digits > 0) {
    *--p = static_cast<char>('0' + magnitude);
  }
}

char* write_number(char* p, const NumberLayoutT& l) {
  if (l.negative) *p++ = '-';
  std::memset(p, '0', static_cast<size_t>(l.zeros));
  p += l.zeros;
  p += l.digits;
  write_digits(p, l.magnitude, l.digits);
  std::memset(p, ' ', static_cast<size_t>(l.spaces));
  return p + l.spaces;
}
