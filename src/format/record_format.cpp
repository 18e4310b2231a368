/*
 * Turns raw descriptor slots into kinds, widths and byte counts, giving an unknown type a kind of
 * its own and no bytes.
 */
#include "format/record_format.h"

int32_t entry_width(const EntryT& entry) { return read_le32(entry.width); }

FieldKindT field_kind(unsigned char type) {
  switch (type) {
    case 'I':
      return FieldKindT::kInteger;
    case 'C':
      return FieldKindT::kText;
    case 'D':
      return FieldKindT::kPair;
    default:
      return FieldKindT::kBad;
  }
}

int64_t stored_size(const EntryT& entry) {
  switch (field_kind(entry.type)) {
    case FieldKindT::kInteger:
      return 4;
    case FieldKindT::kPair:
      return 8;
    case FieldKindT::kText: {
      const int64_t width = entry_width(entry);
      // Width 5 takes 6 bytes, and width 0 still takes 1.
      return width < 0 ? 0 : width + 1;  // 64-bit: INT32_MAX + 1 fits
    }
    case FieldKindT::kBad:
      break;
  }
  return 0;
}

// Slots after the first type 0 are ignored, while a bad nonzero type still counts.
int count_descriptors(const HeaderT& e) {
  int n = 0;
  while (n < kSlotCount && e.desc[n].type != 0) ++n;
  return n;
}
