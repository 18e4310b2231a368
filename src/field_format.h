// Number formatting with exactly the bytes of printf's %w.wd, %-wd and %d.
#pragma once

#include <cstdint>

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

// Writes l.digits digits of the magnitude so that they end at `end`.
void write_digits(char* end, uint32_t magnitude, int digits);

int count_digits(uint32_t magnitude);

// printf "%d".
inline NumberLayoutT plain_layout(int32_t value) { return zero_filled_layout(value, -1); }
