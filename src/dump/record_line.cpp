#include "dump/record_line.h"

#include <cassert>

#include "io/byte_reader.h"
#include "render/field_render.h"
#include "format/field_widths.h"
#include "base/unreachable.h"

// The line loop renders straight from the read buffer, so what the
// renderers load past a record's last field must lie in the reader's slack.
static_assert(kReadSlack >= kFarthestTextRead, "texts are read up to kFarthestTextRead bytes from their start");

uint64_t lines_room(const RecordPlanT& plan, uint64_t count) { return count * plan.longest + kRenderSlack; }

namespace {

// The list of kinds (record_line.h) as rows.
enum class LineThenT : uint8_t { kNone, kStepStored };

struct LineStepRowT {
  const char* name;
  uint32_t fields;
  uint32_t values;
  uint32_t numbers;  // the stored bytes of its values
  LineThenT then;
};

constexpr LineStepRowT kLineSteps[] = {
#define RECDUMP_LINE_ROW(kind, fields, values, numbers, then) {#kind, (fields), (values), (numbers), LineThenT::then},
    RECDUMP_LINE_STEPS(RECDUMP_LINE_ROW)
#undef RECDUMP_LINE_ROW
};

constexpr const LineStepRowT& row_of(LineStepKindT kind) { return kLineSteps[static_cast<size_t>(kind)]; }

constexpr bool each_value_stores_four_bytes() {
  for (const LineStepRowT& row : kLineSteps) {
    if (row.numbers != 4 * row.values) return false;
  }
  return true;
}
static_assert(each_value_stores_four_bytes(), "a step's values are int32s");

// The stored bytes of a kind's values, which the loop moves past.
template <LineStepKindT kKind>
constexpr size_t kNumbers = row_of(kKind).numbers;

[[maybe_unused]] uint64_t stored_of(const LineStepT& s) {
  return row_of(s.kind).numbers + (row_of(s.kind).then == LineThenT::kStepStored ? s.stored : 0);
}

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

// A field's comma after its end at p; returns the comma's end. The line's
// last comma becomes its line end.
inline char* comma_after(char* p) {
  *p = ',';
  return p + 1;
}

// Past a number field's comma and its `stored` bytes at q; returns the
// comma's end.
inline char* pass_numbers(char* p, const unsigned char*& q, size_t stored) {
  q += stored;
  return comma_after(p);
}

// Past a text step's comma after its printed width, and its stored bytes
// at q; returns the comma's end.
inline char* pass_text(char* p, const unsigned char*& q, const LineStepT& s) {
  q += s.stored;
  return comma_after(p + s.text_width);
}

// Four "%1.1d" fields at once while they come, each with its comma, and s
// moved past the steps of the three after the first; a group that does not fit sends its first
// field's value the plain way and counts a miss.
inline char* put_single_digits(char* p, const unsigned char*& q, LineStepT*& s) {
  if (s->fitting) {
    if (char* const group_end = put_four_single_digits(p, q)) {
      q += kSingleDigitGroup * kNumbers<LineStepKindT::kSingleDigits>;
      s += kSingleDigitGroup - 1;
      return group_end;
    }
    s->fitting = ++s->misses < kMostMisses;
  }
  p = put_zero_filled_while_fitting(p, read_le32(q), *s);
  return pass_numbers(p, q, kNumbers<LineStepKindT::kSingleDigits>);
}

// The field of step s at p with its comma, from its stored bytes at q,
// which it moves past; returns the comma's end. Every case returns, so
// unreachable() after the switch spares the jump table its range check.
inline char* put_step(char* p, const unsigned char*& q, LineStepT*& s) {
  switch (s->kind) {
    case LineStepKindT::kSingleDigits:
      return put_single_digits(p, q, s);
    case LineStepKindT::kZeroFilled:
      p = put_zero_filled_while_fitting(p, read_le32(q), *s);
      return pass_numbers(p, q, kNumbers<LineStepKindT::kZeroFilled>);
    case LineStepKindT::kWideZeroFilled: {
      const SignedT v = split_sign(read_le32(q));
      *p = '-';
      p = put_wide_fitting(p + v.negative, v.magnitude, s->least_digits);
      return pass_numbers(p, q, kNumbers<LineStepKindT::kWideZeroFilled>);
    }
    case LineStepKindT::kPair:
      p = put_pair_while_fitting(p, q, *s);
      return pass_numbers(p, q, kNumbers<LineStepKindT::kPair>);
    case LineStepKindT::kWordText:
      put_one_word_text(p, q);
      return pass_text(p, q, *s);
    case LineStepKindT::kShortText:
      put_short_text(p, q, s->text_width);
      return pass_text(p, q, *s);
    case LineStepKindT::kWideText:
      put_wide_text(p, q, s->text_width);
      return pass_text(p, q, *s);
    case LineStepKindT::kSkip:
      q += s->stored;
      return comma_after(p);
  }
  unreachable();
}

// One line; inline into put_record_lines, so that a batch of lines makes
// one call.
inline char* put_line(char* p, const unsigned char* q, LinePlanT& line) {
  LineStepT* const end = line.steps + line.count;
  for (LineStepT* s = line.steps; s != end; ++s) p = put_step(p, q, s);
  p[-1] = '\n';  // in place of the comma after the last field
  return p;
}

// What the loop takes for granted of a plan, where asserts are checked:
// a step for each field, which pass over the record's stored bytes
// exactly; and after each step of single digits, whose group moves past
// the next three steps, three steps of one "%1.1d" field each.
void check_plan(const LinePlanT& line, const RecordPlanT& plan) {
  uint64_t fields = 0;
  uint64_t stored = 0;
  for (int i = 0; i < line.count; ++i) {
    const LineStepT& s = line.steps[i];
    fields += row_of(s.kind).fields;
    stored += stored_of(s);
    for (int k = 1; s.kind == LineStepKindT::kSingleDigits && k < kSingleDigitGroup; ++k) {
      assert(i + k < line.count);
      const LineStepT& next = line.steps[i + k];
      assert(next.kind == LineStepKindT::kSingleDigits || next.kind == LineStepKindT::kZeroFilled);
      assert(next.least_digits == 1 && stored_of(next) == kNumbers<LineStepKindT::kZeroFilled>);
      (void)next;
    }
  }
  assert(fields == static_cast<uint64_t>(plan.n) && stored == line.stored);
  (void)fields;
  (void)stored;
  (void)plan;
}

}  // namespace

void plan_line(LinePlanT& line, const RecordPlanT& plan) {
  assert(plan.stored <= UINT32_MAX);
  line.count = plan.n;
  line.stored = static_cast<size_t>(plan.stored);
  for (int i = 0; i < plan.n; ++i) line.steps[i] = step_of(plan.fields[i]);
  check_plan(line, plan);
}

PlanTextT describe(const LinePlanT& line) {
  StepNameT names[kSlotCount];
  for (int i = 0; i < line.count; ++i) names[i] = StepNameT{row_of(line.steps[i].kind).name, 0};
  return plan_text(names, line.count);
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
