#include "record_batch.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "byte_reader.h"
#include "convert.h"
#include "field_render.h"
#include "field_widths.h"
#include "text_avx2.h"
#include "unreachable.h"

namespace {

static_assert(kBatchValues % kConvertGroup == 0, "the kernels convert whole groups");
static_assert(kBatchValues >= size_t{2} * kSlotCount, "a line of 128 pairs fits one batch");

// A slot is read as 16 bytes from its start, so up to 15 bytes past the
// last slot: one spare slot covers that.
constexpr size_t kSpareSlots = 1;

// The kernel reads whole groups: past the batch's last value, in the dense
// case past its last record, by up to this many bytes, which the read
// slack covers.
static_assert(4 * (kConvertGroup - 1) <= kReadSlack, "the read slack covers the kernel's last group");

// A gathered run's copy of 16 bytes reads and stores up to this many
// bytes past its last value.
constexpr size_t kGatherSpill = 16 - 4;
static_assert(kGatherSpill <= kReadSlack, "the read slack covers a run's copy past the last record");

// Stores from a slot write 16 bytes whatever they print.
static_assert(kDigitSlotSize <= kRenderSlack, "the render slack covers a slot's store");

// "%w.wd" fields up to kMostLongDigits (field_widths.h) print from a slot
// of all ten digits, after the w - 10 zeros of one store of kLongZeros.
static_assert(kSlotDigits == kMostInt32Digits, "a long field's slot holds every digit");

// Runs of kZeroFilled or kPair fields this long or longer take one step.
constexpr uint32_t kLongRun = 4;

BatchStepT make_step(BatchStepKindT kind) { return BatchStepT{kind, 0, 0, 0, 0, 1, 0, 0}; }

// A kind for each count of vectors, so that the step's dispatch, which
// the line loop makes anyway, picks it: put_short_text chooses by the
// width with a branch per vector, taken differently field by field, which
// lines of texts of many widths mispredict (-1% on the mixed shape,
// paired runs).
BatchStepKindT short_text_kind(int32_t width) {
  constexpr BatchStepKindT kKinds[] = {BatchStepKindT::kShortText1, BatchStepKindT::kShortText2,
                                       BatchStepKindT::kShortText3, BatchStepKindT::kShortText4};
  static_assert(std::size(kKinds) == kMostTextVectors, "a kind for each count of vectors");
  return kKinds[text_vectors(width) - 1];
}

BatchStepT step_of(const FieldT& f, uint32_t& slots) {
  BatchStepT s = make_step(BatchStepKindT::kSkip);
  switch (f.kind) {
    case FieldKindT::kInteger:
      s.least_digits = f.least_digits;
      if (kPrintsFourSingleDigits && f.single_digit_run >= kSingleDigitGroup) {
        s.kind = BatchStepKindT::kSingleDigits;
      } else if (f.least_digits <= kMostNarrowDigits) {
        s.kind = BatchStepKindT::kNarrowZeroFilled;
        s.fits_below = f.fits_below;
      } else if (f.least_digits <= kMostSlotDigits) {
        s.kind = BatchStepKindT::kZeroFilled;
        s.slot = slots++;
      } else if (f.least_digits <= kMostLongDigits) {
        s.kind = BatchStepKindT::kLongZeroFilled;
        s.slot = slots++;
      } else {
        s.kind = BatchStepKindT::kWideZeroFilled;
      }
      return s;
    case FieldKindT::kPair:
      s.least_digits = f.least_digits;
      s.width = f.second_width;
      if (f.least_digits <= kMostSlotDigits) {
        s.kind = BatchStepKindT::kPair;
        s.slot = slots;
        slots += 2;
      } else {
        s.kind = BatchStepKindT::kWidePair;
      }
      return s;
    case FieldKindT::kText:
      if (f.width <= 0) break;
      s.width = f.width;
      s.kind = f.width <= kWidestWordText     ? BatchStepKindT::kWordText
               : f.width <= kWidestShortText ? short_text_kind(f.width)
                                             : BatchStepKindT::kWideText;
      return s;
    case FieldKindT::kBad:
      break;  // an empty field; its warning is given apart
  }
  s.skipped = static_cast<uint32_t>(f.stored);
  return s;
}

// A value's printed bytes at p, from its slot's start (convert.h); stores
// 16 bytes, from the next slot too when it prints few.
inline char* put_from_slot(char* p, const char* slots, uint32_t start) {
  assert(start < kBatchValues * kDigitSlotSize && printed_from(start) <= size_t{kMostSlotDigits} + 1);
  std::memcpy(p, slots + start, kDigitSlotSize);
  return p + printed_from(start);
}

// "%-jd" from its slot, which prints at least one digit. A pair from slots
// has j <= k <= kMostSlotDigits, so its padding is one store, with no test
// of the width as pad_left_aligned makes (paired runs: -2% on the pairs
// and outlier shapes, -1% on mixed).
inline char* put_left_aligned_slot(char* p, const char* slots, uint32_t start, int32_t width) {
  static_assert(kMostSlotDigits <= kStoredPadding, "a pair's second width is at most its first's");
  assert(width <= kStoredPadding);
  const auto printed = static_cast<int32_t>(printed_from(start));
  std::memcpy(put_from_slot(p, slots, start), "                ", kStoredPadding);
  return p + (printed > width ? printed : width);
}

// put_pair (field_render.h) from its values' two slots, whose starts are
// at `starts`.
inline char* put_pair_from_slots(char* p, const char* slots, const uint32_t* starts, int32_t width) {
  p = put_from_slot(p, slots, starts[0]);
  *p++ = kPairSeparator;
  return put_left_aligned_slot(p, slots, starts[1], width);
}

// "%w.wd" for kMostSlotDigits < w <= kMostLongDigits from its slot, which
// holds the sign and all ten digits (its least is kSlotDigits): the sign,
// w - 10 zeros, then the ten digits. About a dozen instructions where the
// renderer took thirty (-1% on the mixed shape, paired runs).
inline char* put_long_zero_filled(char* p, const char* slots, uint32_t start, int32_t least_digits) {
  const size_t printed = printed_from(start);
  assert(printed == size_t{kSlotDigits} || printed == size_t{kSlotDigits} + 1);
  assert(least_digits > kMostSlotDigits && least_digits <= kMostLongDigits);
  const size_t negative = printed - kSlotDigits;
  *p = '-';
  p += negative;
  std::memcpy(p, "0000000000000000", static_cast<size_t>(kLongZeros));
  p += least_digits - kSlotDigits;
  std::memcpy(p, slots + start + negative, 16);
  return p + kSlotDigits;
}

// "%w.wd" by the scalar shortcut when the value fits, else the renderer.
inline char* put_narrow(char* p, const unsigned char* q, const BatchStepT& s) {
  const SignedT v = split_sign(read_le32(q));
  *p = '-';
  p += v.negative;
  return v.magnitude < s.fits_below ? put_fitting(p, v.magnitude, s.least_digits)
                                    : put_counted_digits(p, v.magnitude, s.least_digits);
}

// Past a text field of `width`: its printed bytes and its stored ones,
// the width and the terminator.
inline void pass_text(char*& p, const unsigned char*& q, int32_t width) {
  p += width;
  q += width + 1;
}

// A comma, then the text of `width` <= kWidestWordText at q; moves on past both.
inline void put_comma_word_text(char*& p, const unsigned char*& q, int32_t width) {
  *p++ = ',';
  put_one_word_text(p, q);
  pass_text(p, q, width);
}

// One line from its stored bytes q and its values' slots, whose starts
// begin at `starts`.
inline char* place_line(char* p, const unsigned char* q, const BatchPlanT& batch, const char* slots,
                        const uint32_t* starts) {
  const BatchStepT* const end = batch.steps + batch.count;
  for (const BatchStepT* s = batch.steps; s != end; ++s) {
    switch (s->kind) {
      case BatchStepKindT::kZeroFilled:
        p = put_from_slot(p, slots, starts[s->slot]);
        q += 4;
        break;
      case BatchStepKindT::kPair:
        p = put_pair_from_slots(p, slots, starts + s->slot, s->width);
        q += 8;
        break;
      // Two fields from slots in one step, where they are next to each
      // other: one dispatch where there were two, and straight code where
      // a run's loop would end at a count that changes from run to run
      // (-3% on the mixed shape, paired runs).
      case BatchStepKindT::kTwoZeroFilled: {
        const uint32_t* const k = starts + s->slot;
        p = put_from_slot(p, slots, k[0]);
        *p++ = ',';
        p = put_from_slot(p, slots, k[1]);
        q += 8;
        break;
      }
      case BatchStepKindT::kZeroFilledPair: {
        const uint32_t* const k = starts + s->slot;
        const int32_t width = s->next_width;
        p = put_from_slot(p, slots, k[0]);
        *p++ = ',';
        p = put_pair_from_slots(p, slots, k + 1, width);
        q += 12;
        break;
      }
      case BatchStepKindT::kPairZeroFilled: {
        const uint32_t* const k = starts + s->slot;
        p = put_pair_from_slots(p, slots, k, s->width);
        *p++ = ',';
        p = put_from_slot(p, slots, k[2]);
        q += 12;
        break;
      }
      case BatchStepKindT::kTwoPairs: {
        const uint32_t* const k = starts + s->slot;
        const int32_t next_width = s->next_width;
        p = put_pair_from_slots(p, slots, k, s->width);
        *p++ = ',';
        p = put_pair_from_slots(p, slots, k + 2, next_width);
        q += 16;
        break;
      }
      // Long runs of one kind in one step: -4% on the ints shape and -5% on
      // pairs (paired runs). Shorter runs stay a step per field: in a loop
      // of their own they cost the mixed shape 8%.
      // The bounds are read once: a store of a char may alias the step,
      // so that the compiler would read them again at every value (-3%
      // on the ints shape, paired runs).
      case BatchStepKindT::kZeroFilledRun: {
        const uint32_t* const run_end = starts + s->slot + s->run;
        for (const uint32_t* k = starts + s->slot; k != run_end; ++k) {
          p = put_from_slot(p, slots, *k);
          *p++ = ',';
        }
        q += size_t{4} * s->run;
        continue;
      }
      case BatchStepKindT::kPairRun: {
        const uint32_t* const run_end = starts + s->slot + size_t{2} * s->run;
        const int32_t width = s->width;
        for (const uint32_t* k = starts + s->slot; k != run_end; k += 2) {
          p = put_pair_from_slots(p, slots, k, width);
          *p++ = ',';
        }
        q += size_t{8} * s->run;
        continue;
      }
      case BatchStepKindT::kNarrowZeroFilled:
        p = put_narrow(p, q, *s);
        q += 4;
        break;
      // A number and the short text after it in one step: one dispatch
      // where there were two (paired runs: -6% on the short fields shape,
      // -3% on narrow and outliers).
      case BatchStepKindT::kZeroFilledWord: {
        const int32_t width = s->next_width;
        p = put_from_slot(p, slots, starts[s->slot]);
        q += 4;
        put_comma_word_text(p, q, width);
        break;
      }
      case BatchStepKindT::kPairWord: {
        const int32_t width = s->next_width;
        p = put_pair_from_slots(p, slots, starts + s->slot, s->width);
        q += 8;
        put_comma_word_text(p, q, width);
        break;
      }
      case BatchStepKindT::kNarrowWord: {
        const int32_t width = s->next_width;
        p = put_narrow(p, q, *s);
        q += 4;
        put_comma_word_text(p, q, width);
        break;
      }
      case BatchStepKindT::kLongZeroFilled:
        p = put_long_zero_filled(p, slots, starts[s->slot], s->least_digits);
        q += 4;
        break;
      case BatchStepKindT::kWideZeroFilled:
        p = put_zero_filled(p, read_le32(q), s->least_digits);
        q += 4;
        break;
      case BatchStepKindT::kWidePair:
        p = put_pair(p, read_le32(q), read_le32(q + 4), s->least_digits, s->width);
        q += 8;
        break;
      case BatchStepKindT::kSingleDigits:
        // Tried at every line, with no mode: a group with a value outside
        // 0 to 9 sends its first field to the renderer, and the next
        // field's step tries again.
        if (char* const group_end = put_four_single_digits(p, q)) {
          p = group_end;
          q += 4 * kSingleDigitGroup;
          s += kSingleDigitGroup - 1;
          continue;
        }
        p = put_zero_filled(p, read_le32(q), 1);
        q += 4;
        break;
      case BatchStepKindT::kWordText:
        put_one_word_text(p, q);
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kShortText1:
        put_text_in_vectors<1>(p, q);
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kShortText2:
        put_text_in_vectors<2>(p, q);
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kShortText3:
        put_text_in_vectors<3>(p, q);
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kShortText4:
        put_text_in_vectors<4>(p, q);
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kWideText:
        // The batch path runs only at a vector level, AVX2 or above.
#if defined(__x86_64__) || defined(_M_X64)
        put_wide_text_avx2(p, q, s->width);
#else
        put_wide_text(p, q, s->width);
#endif
        pass_text(p, q, s->width);
        break;
      case BatchStepKindT::kSkip:
        q += s->skipped;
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

// Four bytes each of n values, from where each lies from q. Four at a
// time: the loop's own count and test took as many instructions as the
// copies (-1.5% on the narrow and outlier shapes, paired runs).
void gather_values(unsigned char* values, const unsigned char* q, const uint32_t* offsets, size_t n) {
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    std::memcpy(values + 4 * k, q + offsets[k], 4);
    std::memcpy(values + 4 * k + 4, q + offsets[k + 1], 4);
    std::memcpy(values + 4 * k + 8, q + offsets[k + 2], 4);
    std::memcpy(values + 4 * k + 12, q + offsets[k + 3], 4);
  }
  for (; k < n; ++k) std::memcpy(values + 4 * k, q + offsets[k], 4);
}

// The values of n runs, from where each lies from q, each run by one copy
// of 16 bytes whatever it holds. A copy stores past its run's values,
// which the next copy overwrites, and reads up to kGatherSpill bytes past
// the last record, which the read slack covers.
void gather_runs(unsigned char* values, const unsigned char* q, const uint32_t* offsets, const uint32_t* firsts,
                 size_t n) {
  assert(n == 0 || firsts[n - 1] < kBatchValues);  // they grow: the last copy is the farthest
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    std::memcpy(values + 4 * size_t{firsts[k]}, q + offsets[k], 16);
    std::memcpy(values + 4 * size_t{firsts[k + 1]}, q + offsets[k + 1], 16);
    std::memcpy(values + 4 * size_t{firsts[k + 2]}, q + offsets[k + 2], 16);
    std::memcpy(values + 4 * size_t{firsts[k + 3]}, q + offsets[k + 3], 16);
  }
  for (; k < n; ++k) std::memcpy(values + 4 * size_t{firsts[k]}, q + offsets[k], 16);
}

// The first line's runs of at most `most` values, from the offsets of its
// values; returns how many.
uint32_t plan_runs(BatchPlanT& batch, const uint32_t* value_offsets, uint32_t values, uint32_t most) {
  uint32_t runs = 0;
  for (uint32_t k = 0; k < values;) {
    batch.run_offsets[runs] = value_offsets[k];
    batch.run_firsts[runs++] = k;
    const uint32_t first = k;
    for (++k; k < values && k - first < most && value_offsets[k] == value_offsets[k - 1] + 4;) ++k;
  }
  return runs;
}

// The step for two slot fields a and b next to each other, the kind of
// each kZeroFilled or kPair.
BatchStepT two_fields_step(const BatchStepT& a, const BatchStepT& b) {
  const bool a_pair = a.kind == BatchStepKindT::kPair;
  const bool b_pair = b.kind == BatchStepKindT::kPair;
  assert(b.slot == a.slot + (a_pair ? 2 : 1));
  BatchStepT s = a;
  s.kind = a_pair ? (b_pair ? BatchStepKindT::kTwoPairs : BatchStepKindT::kPairZeroFilled)
                  : (b_pair ? BatchStepKindT::kZeroFilledPair : BatchStepKindT::kTwoZeroFilled);
  s.next_width = b.width;
  return s;
}

// The values a step prints from slots.
[[maybe_unused]] uint32_t values_of(const BatchStepT& s) {
  switch (s.kind) {
    case BatchStepKindT::kZeroFilled:
    case BatchStepKindT::kLongZeroFilled:
    case BatchStepKindT::kZeroFilledWord:
      return 1;
    case BatchStepKindT::kPair:
    case BatchStepKindT::kPairWord:
    case BatchStepKindT::kTwoZeroFilled:
      return 2;
    case BatchStepKindT::kZeroFilledPair:
    case BatchStepKindT::kPairZeroFilled:
      return 3;
    case BatchStepKindT::kTwoPairs:
      return 4;
    case BatchStepKindT::kZeroFilledRun:
      return s.run;
    case BatchStepKindT::kPairRun:
      return 2 * s.run;
    default:
      return 0;
  }
}

bool is_slot_field(const BatchStepT& s) {
  return s.kind == BatchStepKindT::kZeroFilled || s.kind == BatchStepKindT::kPair;
}

// Whether step b continues a run that step a is in.
bool continues_run(const BatchStepT& a, const BatchStepT& b) {
  return a.kind == b.kind && (a.kind == BatchStepKindT::kZeroFilled ||
                              (a.kind == BatchStepKindT::kPair && a.width == b.width));
}

}  // namespace

void plan_batch(BatchPlanT& batch, const RecordPlanT& plan) {
  batch.stored = static_cast<size_t>(plan.stored);
  BatchStepT steps[kSlotCount];
  uint32_t value_offsets[2 * kSlotCount];  // of the first line's values
  uint32_t slots = 0;
  for (int i = 0; i < plan.n; ++i) {
    const FieldT& f = plan.fields[i];
    const uint32_t first = slots;
    steps[i] = step_of(f, slots);
    for (uint32_t k = first; k < slots; ++k) {
      value_offsets[k] = static_cast<uint32_t>(f.offset + uint64_t{4} * (k - first));
      // A pair's second value prints at least one digit, as "%d" does; a
      // long field's slot, all ten.
      batch.least[k] = k > first ? 1 : steps[i].kind == BatchStepKindT::kLongZeroFilled ? kSlotDigits : f.least_digits;
    }
  }
  batch.count = 0;
  for (int i = 0; i < plan.n;) {
    int end = i + 1;
    while (end < plan.n && continues_run(steps[i], steps[end])) ++end;
    const auto run = static_cast<uint32_t>(end - i);
    if (run >= kLongRun) {
      BatchStepT& step = batch.steps[batch.count++] = steps[i];
      step.kind = step.kind == BatchStepKindT::kPair ? BatchStepKindT::kPairRun : BatchStepKindT::kZeroFilledRun;
      step.run = run;
    } else {
      for (int k = i; k < end; ++k) batch.steps[batch.count++] = steps[k];
    }
    i = end;
  }
  // Slot fields next to each other, two to a step.
  int fused = 0;
  for (int i = 0; i < batch.count; ++i) {
    const bool two = i + 1 < batch.count && is_slot_field(batch.steps[i]) && is_slot_field(batch.steps[i + 1]);
    batch.steps[fused++] = two ? two_fields_step(batch.steps[i], batch.steps[i + 1]) : batch.steps[i];
    i += two ? 1 : 0;
  }
  batch.count = fused;
  // A number and a short text after it, in one step; but not the three
  // fields after four single digits, which the group's step may skip.
  fused = 0;
  int skippable = 0;
  for (int i = 0; i < batch.count; ++i) {
    BatchStepT& step = batch.steps[fused++] = batch.steps[i];
    const bool may_be_skipped = skippable > 0;
    skippable = step.kind == BatchStepKindT::kSingleDigits ? kSingleDigitGroup - 1 : may_be_skipped ? skippable - 1 : 0;
    if (may_be_skipped || i + 1 == batch.count || batch.steps[i + 1].kind != BatchStepKindT::kWordText) continue;
    const BatchStepKindT kind = step.kind == BatchStepKindT::kZeroFilled          ? BatchStepKindT::kZeroFilledWord
                                : step.kind == BatchStepKindT::kPair              ? BatchStepKindT::kPairWord
                                : step.kind == BatchStepKindT::kNarrowZeroFilled ? BatchStepKindT::kNarrowWord
                                                                                  : step.kind;
    if (kind == step.kind) continue;
    step.kind = kind;
    step.next_width = batch.steps[++i].width;
  }
  batch.count = fused;
  assert(slots <= 2 * kSlotCount);
  for (int i = 0; i < batch.count; ++i) {
    const BatchStepT& step = batch.steps[i];
    assert(step.slot + values_of(step) <= slots);
    (void)step;
  }
  batch.values = slots;
  batch.dense = slots > 0 && batch.stored == 4 * size_t{slots};
  // A line with nothing to convert is placed from its texts alone, every
  // line of the call in one batch.
  batch.lines_per_batch = slots > 0 ? kBatchValues / slots : SIZE_MAX;
  batch.runs = 0;
  if (slots == 0) return;
  // Runs where they at least halve the copies. The mixed shape gathers a
  // line in 44 copies where its values took 137, and takes 2.4% less time;
  // the narrow shapes take 2% more with runs, 2 copies of 16 bytes where
  // their three values took 3 of 4 (paired runs).
  batch.run_values = kMostRunValues;
  batch.runs = plan_runs(batch, value_offsets, slots, kMostRunValues);
  if (2 * batch.runs > slots) {
    batch.run_values = 1;
    batch.runs = plan_runs(batch, value_offsets, slots, 1);
  }
  for (size_t line = 1; line < batch.lines_per_batch; ++line) {
    for (uint32_t k = 0; k < slots; ++k) batch.least[line * slots + k] = batch.least[k];
    for (uint32_t r = 0; r < batch.runs; ++r) {
      batch.run_offsets[line * batch.runs + r] = static_cast<uint32_t>(line * batch.stored) + batch.run_offsets[r];
      batch.run_firsts[line * batch.runs + r] = static_cast<uint32_t>(line * slots) + batch.run_firsts[r];
    }
  }
  // The values that fill a batch's last group.
  for (size_t k = batch.lines_per_batch * slots; k < kBatchValues; ++k) batch.least[k] = 0;
}

char* put_record_batch(char* p, const unsigned char* q, size_t count, const BatchPlanT& batch, ConvertLevelT level) {
  assert(batch.values <= kBatchValues);
  unsigned char values[4 * kBatchValues + kGatherSpill];
  char slots[(kBatchValues + kSpareSlots) * kDigitSlotSize];
  uint32_t starts[kBatchValues];
  std::memset(slots + kBatchValues * kDigitSlotSize, '0', kSpareSlots * kDigitSlotSize);  // read, never printed
  while (count > 0) {
    const size_t lines = count < batch.lines_per_batch ? count : batch.lines_per_batch;
    size_t n = whole_groups(lines * batch.values);
    const unsigned char* from = q;
    if (batch.values == 0) {
      n = 0;
    } else if (!batch.dense) {
      if (batch.run_values == 1) {
        gather_values(values, q, batch.run_offsets, lines * batch.runs);
      } else {
        gather_runs(values, q, batch.run_offsets, batch.run_firsts, lines * batch.runs);
      }
      from = values;
    }
    // The values past the last line's convert too, into slots never
    // printed: garbage in the read slack or the values array.
    if (n > 0) convert_slots(level, from, batch.least, n, slots, starts);
    const uint32_t* line_starts = starts;
    for (size_t line = 0; line < lines; ++line) {
      p = place_line(p, q, batch, slots, line_starts);
      q += batch.stored;
      line_starts += batch.values;
    }
    count -= lines;
  }
  return p;
}
