#include "field_format.h"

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

char* write_number(char* p, const NumberLayoutT& l) {
  if (l.negative) *p++ = '-';
  std::memset(p, '0', static_cast<size_t>(l.zeros));
  p += l.zeros;
  p += l.digits;
  write_digits(p, l.magnitude, l.digits);
  std::memset(p, ' ', static_cast<size_t>(l.spaces));
  return p + l.spaces;
}
