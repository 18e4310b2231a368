/*
 * Builds each slot on the stack from a value's sign and magnitude, then copies it out;
 * convert_slots instead hands the whole batch to the kernel in its level's row.
 */
#include "convert/convert.h"

#include <cassert>
#include <cstring>

#include "render/digits.h"
#include "convert/level_table.h"
#include "format/record_format.h"

void convert_slots_portable(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                            uint32_t* starts) {
  assert(n % kConvertGroup == 0);
  for (size_t i = 0; i < n; ++i) {
    assert(least[i] >= 0 && least[i] <= kMostSlotDigits);
    const SignedT v = split_sign(read_le32(values + 4 * i));
    // put_ten_digits_scaled stores 16 bytes from its start: room for that.
    char slot[kDigitSlotSize - kSlotDigits + 16];
    std::memset(slot, '0', kDigitSlotSize - kSlotDigits);
    put_ten_digits_scaled(slot + kDigitSlotSize - kSlotDigits, v.magnitude, kSlotDigits);
    const int32_t digits = count_significant_digits(v.magnitude);
    // For -42 with least 5, two significant digits become five, plus the sign: 6 bytes, so start
    // is 10 and the slot ends in "-00042".
    const int32_t printed = (digits > least[i] ? digits : least[i]) + static_cast<int32_t>(v.negative);
    const size_t start = kDigitSlotSize - static_cast<size_t>(printed);
    // This replaces a fill zero, never a significant digit, as printed counts one byte beyond
    // them.
    if (v.negative) slot[start] = '-';
    std::memcpy(slots + i * kDigitSlotSize, slot, kDigitSlotSize);
    starts[i] = static_cast<uint32_t>(i * kDigitSlotSize + start);
  }
}

void convert_slots(ConvertLevelT level, const unsigned char* values, const int32_t* least, size_t n, char* slots,
                   uint32_t* starts) {
  level_row(level).kernel(values, least, n, slots, starts);
}
