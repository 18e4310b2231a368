#include "format/record_plan.h"

#include "format/field_widths.h"

namespace {

// Most bytes of "%w.wd" of an int32 when `least_digits` is the fewest
// digits: a sign and at least ten digits.
uint64_t longest_zero_filled(int32_t least_digits) {
  return 1 + static_cast<uint64_t>(least_digits > kMostInt32Digits ? least_digits : kMostInt32Digits);
}

// Most bytes of "%-wd": a sign and ten digits, or the width.
uint64_t longest_left_aligned(int32_t width) { return static_cast<uint64_t>(width > 11 ? width : 11); }

int32_t least_digits_of(int32_t width) { return width > 0 ? width : width == 0 ? 0 : 1; }

// Every magnitude of an int32 has at most ten digits.
uint32_t fits_below_of(int32_t least_digits) {
  uint32_t bound = 1;
  for (int32_t i = 0; i < least_digits && i < kMostInt32Digits - 1; ++i) bound *= 10;
  return least_digits >= kMostInt32Digits ? UINT32_MAX : bound;
}

FieldT plan_field(const EntryT& entry, uint64_t offset) {
  FieldT f{field_kind(entry.type), entry.type, entry_width(entry), 0, 0, 0, 0, static_cast<uint64_t>(stored_size(entry)),
           offset, 0};
  switch (f.kind) {
    case FieldKindT::kInteger:
      f.least_digits = least_digits_of(f.width);
      f.fits_below = fits_below_of(f.least_digits);
      f.longest = longest_zero_filled(f.least_digits);
      break;
    case FieldKindT::kPair:
      // A negative width means no width for either value.
      f.second_width = f.width > 0 ? f.width / 2 : 0;
      f.least_digits = f.width >= 0 ? least_digits_of(f.width - f.width / 2) : 1;
      f.fits_below = fits_below_of(f.least_digits);
      f.longest = longest_zero_filled(f.least_digits) + 1 + longest_left_aligned(f.second_width);
      break;
    case FieldKindT::kText:
      // Width 0 stores one byte and prints nothing; a negative width stores nothing.
      f.longest = f.width > 0 ? static_cast<uint64_t>(f.width) : 0;
      break;
    case FieldKindT::kBad:
      break;
  }
  return f;
}

}  // namespace

void plan_record(RecordPlanT& plan, const HeaderT& e, int n) {
  plan.n = n;
  plan.bad_count = 0;
  plan.stored = 0;
  plan.longest = 0;
  plan.reads_any = false;
  for (int i = 0; i < n; ++i) {
    const FieldT f = plan_field(e.desc[i], plan.stored);
    plan.fields[i] = f;
    plan.stored += f.stored;
    plan.longest += f.longest + 1;  // and its comma, or the line end
    plan.reads_any = plan.reads_any || f.stored > 0;
    if (f.kind == FieldKindT::kBad) plan.bad_fields[plan.bad_count++] = i;
  }
  for (int i = n - 1; i >= 0; --i) {
    FieldT& f = plan.fields[i];
    if (f.kind == FieldKindT::kInteger && f.width == 1) f.single_digit_run = 1 + (i + 1 < n ? plan.fields[i + 1].single_digit_run : 0);
  }
}
