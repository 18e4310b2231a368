#include "record_line.h"

#include <cstring>

#include "field_render.h"

uint64_t line_room(const RecordPlanT& plan) { return plan.longest + kRenderSlack; }

void reset_modes(FieldModesT& modes) {
  std::memset(modes.fitting, 1, sizeof modes.fitting);
  std::memset(modes.small_second, 1, sizeof modes.small_second);
}

namespace {

// "%w.wd" by the shortcut while the field's values keep fitting.
inline char* put_zero_filled_while_fitting(char* p, int32_t value, const FieldT& f, bool& fitting) {
  if (fitting) {
    const SignedT v = split_sign(value);
    if (v.magnitude < f.fits_below) {
      *p = '-';
      return put_fitting(p + v.negative, v.magnitude, f.least_digits);
    }
    fitting = false;
  }
  return put_zero_filled(p, value, f.least_digits);
}

// "%-wd" by the shortcut while the field's values keep small.
inline char* put_left_aligned_while_small(char* p, int32_t value, int32_t width, bool& small) {
  if (small) {
    const SignedT v = split_sign(value);
    if (v.magnitude < kSmallBelow) return put_small_left_aligned(p, v, width);
    small = false;
  }
  return put_left_aligned(p, value, width);
}

// One line; inline into put_record_lines, so that a batch of lines makes
// one call.
inline char* put_line(char* p, const unsigned char* q, const RecordPlanT& plan, FieldModesT& modes) {
  int i = 0;
  while (i < plan.n) {
    const FieldT& f = plan.fields[i];
    switch (f.kind) {
      case FieldKindT::kInteger:
        // Four single digits at once while they come; a group that does
        // not fit sends its first field's values the plain way until the
        // next reset.
        if (kPrintsFourSingleDigits && f.single_digit_run >= 4 && modes.fitting[i]) {
          if (char* const end = put_four_single_digits(p, q)) {
            p = end;
            q += 16;
            i += 4;
            continue;
          }
          modes.fitting[i] = false;
        }
        p = put_zero_filled_while_fitting(p, read_le32(q), f, modes.fitting[i]);
        break;
      case FieldKindT::kPair:
        p = put_zero_filled_while_fitting(p, read_le32(q), f, modes.fitting[i]);
        *p++ = '.';
        p = put_left_aligned_while_small(p, read_le32(q + 4), f.second_width, modes.small_second[i]);
        break;
      case FieldKindT::kText:
        p = put_text_field(p, q, f);
        break;
      case FieldKindT::kBad:
        break;  // an empty field; its warning is given apart
    }
    q += f.stored;
    *p++ = ',';
    ++i;
  }
  p[-1] = '\n';  // in place of the comma after the last field
  return p;
}

}  // namespace

char* put_record_lines(char* p, const unsigned char* q, size_t count, const RecordPlanT& plan, FieldModesT& modes) {
  const auto stored = static_cast<size_t>(plan.stored);
  for (size_t i = 0; i < count; ++i, q += stored) p = put_line(p, q, plan, modes);
  return p;
}

char* put_field(char* p, const unsigned char* q, const FieldT& f) {
  switch (f.kind) {
    case FieldKindT::kInteger:
      return put_integer(p, q, f);
    case FieldKindT::kPair:
      return put_pair(p, q, f);
    case FieldKindT::kText:
      return put_text_field(p, q, f);
    case FieldKindT::kBad:
      break;
  }
  return p;
}
