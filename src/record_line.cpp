#include "record_line.h"

#include "byte_reader.h"
#include "field_render.h"
#include "field_widths.h"
#include "unreachable.h"

// The line loop renders straight from the read buffer, so what the
// renderers load past a record's last field must lie in the reader's slack.
static_assert(kReadSlack >= kFarthestTextRead, "texts are read up to kFarthestTextRead bytes from their start");

uint64_t lines_room(const RecordPlanT& plan, uint64_t count) { return count * plan.longest + kRenderSlack; }

namespace {

LineStepKindT step_kind_of(const FieldT& f) {
  switch (f.kind) {
    case FieldKindT::kInteger:
      if (kPrintsFourSingleDigits && f.single_digit_run >= kSingleDigitGroup) return LineStepKindT::kSingleDigits;
      return f.least_digits >= kMostInt32Digits ? LineStepKindT::kWideZeroFilled : LineStepKindT::kZeroFilled;
    case FieldKindT::kPair:
      return LineStepKindT::kPair;
    case FieldKindT::kText:
      if (f.width <= 0) break;
      if (f.width <= kWidestWordText) return LineStepKindT::kWordText;
      return f.width <= kWidestShortText ? LineStepKindT::kShortText : LineStepKindT::kWideText;
    case FieldKindT::kBad:
      break;  // an empty field; its warning is given apart
  }
  return LineStepKindT::kSkip;
}

LineStepT step_of(const FieldT& f) {
  // The plan fits the read buffer, so its sizes fit 32 bits.
  const int32_t text_width = f.kind == FieldKindT::kText ? f.width : 0;
  return LineStepT{step_kind_of(f), true,         true,          0, 0, f.least_digits, f.fits_below,
                   f.second_width,  text_width, static_cast<uint32_t>(f.stored)};
}

// "%w.wd" by the shortcut while the field's values keep fitting: for any
// w while fitting, and w < 10 once not.
inline char* put_zero_filled_while_fitting(char* p, int32_t value, LineStepT& s) {
  const SignedT v = split_sign(value);
  *p = '-';
  p += v.negative;
  if (s.fitting) {
    if (v.magnitude < s.fits_below) return put_fitting(p, v.magnitude, s.least_digits);
    s.fitting = ++s.misses < kMostMisses;
  }
  return put_counted_digits(p, v.magnitude, s.least_digits);
}

// "%-wd" by the shortcut while the field's values keep small.
inline char* put_left_aligned_while_small(char* p, int32_t value, int32_t width, bool& small, uint8_t& misses) {
  if (small) {
    const SignedT v = split_sign(value);
    if (v.magnitude < kSmallBelow) return put_small_left_aligned(p, v, width);
    small = ++misses < kMostMisses;
  }
  return put_left_aligned(p, value, width);
}

// "%w.wd.%-jd" by the shortcuts while the values keep fitting, the first
// as put_zero_filled_while_fitting, the second while small; put_pair
// (field_render.h) is its plain definition. With w >= 10, every first
// value fits, so that mode never closes.
inline char* put_pair_while_fitting(char* p, const unsigned char* q, LineStepT& s) {
  p = put_zero_filled_while_fitting(p, read_le32(q), s);
  *p++ = kPairSeparator;
  return put_left_aligned_while_small(p, read_le32(q + 4), s.second_width, s.small_second, s.second_misses);
}

// Past a text step's printed width and its stored bytes.
inline void pass_text(char*& p, const unsigned char*& q, const LineStepT& s) {
  p += s.text_width;
  q += s.stored;
}

// One line; inline into put_record_lines, so that a batch of lines makes
// one call.
inline char* put_line(char* p, const unsigned char* q, LinePlanT& line) {
  LineStepT* const end = line.steps + line.count;
  for (LineStepT* s = line.steps; s != end; ++s) {
    switch (s->kind) {
      case LineStepKindT::kSingleDigits:
        // Four at once while they come; a group that does not fit sends
        // its first field's value the plain way and counts a miss.
        if (s->fitting) {
          if (char* const group_end = put_four_single_digits(p, q)) {
            p = group_end;
            q += 4 * kSingleDigitGroup;
            s += kSingleDigitGroup - 1;
            continue;
          }
          s->fitting = ++s->misses < kMostMisses;
        }
        p = put_zero_filled_while_fitting(p, read_le32(q), *s);
        q += 4;
        break;
      case LineStepKindT::kZeroFilled:
        p = put_zero_filled_while_fitting(p, read_le32(q), *s);
        q += 4;
        break;
      case LineStepKindT::kWideZeroFilled: {
        const SignedT v = split_sign(read_le32(q));
        *p = '-';
        p = put_wide_fitting(p + v.negative, v.magnitude, s->least_digits);
        q += 4;
        break;
      }
      case LineStepKindT::kPair:
        p = put_pair_while_fitting(p, q, *s);
        q += 8;
        break;
      case LineStepKindT::kWordText:
        put_one_word_text(p, q);
        pass_text(p, q, *s);
        break;
      case LineStepKindT::kShortText:
        put_short_text(p, q, s->text_width);
        pass_text(p, q, *s);
        break;
      case LineStepKindT::kWideText:
        put_wide_text(p, q, s->text_width);
        pass_text(p, q, *s);
        break;
      case LineStepKindT::kSkip:
        q += s->stored;
        break;
      default:
        // Every step has one of the kinds above: spares the jump table
        // its range check.
        unreachable();
    }
    *p++ = ',';
  }
  p[-1] = '\n';  // in place of the comma after the last field
  return p;
}

}  // namespace

void plan_line(LinePlanT& line, const RecordPlanT& plan) {
  line.count = plan.n;
  line.stored = static_cast<size_t>(plan.stored);
  for (int i = 0; i < plan.n; ++i) line.steps[i] = step_of(plan.fields[i]);
}

void reset_modes(LinePlanT& line) {
  for (int i = 0; i < line.count; ++i) {
    line.steps[i].fitting = true;
    line.steps[i].small_second = true;
    line.steps[i].misses = 0;
    line.steps[i].second_misses = 0;
  }
}

char* put_record_lines(char* p, const unsigned char* q, size_t count, LinePlanT& line) {
  for (size_t i = 0; i < count; ++i, q += line.stored) p = put_line(p, q, line);
  return p;
}
