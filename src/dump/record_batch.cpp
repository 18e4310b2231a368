#include "dump/record_batch.h"

#include <cassert>
#include <cstring>
#include <iterator>

#include "io/byte_reader.h"
#include "convert/convert.h"
#include "render/field_render.h"
#include "format/field_widths.h"
#include "render/text_avx2.h"
#include "base/inlining.h"
#include "base/unreachable.h"

namespace {

static_assert(kBatchValues % kConvertGroup == 0, "the kernels convert whole groups");
static_assert(kBatchValues >= size_t{2} * kSlotCount, "a line of 128 pairs fits one batch");

// A value's printed bytes are read as 16 bytes from their start, which is
// its slot's end where it prints none (a 0 of width 0): so up to 16 bytes
// past the last slot, which one spare slot covers.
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

// The list of kinds (record_batch.h) as rows.
enum class BatchRepeatT : uint8_t { kOnce, kPerRun };
enum class BatchThenT : uint8_t { kNone, kText, kNextText, kSkipped };

struct BatchStepRowT {
  const char* name;
  uint32_t fields;
  uint32_t values;   // printed from slots
  uint32_t numbers;  // the stored bytes of its integers
  BatchRepeatT repeat;
  BatchThenT then;
};

constexpr BatchStepRowT kBatchSteps[] = {
#define RECDUMP_BATCH_ROW(kind, fields, values, numbers, repeat, then) \
  {#kind, (fields), (values), (numbers), BatchRepeatT::repeat, BatchThenT::then},
    RECDUMP_BATCH_STEPS(RECDUMP_BATCH_ROW)
#undef RECDUMP_BATCH_ROW
};

constexpr const BatchStepRowT& row_of(BatchStepKindT kind) { return kBatchSteps[static_cast<size_t>(kind)]; }

// The stored bytes of a kind's integers, which place_line moves past: for
// the run kinds, per field.
template <BatchStepKindT kKind>
constexpr size_t kNumbers = row_of(kKind).numbers;

// The fields a step prints, and the values among them from slots.
uint32_t repeats_of(const BatchStepT& s) { return row_of(s.kind).repeat == BatchRepeatT::kPerRun ? s.run : 1; }
[[maybe_unused]] uint32_t fields_of(const BatchStepT& s) { return row_of(s.kind).fields * repeats_of(s); }
uint32_t values_of(const BatchStepT& s) { return row_of(s.kind).values * repeats_of(s); }

// The stored bytes a step passes over.
[[maybe_unused]] uint64_t stored_of(const BatchStepT& s) {
  const BatchStepRowT& row = row_of(s.kind);
  const uint64_t numbers = uint64_t{row.numbers} * repeats_of(s);
  switch (row.then) {
    case BatchThenT::kNone:
      return numbers;
    case BatchThenT::kText:
      return numbers + static_cast<uint64_t>(s.width) + 1;
    case BatchThenT::kNextText:
      return numbers + static_cast<uint64_t>(s.next_width) + 1;
    case BatchThenT::kSkipped:
      return numbers + s.skipped;
  }
  unreachable();
}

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

// The step of field f, which takes the next `slots` when it converts. A
// narrow field prints from a slot where `convert_narrow` asks, but not one
// of a run of single digits, whose group may pass over it.
BatchStepT step_of(const FieldT& f, uint32_t& slots, bool convert_narrow, bool in_digit_run) {
  BatchStepT s = make_step(BatchStepKindT::kSkip);
  switch (f.kind) {
    case FieldKindT::kInteger:
      s.least_digits = f.least_digits;
      if (kPrintsFourSingleDigits && f.single_digit_run >= kSingleDigitGroup) {
        s.kind = BatchStepKindT::kSingleDigits;
      } else if (f.least_digits <= kMostNarrowDigits) {
        s.kind = convert_narrow && !in_digit_run ? BatchStepKindT::kNarrowSlot : BatchStepKindT::kNarrowZeroFilled;
        s.fits_below = f.fits_below;
        if (s.kind == BatchStepKindT::kNarrowSlot) s.slot = slots++;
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
// 16 bytes, from the next slot too when it prints few. The length comes
// from the start: with lengths stored by the kernel beside the starts, a
// load for the three instructions here, the integer shapes took 1.02 to
// 1.035 times as long (AVX2 and AVX-512, 11 paired runs).
inline char* put_from_slot(char* p, const char* slots, uint32_t start) {
  assert(start <= kBatchValues * kDigitSlotSize && printed_from(start) <= size_t{kMostSlotDigits} + 1);
  std::memcpy(p, slots + start, kDigitSlotSize);
  return p + printed_from(start);
}

// "%-jd" from its slot, which prints at least one digit. A pair from slots
// has j <= k <= kMostSlotDigits, so its padding is one store, with no test
// of the width as pad_left_aligned makes (paired runs: -2% on the pairs
// and outlier shapes, -1% on mixed). The max is g++'s branch in a run of
// pairs: a max by masks, with no branch, took 1.02 times as long on pairs
// and mixed (AVX2, 11 paired runs).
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

// Whether the narrow value at q misses its shortcut.
inline bool misfits(const unsigned char* q, const BatchStepT& s) {
  return split_sign(read_le32(q)).magnitude >= s.fits_below;
}

// "%w.wd" by the scalar shortcut when the value fits, else the renderer.
inline char* put_narrow(char* p, const unsigned char* q, const BatchStepT& s, uint32_t& misses) {
  const SignedT v = split_sign(read_le32(q));
  *p = '-';
  p += v.negative;
  if (v.magnitude < s.fits_below) return put_fitting(p, v.magnitude, s.least_digits);
  ++misses;
  return put_counted_digits(p, v.magnitude, s.least_digits);
}

// A narrow value from its slot, counting whether it would have missed the
// shortcut: what the next batch's layout is chosen by.
inline char* put_narrow_slot(char* p, const unsigned char* q, const BatchStepT& s, const char* slots,
                             const uint32_t* starts, uint32_t& misses) {
  misses += misfits(q, s) ? 1 : 0;
  return put_from_slot(p, slots, starts[s.slot]);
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

// Past a text field of `width` and its comma: its printed bytes, and its
// stored ones at q, the width and the terminator.
inline char* pass_text(char* p, const unsigned char*& q, int32_t width) {
  q += width + 1;
  return comma_after(p + width);
}

// A comma, then the text of `width` <= kWidestWordText at q, which moves on
// past its stored bytes; returns the text's end.
inline char* put_comma_word_text(char* p, const unsigned char*& q, int32_t width) {
  *p++ = ',';
  put_one_word_text(p, q);
  q += width + 1;
  return p + width;
}

// Two fields from slots in one step, where they are next to each other:
// one dispatch where there were two, and straight code where a run's loop
// would end at a count that changes from run to run (-3% on the mixed
// shape, paired runs). Each from the slot starts at k, the widths read
// before the first store, which may alias the step.
inline char* put_two_zero_filled(char* p, const char* slots, const uint32_t* k) {
  p = put_from_slot(p, slots, k[0]);
  *p++ = ',';
  return put_from_slot(p, slots, k[1]);
}

inline char* put_zero_filled_and_pair(char* p, const char* slots, const uint32_t* k, int32_t width) {
  p = put_from_slot(p, slots, k[0]);
  *p++ = ',';
  return put_pair_from_slots(p, slots, k + 1, width);
}

inline char* put_pair_and_zero_filled(char* p, const char* slots, const uint32_t* k, int32_t width) {
  p = put_pair_from_slots(p, slots, k, width);
  *p++ = ',';
  return put_from_slot(p, slots, k[2]);
}

inline char* put_two_pairs(char* p, const char* slots, const uint32_t* k, int32_t width, int32_t next_width) {
  p = put_pair_from_slots(p, slots, k, width);
  *p++ = ',';
  return put_pair_from_slots(p, slots, k + 2, next_width);
}

// Long runs of one kind in one step: -4% on the ints shape and -5% on
// pairs (paired runs). Shorter runs stay a step per field: in a loop of
// their own they cost the mixed shape 8%. The bounds come as arguments,
// read once: a store of a char may alias the step, so that the compiler
// would read them again at every value (-3% on the ints shape, paired
// runs). Each field with its comma. Unrolled by four, the zero-filled
// loop made the ints shape take 0.96 times as long at AVX2 and AVX-512
// (11 paired runs); the pairs' loop, unrolled so, took as long as before.
inline char* put_zero_filled_run(char* p, const char* slots, const uint32_t* k, uint32_t run) {
  const uint32_t* const run_end = k + run;
#pragma GCC unroll 4
  for (; k != run_end; ++k) {
    p = put_from_slot(p, slots, *k);
    *p++ = ',';
  }
  return p;
}

inline char* put_pair_run(char* p, const char* slots, const uint32_t* k, uint32_t run, int32_t width) {
  const uint32_t* const run_end = k + size_t{2} * run;
  for (; k != run_end; k += 2) {
    p = put_pair_from_slots(p, slots, k, width);
    *p++ = ',';
  }
  return p;
}

// Four "%1.1d" fields at once, each with its comma, and s moved past the
// steps of the three after the first. Tried at every line, with no mode: a group with a value
// outside 0 to 9 sends its first field to the renderer, and the next
// field's step tries again.
inline char* put_single_digits(char* p, const unsigned char*& q, const BatchStepT*& s) {
  const unsigned char* const field = q;
  if (char* const group_end = put_four_single_digits(p, field)) {
    q += kSingleDigitGroup * kNumbers<BatchStepKindT::kSingleDigits>;
    s += kSingleDigitGroup - 1;
    return group_end;
  }
  q += kNumbers<BatchStepKindT::kSingleDigits>;
  return comma_after(put_zero_filled(p, read_le32(field), 1));
}

// "%-w.ws" of width w > kWidestShortText. The batch path runs only at a
// vector level, AVX2 or above.
inline void put_wide_text_at_level(char* p, const unsigned char* q, int32_t width) {
#if defined(__x86_64__) || defined(_M_X64)
  put_wide_text_avx2(p, q, width);
#else
  put_wide_text(p, q, width);
#endif
}

// The fields of step s at p, each with its comma, from their stored bytes
// at q and their values' slots, whose starts begin at `starts`; moves q
// past the stored bytes and returns the last comma's end, and counts the
// narrow values that miss their shortcut in `misses`. Every case returns,
// so unreachable() after the switch spares the jump table its range check.
inline char* place_step(char* p, const unsigned char*& q, const BatchStepT*& s, const char* slots,
                        const uint32_t* starts, uint32_t& misses) {
  using K = BatchStepKindT;
  switch (s->kind) {
    case K::kZeroFilled:
      p = put_from_slot(p, slots, starts[s->slot]);
      return pass_numbers(p, q, kNumbers<K::kZeroFilled>);
    case K::kPair:
      p = put_pair_from_slots(p, slots, starts + s->slot, s->width);
      return pass_numbers(p, q, kNumbers<K::kPair>);
    case K::kTwoZeroFilled:
      p = put_two_zero_filled(p, slots, starts + s->slot);
      return pass_numbers(p, q, kNumbers<K::kTwoZeroFilled>);
    case K::kZeroFilledPair:
      p = put_zero_filled_and_pair(p, slots, starts + s->slot, s->next_width);
      return pass_numbers(p, q, kNumbers<K::kZeroFilledPair>);
    case K::kPairZeroFilled:
      p = put_pair_and_zero_filled(p, slots, starts + s->slot, s->width);
      return pass_numbers(p, q, kNumbers<K::kPairZeroFilled>);
    case K::kTwoPairs:
      p = put_two_pairs(p, slots, starts + s->slot, s->width, s->next_width);
      return pass_numbers(p, q, kNumbers<K::kTwoPairs>);
    case K::kZeroFilledRun: {
      const uint32_t run = s->run;
      p = put_zero_filled_run(p, slots, starts + s->slot, run);
      q += kNumbers<K::kZeroFilledRun> * run;
      return p;
    }
    case K::kPairRun: {
      const uint32_t run = s->run;
      p = put_pair_run(p, slots, starts + s->slot, run, s->width);
      q += kNumbers<K::kPairRun> * run;
      return p;
    }
    case K::kNarrowZeroFilled:
      p = put_narrow(p, q, *s, misses);
      return pass_numbers(p, q, kNumbers<K::kNarrowZeroFilled>);
    case K::kNarrowSlot:
      p = put_narrow_slot(p, q, *s, slots, starts, misses);
      return pass_numbers(p, q, kNumbers<K::kNarrowSlot>);
    // A number and the short text after it in one step: one dispatch
    // where there were two (paired runs: -6% on the short fields shape,
    // -3% on narrow and outliers).
    case K::kZeroFilledWord: {
      const int32_t width = s->next_width;
      p = put_from_slot(p, slots, starts[s->slot]);
      q += kNumbers<K::kZeroFilledWord>;
      return comma_after(put_comma_word_text(p, q, width));
    }
    case K::kPairWord: {
      const int32_t width = s->next_width;
      p = put_pair_from_slots(p, slots, starts + s->slot, s->width);
      q += kNumbers<K::kPairWord>;
      return comma_after(put_comma_word_text(p, q, width));
    }
    // The record of one field of each type, in the order the format names
    // them, as one step: a line of I 5, C 6 and D 8 took 0.94 to 0.95
    // times as long as with two (AVX2 and AVX-512, 11 paired runs on the
    // narrow, outliers and twin shapes).
    case K::kZeroFilledWordPair: {
      const int32_t text_width = s->next_width;
      const int32_t pair_width = s->width;
      const uint32_t* const k = starts + s->slot;
      p = put_from_slot(p, slots, k[0]);
      q += kNumbers<K::kZeroFilled>;
      p = comma_after(put_comma_word_text(p, q, text_width));
      p = put_pair_from_slots(p, slots, k + 1, pair_width);
      q += kNumbers<K::kPair>;
      return comma_after(p);
    }
    // A run kind for four or more alike NarrowWord steps, as the short
    // shape's eight are, took 0.86 times as long there but made small
    // 1.18 and narrow 1.03 times as slow, whose steps it left alone: the
    // loop's code as a whole moved. Out of line, short gained 4% and
    // small lost 5 to 7% (AVX2 and AVX-512, 11 paired runs). Not kept.
    case K::kNarrowWord: {
      const int32_t width = s->next_width;
      p = put_narrow(p, q, *s, misses);
      q += kNumbers<K::kNarrowWord>;
      return comma_after(put_comma_word_text(p, q, width));
    }
    case K::kNarrowSlotWord: {
      const int32_t width = s->next_width;
      p = put_narrow_slot(p, q, *s, slots, starts, misses);
      q += kNumbers<K::kNarrowSlotWord>;
      return comma_after(put_comma_word_text(p, q, width));
    }
    case K::kLongZeroFilled:
      p = put_long_zero_filled(p, slots, starts[s->slot], s->least_digits);
      return pass_numbers(p, q, kNumbers<K::kLongZeroFilled>);
    case K::kWideZeroFilled:
      p = put_zero_filled(p, read_le32(q), s->least_digits);
      return pass_numbers(p, q, kNumbers<K::kWideZeroFilled>);
    case K::kWidePair:
      p = put_pair(p, read_le32(q), read_le32(q + 4), s->least_digits, s->width);
      return pass_numbers(p, q, kNumbers<K::kWidePair>);
    case K::kSingleDigits:
      return put_single_digits(p, q, s);
    case K::kWordText:
      put_one_word_text(p, q);
      return pass_text(p, q, s->width);
    case K::kShortText1:
      put_text_in_vectors<1>(p, q);
      return pass_text(p, q, s->width);
    case K::kShortText2:
      put_text_in_vectors<2>(p, q);
      return pass_text(p, q, s->width);
    case K::kShortText3:
      put_text_in_vectors<3>(p, q);
      return pass_text(p, q, s->width);
    case K::kShortText4:
      put_text_in_vectors<4>(p, q);
      return pass_text(p, q, s->width);
    case K::kWideText:
      put_wide_text_at_level(p, q, s->width);
      return pass_text(p, q, s->width);
    case K::kSkip:
      q += s->skipped;
      return comma_after(p);
  }
  unreachable();
}

// One line from its record's stored bytes at q, which it moves past (the
// steps pass over them exactly: check_plan), and its values' slots, whose
// starts begin at `starts`. One pointer for the record and the field,
// rather than a copy: with the copy in a register of its own, the starts
// went to the stack (+2.8% instructions on the narrow shape at AVX2).
inline char* place_line(char* p, const unsigned char*& q, const BatchLayoutT& layout, const char* slots,
                        const uint32_t* starts, uint32_t& misses) {
  const BatchStepT* const end = layout.steps + layout.count;
  for (const BatchStepT* s = layout.steps; s != end; ++s) p = place_step(p, q, s, slots, starts, misses);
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

// The planning passes, in the order plan_batch makes them.

// A step for each field, its values numbered in slot order; for each value
// of the first line, where it lies in the record and the least digits it
// prints. Returns the values.
uint32_t field_steps(BatchStepT* steps, const RecordPlanT& plan, bool convert_narrow, uint32_t* value_offsets,
                     int32_t* least) {
  uint32_t slots = 0;
  bool in_digit_run = false;
  for (int i = 0; i < plan.n; ++i) {
    const FieldT& f = plan.fields[i];
    const uint32_t first = slots;
    in_digit_run = kPrintsFourSingleDigits && f.single_digit_run > 0 &&
                   (in_digit_run || f.single_digit_run >= kSingleDigitGroup);
    steps[i] = step_of(f, slots, convert_narrow, in_digit_run);
    for (uint32_t k = first; k < slots; ++k) {
      value_offsets[k] = static_cast<uint32_t>(f.offset + uint64_t{4} * (k - first));
      // A pair's second value prints at least one digit, as "%d" does; a
      // long field's slot, all ten.
      least[k] = k > first ? 1 : steps[i].kind == BatchStepKindT::kLongZeroFilled ? kSlotDigits : f.least_digits;
    }
  }
  assert(slots <= 2 * kSlotCount);
  return slots;
}

// Whether step b continues a run that step a is in.
bool continues_run(const BatchStepT& a, const BatchStepT& b) {
  return a.kind == b.kind && (a.kind == BatchStepKindT::kZeroFilled ||
                              (a.kind == BatchStepKindT::kPair && a.width == b.width));
}

// The n steps at `from` into `to`, each run of kLongRun or more in one
// step; returns the steps.
int join_runs(BatchStepT* to, const BatchStepT* from, int n) {
  int count = 0;
  for (int i = 0; i < n;) {
    int end = i + 1;
    while (end < n && continues_run(from[i], from[end])) ++end;
    const auto run = static_cast<uint32_t>(end - i);
    if (run >= kLongRun) {
      BatchStepT& step = to[count++] = from[i];
      step.kind = step.kind == BatchStepKindT::kPair ? BatchStepKindT::kPairRun : BatchStepKindT::kZeroFilledRun;
      step.run = run;
    } else {
      for (int k = i; k < end; ++k) to[count++] = from[k];
    }
    i = end;
  }
  return count;
}

bool is_slot_field(const BatchStepT& s) {
  return s.kind == BatchStepKindT::kZeroFilled || s.kind == BatchStepKindT::kPair;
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

// Slot fields next to each other, two to a step, in place; returns the
// steps.
int join_slot_fields(BatchStepT* steps, int count) {
  int joined = 0;
  for (int i = 0; i < count; ++i) {
    const bool two = i + 1 < count && is_slot_field(steps[i]) && is_slot_field(steps[i + 1]);
    steps[joined++] = two ? two_fields_step(steps[i], steps[i + 1]) : steps[i];
    i += two ? 1 : 0;
  }
  return joined;
}

// The kind that prints step kind `number` and a word text after it in one
// step; `number` itself where there is none.
BatchStepKindT with_word_text(BatchStepKindT number) {
  return number == BatchStepKindT::kZeroFilled         ? BatchStepKindT::kZeroFilledWord
         : number == BatchStepKindT::kPair             ? BatchStepKindT::kPairWord
         : number == BatchStepKindT::kNarrowZeroFilled ? BatchStepKindT::kNarrowWord
         : number == BatchStepKindT::kNarrowSlot       ? BatchStepKindT::kNarrowSlotWord
                                                       : number;
}

// A number and a word text after it, in one step, in place; but not the
// fields after single digits that the group's step may skip. Returns the
// steps.
int join_word_texts(BatchStepT* steps, int count) {
  int joined = 0;
  int skippable = 0;
  for (int i = 0; i < count; ++i) {
    BatchStepT& step = steps[joined++] = steps[i];
    const bool may_be_skipped = skippable > 0;
    skippable = step.kind == BatchStepKindT::kSingleDigits ? kSingleDigitGroup - 1 : may_be_skipped ? skippable - 1 : 0;
    if (may_be_skipped || i + 1 == count || steps[i + 1].kind != BatchStepKindT::kWordText) continue;
    const BatchStepKindT kind = with_word_text(step.kind);
    if (kind == step.kind) continue;
    step.kind = kind;
    step.next_width = steps[++i].width;
  }
  return joined;
}

// A ZeroFilledWord step and a Pair after it, in one step, in place;
// returns the steps. After join_word_texts, which makes the first.
int join_word_pairs(BatchStepT* steps, int count) {
  int joined = 0;
  for (int i = 0; i < count; ++i) {
    BatchStepT& step = steps[joined++] = steps[i];
    const bool pair_next = i + 1 < count && steps[i + 1].kind == BatchStepKindT::kPair;
    if (step.kind != BatchStepKindT::kZeroFilledWord || !pair_next) continue;
    step.kind = BatchStepKindT::kZeroFilledWordPair;
    step.width = steps[++i].width;  // the pair's second; a number's own step leaves it 0
  }
  return joined;
}

// What place_line takes for granted of a plan, where asserts are checked:
// steps that print every field once and pass over the record's stored
// bytes exactly; values from slots in the order they were numbered, all of
// them; and after each step of single digits, whose group moves past the
// next three steps, three steps of one "%1.1d" field each.
void check_plan(const BatchLayoutT& batch, size_t record_stored, const RecordPlanT& plan) {
  uint64_t fields = 0;
  uint64_t stored = 0;
  uint32_t slots = 0;
  for (int i = 0; i < batch.count; ++i) {
    const BatchStepT& s = batch.steps[i];
    assert(row_of(s.kind).repeat == BatchRepeatT::kOnce || s.run >= kLongRun);
    assert(values_of(s) == 0 || s.slot == slots);
    fields += fields_of(s);
    stored += stored_of(s);
    slots += values_of(s);
    for (int k = 1; s.kind == BatchStepKindT::kSingleDigits && k < kSingleDigitGroup; ++k) {
      assert(i + k < batch.count);
      const BatchStepT& next = batch.steps[i + k];
      assert(next.kind == BatchStepKindT::kSingleDigits || next.kind == BatchStepKindT::kNarrowZeroFilled);
      assert(next.least_digits == 1 && stored_of(next) == kNumbers<BatchStepKindT::kSingleDigits>);
      (void)next;
    }
  }
  assert(fields == static_cast<uint64_t>(plan.n) && stored == record_stored && slots == batch.values);
  (void)fields;
  (void)stored;
  (void)slots;
  (void)record_stored;
  (void)plan;
}

// The first line's runs of at most `most` values, from the offsets of its
// values; returns how many.
uint32_t plan_runs(BatchLayoutT& batch, const uint32_t* value_offsets, uint32_t values, uint32_t most) {
  uint32_t runs = 0;
  for (uint32_t k = 0; k < values;) {
    batch.run_offsets[runs] = value_offsets[k];
    batch.run_firsts[runs++] = k;
    const uint32_t first = k;
    for (++k; k < values && k - first < most && value_offsets[k] == value_offsets[k - 1] + 4;) ++k;
  }
  return runs;
}

// How the first line's values are gathered for the kernel: in runs where
// they at least halve the copies, else one by one. The mixed shape gathers
// a line's 143 values in 47 copies where they took 143, and takes 2.6%
// less time (AVX2, 15 paired runs of ten dumps each); the narrow shapes
// take 2% more with runs, 2 copies of 16 bytes where their three values
// took 3 of 4 (paired runs).
void plan_gathering(BatchLayoutT& batch, const uint32_t* value_offsets) {
  batch.run_values = kMostRunValues;
  batch.runs = plan_runs(batch, value_offsets, batch.values, kMostRunValues);
  if (2 * batch.runs > batch.values) {
    batch.run_values = 1;
    batch.runs = plan_runs(batch, value_offsets, batch.values, 1);
  }
}

// The first line's least digits and runs for each of a batch's `lines`,
// the lines' records one after another, and least digits for the values
// that fill the batch's last group.
void repeat_for_lines(BatchLayoutT& batch, size_t lines, size_t stored) {
  const uint32_t values = batch.values;
  if (values == 0) return;
  for (size_t line = 1; line < lines; ++line) {
    for (uint32_t k = 0; k < values; ++k) batch.least[line * values + k] = batch.least[k];
    for (uint32_t r = 0; r < batch.runs; ++r) {
      batch.run_offsets[line * batch.runs + r] = static_cast<uint32_t>(line * stored) + batch.run_offsets[r];
      batch.run_firsts[line * batch.runs + r] = static_cast<uint32_t>(line * values) + batch.run_firsts[r];
    }
  }
  for (size_t k = lines * values; k < kBatchValues; ++k) batch.least[k] = 0;
}

// The steps of one layout, its values and how it gathers them.
void plan_layout(BatchLayoutT& layout, const RecordPlanT& plan, bool convert_narrow,
                 uint32_t* value_offsets) {
  BatchStepT steps[kSlotCount];
  layout.values = field_steps(steps, plan, convert_narrow, value_offsets, layout.least);
  layout.count = join_runs(layout.steps, steps, plan.n);
  layout.count = join_slot_fields(layout.steps, layout.count);
  layout.count = join_word_texts(layout.steps, layout.count);
  layout.count = join_word_pairs(layout.steps, layout.count);
  layout.dense = layout.values > 0 && plan.stored == 4 * uint64_t{layout.values};
  check_plan(layout, static_cast<size_t>(plan.stored), plan);
  layout.runs = 0;
  layout.run_values = 1;
  if (layout.values > 0) plan_gathering(layout, value_offsets);
}

// The lines of one batch at p, from their records at q; returns the end
// of the last line, and the narrow values that missed their shortcut in
// `missed`. Inlined by force: as a function of its own, g++ 12 gave the
// small shape 1.17 times its time at AVX2 in as many instructions, and
// with this loop written into put_record_batch's, 1.07 (30 runs each).
RECDUMP_ALWAYS_INLINE char* put_batch_lines(char* p, const unsigned char* q, size_t lines, const BatchLayoutT& layout,
                                            ConvertLevelT level, uint32_t& missed) {
  unsigned char values[4 * kBatchValues + kGatherSpill];
  char slots[(kBatchValues + kSpareSlots) * kDigitSlotSize];
  uint32_t starts[kBatchValues];
  std::memset(slots + kBatchValues * kDigitSlotSize, '0', kSpareSlots * kDigitSlotSize);  // read, never printed
  const size_t n = layout.values == 0 ? 0 : whole_groups(lines * layout.values);
  const unsigned char* from = q;
  if (n > 0 && !layout.dense) {
    if (layout.run_values == 1) {
      gather_values(values, q, layout.run_offsets, lines * layout.runs);
    } else {
      gather_runs(values, q, layout.run_offsets, layout.run_firsts, lines * layout.runs);
    }
    from = values;
  }
  // The values past the last line's convert too, into slots never
  // printed: garbage in the read slack or the values array.
  if (n > 0) convert_slots(level, from, layout.least, n, slots, starts);
  // A count of lines, up. The slot starts go to the stack here, a load
  // more in each step, which costs the narrow shapes 1.5% against the
  // loop before the step tables (AVX2 and AVX-512, 15 to 21 paired runs
  // of ten dumps each). The two forms of this loop that leave them a
  // register cost more elsewhere: ending at the records' end, the short
  // fields shape 12%; counting down, small 19%. A line end as a step of
  // its own, which goes on into the next line's first step so that
  // nothing is set up at each line, took 8% fewer instructions on narrow
  // and 12% fewer on small, but as long on every shape but small, which
  // took 1.11 times as long (AVX2 and AVX-512, 11 paired runs). A loop of
  // its own for plans of one step, with no loop over the steps, took 1.12
  // to 1.15 times as long on narrow and twin (AVX2 and AVX-512, 11 paired
  // runs).
  const uint32_t* line_starts = starts;
  uint32_t misses = 0;
  for (size_t line = 0; line < lines; ++line) {
    p = place_line(p, q, layout, slots, line_starts, misses);
    line_starts += layout.values;
  }
  missed = misses;
  return p;
}

}  // namespace

void plan_batch(BatchPlanT& batch, const RecordPlanT& plan) {
  assert(plan.stored <= UINT32_MAX / kBatchValues);
  batch.stored = static_cast<size_t>(plan.stored);
  uint32_t fitting_offsets[2 * kSlotCount];  // of the first line's values
  uint32_t converted_offsets[2 * kSlotCount];
  plan_layout(batch.fitting, plan, false, fitting_offsets);
  plan_layout(batch.converted, plan, true, converted_offsets);
  batch.narrow = batch.converted.values - batch.fitting.values;
  // Both layouts take batches of the same lines, as many as the converted
  // one's values fill, so that each batch's choice is made from as many
  // values. A line with nothing to convert is placed from its texts
  // alone, every line of the call in one batch.
  const uint32_t most = batch.converted.values;
  batch.lines_per_batch = most == 0 ? SIZE_MAX : kBatchValues / most;
  repeat_for_lines(batch.fitting, batch.lines_per_batch, batch.stored);
  repeat_for_lines(batch.converted, batch.lines_per_batch, batch.stored);
}

PlanTextT describe(const BatchLayoutT& layout) {
  StepNameT names[kSlotCount];
  for (int i = 0; i < layout.count; ++i) {
    const BatchStepT& s = layout.steps[i];
    names[i] = StepNameT{row_of(s.kind).name, row_of(s.kind).repeat == BatchRepeatT::kPerRun ? s.run : 0};
  }
  return plan_text(names, layout.count);
}

char* put_record_batch(char* p, const unsigned char* q, size_t count, const BatchPlanT& batch, ConvertLevelT level,
                       BatchChoiceT& choice) {
  assert(batch.fitting.values <= kBatchValues && batch.converted.values <= kBatchValues);
  while (count > 0) {
    const size_t lines = count < batch.lines_per_batch ? count : batch.lines_per_batch;
    uint32_t misses = 0;
    p = put_batch_lines(p, q, lines, choice.convert_narrow ? batch.converted : batch.fitting, level, misses);
    q += lines * batch.stored;
    // Where there are no narrow values to convert, the layouts are one.
    choice.convert_narrow = batch.narrow > 0 && uint64_t{misses} * kMisfitsToConvert > uint64_t{lines} * batch.narrow;
    count -= lines;
  }
  return p;
}
