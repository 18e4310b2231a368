// Field formatting with exactly the bytes of printf's %w.wd, %-wd, %d and
// %-w.ws. The helpers used per field are inline: a record line is built
// from a few of them, and a call per field would cost as much as the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// A number as printed: [sign][zeros][digits][spaces]. Working out the
// padding apart from the digits lets a huge width be streamed.
struct NumberLayoutT {
  uint32_t magnitude;
  bool negative;
  int digits;      // 0 when a zero precision hides the value 0
  int64_t zeros;   // leading zeros up to the precision
  int64_t spaces;  // trailing spaces up to a left-aligned width
};

// Longest text of an int32 without padding: a sign and ten digits.
constexpr int kMaxPlainNumberLength = 11;

// Widths up to this are formatted with fixed-size stores instead of
// counted fills; see put_*_small.
constexpr int32_t kSmallWidth = 16;

// The put_*_small helpers store whole words, up to 27 bytes from where a
// field starts whatever it prints. Room for the longest line plus this
// covers them.
constexpr size_t kFormatSlack = 32;

// Integer division is slow, so digits are made two at a time.
inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

// No branch: values in real files come in every length, which would
// defeat prediction. 0 is counted as 1, which has one digit too.
inline int count_digits(uint32_t magnitude) {
  const uint32_t u = magnitude | 1;
#if defined(_MSC_VER)
  unsigned long top = 0;
  _BitScanReverse(&top, u);
#else
  const int top = __builtin_clz(u) ^ 31;  // 31 - clz, in the form compilers make one instruction of
#endif
  return static_cast<int>((u + kDigitCountTable.add[top]) >> 32);
}

// Writes `digits` digits of the magnitude so that they end at `end`.
inline void write_digits(char* end, uint32_t magnitude, int digits) {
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

// printf "%w.wd": at least w digits, zero-filled. A negative w means no
// width at all, as "%d".
NumberLayoutT zero_filled_layout(int32_t value, int32_t width);

// printf "%-wd": left-aligned and space-filled to w characters; a w of 0
// or below means no width.
NumberLayoutT left_aligned_layout(int32_t value, int32_t width);

inline int64_t layout_length(const NumberLayoutT& l) {
  return int64_t{l.negative} + l.zeros + l.digits + l.spaces;
}

// Writes the layout at p, which has room for layout_length() bytes, and
// returns the end.
char* write_number(char* p, const NumberLayoutT& l);

// printf "%d".
inline NumberLayoutT plain_layout(int32_t value) { return zero_filled_layout(value, -1); }

// Raw little-endian words. memcpy is one load or store with every
// compiler, where bytes spelled out one by one are not always merged.
inline uint64_t from_little_endian(uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(v);
#else
  return v;
#endif
}

inline uint64_t load_le32(const unsigned char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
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

// The small-width helpers below store whole words of padding and digits,
// with no branch on the value: values in real files come in every length
// and sign, so that branches on them are mispredicted often, and on the
// dump's hot path each costs more than the digits. Each returns the end of
// what it printed; see kFormatSlack for the room it needs.

// Eight digits of n < 10^8, the first in the lowest byte, all worked out
// at once in the lanes of one word: two halves of four digits in 32-bit
// lanes, then pairs in 16-bit lanes, then digits in bytes. Each step splits
// every lane x into q = x / d, by a multiply with a fixed-point reciprocal
// exact for the lane's range, and x - d * q, moved up half a lane; the
// two together are (x << half) + q * (1 - d << half), one multiply more.
inline uint64_t eight_digits(uint32_t n) {
  const uint64_t q4 = n / 10000;
  const uint64_t fours = (uint64_t{n} << 32) + q4 * (1 - (uint64_t{10000} << 32));
  const uint64_t q2 = (fours * 10486 >> 20) & 0x0000007F0000007Fu;  // x / 100 for x < 10^4
  const uint64_t pairs = (fours << 16) + q2 * (1 - (uint64_t{100} << 16));
  const uint64_t q1 = (pairs * 103 >> 10) & 0x000F000F000F000Fu;  // x / 10 for x < 100
  const uint64_t digits = (pairs << 8) + q1 * (1 - (uint64_t{10} << 8));
  return digits + 0x3030303030303030u;
}

// "%016d" of a magnitude, as two words: six zeros and the first two of its
// ten digits, then the other eight.
struct SixteenDigitsT {
  uint64_t head;
  uint64_t tail;
};

inline SixteenDigitsT sixteen_digits(uint32_t magnitude) {
  const char* top = kDigitPairs + size_t{magnitude / 100000000} * 2;  // 0 to 42
  const uint64_t top_digits = uint64_t{static_cast<unsigned char>(top[0])} | uint64_t{static_cast<unsigned char>(top[1])} << 8;
  return SixteenDigitsT{0x0000303030303030u | top_digits << 48, eight_digits(magnitude % 100000000)};
}

// Stores the last n (0 <= n <= 16) characters of d at p, and garbage up to
// p + 16. Two overlapping stores: the head's part first, then the tail,
// which covers the head's store wholly when n <= 8; so the head's shift
// matters only for n > 8, and the tail's only for n > 0. Cutting the
// counts to 63 keeps the others defined.
inline void store_last(char* p, const SixteenDigitsT& d, int n) {
  store_le64(p, d.head >> (8 * (16 - n) & 63));
  const int from_tail = n < 8 ? n : 8;
  store_le64(p + n - from_tail, d.tail >> (8 * (8 - from_tail) & 63));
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

// printf "%w.wd" for 1 <= w <= kSmallWidth; a negative w means "%d". (A
// w of 0 is left to write_number: "%0.0d" prints nothing for 0.)
inline char* put_zero_filled_small(char* p, int32_t value, int32_t width) {
  const SignedT v = split_sign(value);
  *p = '-';
  p += v.negative;
  const int digits = count_digits(v.magnitude);
  const int length = width > digits ? width : digits;
  store_last(p, sixteen_digits(v.magnitude), length);
  return p + length;
}

// printf "%-wd" for w <= kSmallWidth; a w of 0 or below means "%d".
inline char* put_left_aligned_small(char* p, int32_t value, int32_t width) {
  const SignedT v = split_sign(value);
  char* const start = p;
  *p = '-';
  p += v.negative;
  const int digits = count_digits(v.magnitude);
  store_last(p, sixteen_digits(v.magnitude), digits);
  p += digits;
  std::memcpy(p, "                ", kSmallWidth);
  return p - start < width ? start + width : p;
}

// Bytes p[0, n), 1 <= n <= 8, as a little-endian number, with two
// overlapping loads instead of a loop; no byte outside them is read.
inline uint64_t load_le_up_to_8(const unsigned char* p, int n) {
  if (n >= 4) return load_le32(p) | load_le32(p + n - 4) << (8 * (n - 4));
  return uint64_t{p[0]} | uint64_t{p[n / 2]} << (8 * (n / 2)) | uint64_t{p[n - 1]} << (8 * (n - 1));
}

// Eight bytes of a text, little-endian, as printed: the bytes before the
// text's end stay, the others become spaces. `open` tells that the text
// has not ended in an earlier word, and is cleared where it ends.
inline uint64_t text_word(uint64_t bytes, bool& open) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  // The lowest bit set marks the first zero byte; bits above it may be
  // false, which does not matter.
  const uint64_t zeros = (bytes - kOnes) & ~bytes & kHighs;
  const uint64_t before_zero = ((zeros & (0 - zeros)) >> 7) - 1;  // all ones without a zero byte
  const uint64_t keep = open ? before_zero : 0;
  open = open && zeros == 0;
  return (bytes & keep) | (kSpaces & ~keep);
}

// printf "%-w.ws" for 1 <= w <= kSmallWidth over the text's stored bytes.
// No branch depends on where the text ends: text lengths are random.
inline char* put_text_small(char* p, const unsigned char* text, int32_t width) {
  bool open = true;
  if (width <= 8) {
    // Bytes past the width load as 0 and so end the text there.
    store_le64(p, text_word(load_le_up_to_8(text, width), open));
  } else {
    store_le64(p, text_word(load_le64(text), open));
    store_le64(p + 8, text_word(load_le_up_to_8(text + 8, width - 8), open));
  }
  return p + width;
}

// The bytes before the first zero byte among the first `width`.
inline size_t text_length(const unsigned char* text, size_t width) {
  const void* zero = std::memchr(text, 0, width);
  return zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - text) : width;
}

// printf "%-w.ws" for any w >= 0, for when the width is too large for
// put_text_small.
inline char* put_text(char* p, const unsigned char* text, size_t width) {
  const size_t length = text_length(text, width);
  std::memcpy(p, text, length);
  std::memset(p + length, ' ', width - length);
  return p + width;
}
