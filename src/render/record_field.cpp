/*
 * Dispatches on the field's kind to the inline renderers, passing their end pointer straight back.
 */
#include "render/record_field.h"

#include "render/field_render.h"

char* put_field(char* p, const unsigned char* q, const FieldT& f) {
  switch (f.kind) {
    case FieldKindT::kInteger:
      return put_zero_filled(p, read_le32(q), f.least_digits);
    case FieldKindT::kPair:
      return put_pair(p, read_le32(q), read_le32(q + 4), f.least_digits, f.second_width);
    case FieldKindT::kText:
      return put_text(p, q, f.width);
    case FieldKindT::kBad:
      // A bad field reads nothing from q and prints nothing, so its end is p.
      break;
  }
  return p;
}
