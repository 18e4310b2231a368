#include "record_line.h"

#include <cstring>

#include "field_render.h"

uint64_t line_room(const RecordPlanT& plan) { return plan.longest + kRenderSlack; }

void reset_modes(FieldModesT& modes) {
  std::memset(modes.fitting, 1, sizeof modes.fitting);
  std::memset(modes.small_second, 1, sizeof modes.small_second);
}

char* put_record_line(char* p, const unsigned char* q, const RecordPlanT& plan, FieldModesT& modes) {
  for (int i = 0; i < plan.n; ++i) {
    const FieldT& f = plan.fields[i];
    switch (f.kind) {
      case FieldKindT::kInteger: {
        const auto u = static_cast<uint32_t>(read_le32(q));
        if (modes.fitting[i] && u < f.fits_below) {
          p = put_fitting(p, u, f.least_digits);
        } else {
          modes.fitting[i] = false;
          p = put_integer(p, q, f);
        }
        break;
      }
      case FieldKindT::kPair: {
        const auto first = static_cast<uint32_t>(read_le32(q));
        if (modes.fitting[i] && first < f.fits_below) {
          p = put_fitting(p, first, f.least_digits);
        } else {
          modes.fitting[i] = false;
          p = put_zero_filled(p, read_le32(q), f.least_digits);
        }
        *p++ = '.';
        const auto second = static_cast<uint32_t>(read_le32(q + 4));
        if (modes.small_second[i] && second < kSmallBelow) {
          p = put_small_left_aligned(p, second, f.second_width);
        } else {
          modes.small_second[i] = false;
          p = put_left_aligned(p, read_le32(q + 4), f.second_width);
        }
        break;
      }
      case FieldKindT::kText:
        p = put_text_field(p, q, f);
        break;
      case FieldKindT::kBad:
        break;  // an empty field; its warning is given apart
    }
    q += f.stored;
    *p++ = ',';
  }
  p[-1] = '\n';  // in place of the comma after the last field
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
