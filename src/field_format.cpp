/*
 * Works out a number's sign, digits and padding as counts first and writes them in a separate
 * step, so the length is known before any byte is stored.
 */
#include "field_format.h"

namespace {

// "%d": the sign and digits, no padding yet.
NumberLayoutT unpadded_layout(int32_t value) {
  const SignedT v = split_sign(value);
  return NumberLayoutT{v.magnitude, v.negative != 0, count_digits(v.magnitude), 0, 0};
}

}  // namespace

NumberLayoutT zero_filled_layout(int32_t value, int32_t width) {
  NumberLayoutT l = unpadded_layout(value);
  if (width >= 0) {
    if (value == 0 && width == 0) l.digits = 0;  // %.0d prints nothing for 0
    // The sign is not counted: -42 at width 5 gets 3 zeros and prints as -00042.
    if (width > l.digits) l.zeros = int64_t{width} - l.digits;
  }
  return l;
}

NumberLayoutT left_aligned_layout(int32_t value, int32_t width) {
  NumberLayoutT l = unpadded_layout(value);
  const int64_t used = int64_t{l.negative} + l.digits;
  // Here the sign takes room, so -42 at width 5 gets 2 spaces.
  if (width > used) l.spaces = width - used;
  return l;
}

char* write_number(char* p, const NumberLayoutT& l) {
  if (l.negative) *p++ = '-';
  std::memset(p, '0', static_cast<size_t>(l.zeros));
  p += l.zeros;
  // write_digits fills backwards from the end it is given.
  p += l.digits;
  write_digits(p, l.magnitude, l.digits);
  std::memset(p, ' ', static_cast<size_t>(l.spaces));
  return p + l.spaces;
}
