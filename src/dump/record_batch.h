// Whole record lines a batch at a time, for the vector conversion levels:
// first every integer of the batch's lines is converted into a digit slot
// (convert.h), as many at once as the level's registers take, then each
// line is put together from its slots and its texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/cpu_level.h"
#include "dump/plan_text.h"
#include "format/record_plan.h"

// How a batch's line prints its fields: each kind once, with what one
// step of it covers:
//   X(kind, fields, values, numbers, repeat, then)
// the fields it prints; the values among them it prints from slots; the
// stored bytes of its integers; kOnce, or kPerRun where the step stands for
// `run` such fields and the three counts are per field; and the stored
// bytes after its integers: kNone, kText (its own text, `width` + 1),
// kNextText (the text after its number, `next_width` + 1) or kSkipped
// (`skipped`). The enum, the names and the counts come from this list, and
// a kind added here without its case in place_line's dispatch fails the
// build (-Werror=switch on record_batch.cpp). Widths are named in
// field_widths.h; a text's vectors of 16 bytes are counted by text_vectors.
#define RECDUMP_BATCH_STEPS(X)                                                                                \
  /* "%w.wd" with kMostNarrowDigits < w <= kMostSlotDigits, from its slot */                                  \
  X(ZeroFilled, 1, 1, 4, kOnce, kNone)                                                                        \
  /* "%k.kd.%-jd" with k <= kMostSlotDigits, from its two slots */                                            \
  X(Pair, 1, 2, 8, kOnce, kNone)                                                                              \
  /* `run` ZeroFilled fields in a row */                                                                      \
  X(ZeroFilledRun, 1, 1, 4, kPerRun, kNone)                                                                   \
  /* `run` Pair fields in a row, of one width */                                                              \
  X(PairRun, 1, 2, 8, kPerRun, kNone)                                                                         \
  /* two ZeroFilled fields in a row */                                                                        \
  X(TwoZeroFilled, 2, 2, 8, kOnce, kNone)                                                                     \
  /* a ZeroFilled field, then a Pair */                                                                       \
  X(ZeroFilledPair, 2, 3, 12, kOnce, kNone)                                                                   \
  /* a Pair field, then a ZeroFilled */                                                                       \
  X(PairZeroFilled, 2, 3, 12, kOnce, kNone)                                                                   \
  /* two Pair fields in a row */                                                                              \
  X(TwoPairs, 2, 4, 16, kOnce, kNone)                                                                         \
  /* a ZeroFilled field, then a WordText */                                                                   \
  X(ZeroFilledWord, 2, 1, 4, kOnce, kNextText)                                                                \
  /* a Pair field, then a WordText */                                                                         \
  X(PairWord, 2, 2, 8, kOnce, kNextText)                                                                      \
  /* a ZeroFilled field, a WordText, then a Pair */                                                           \
  X(ZeroFilledWordPair, 3, 3, 12, kOnce, kNextText)                                                           \
  /* a NarrowZeroFilled field, then a WordText */                                                             \
  X(NarrowWord, 2, 0, 4, kOnce, kNextText)                                                                    \
  /* "%w.wd" with w <= kMostNarrowDigits, from its slot: the converted layout's */                             \
  X(NarrowSlot, 1, 1, 4, kOnce, kNone)                                                                        \
  /* a NarrowSlot field, then a WordText */                                                                   \
  X(NarrowSlotWord, 2, 1, 4, kOnce, kNextText)                                                                \
  /* "%w.wd" with w <= kMostNarrowDigits, by the scalar shortcut when it fits, else the renderer */           \
  X(NarrowZeroFilled, 1, 0, 4, kOnce, kNone)                                                                  \
  /* "%w.wd" with kMostSlotDigits < w <= kMostLongDigits, from its slot */                                    \
  X(LongZeroFilled, 1, 1, 4, kOnce, kNone)                                                                    \
  /* "%w.wd" with w > kMostLongDigits, by the renderer */                                                     \
  X(WideZeroFilled, 1, 0, 4, kOnce, kNone)                                                                    \
  /* a pair with k > kMostSlotDigits, by the renderers */                                                     \
  X(WidePair, 1, 0, 8, kOnce, kNone)                                                                          \
  /* "%1.1d" followed by at least kSingleDigitGroup - 1 more, a group at a time while they are 0 to 9 */      \
  X(SingleDigits, 1, 0, 4, kOnce, kNone)                                                                      \
  /* "%-w.ws", 1 <= w <= kWidestWordText */                                                                   \
  X(WordText, 1, 0, 0, kOnce, kText)                                                                          \
  /* "%-w.ws", kWidestWordText < w <= 16 */                                                                   \
  X(ShortText1, 1, 0, 0, kOnce, kText)                                                                        \
  /* "%-w.ws", 16 < w <= 32 */                                                                                \
  X(ShortText2, 1, 0, 0, kOnce, kText)                                                                        \
  /* "%-w.ws", 32 < w <= 48 */                                                                                \
  X(ShortText3, 1, 0, 0, kOnce, kText)                                                                        \
  /* "%-w.ws", 48 < w <= kWidestShortText */                                                                  \
  X(ShortText4, 1, 0, 0, kOnce, kText)                                                                        \
  /* "%-w.ws", w > kWidestShortText */                                                                        \
  X(WideText, 1, 0, 0, kOnce, kText)                                                                          \
  /* prints nothing and passes over `skipped` stored bytes */                                                 \
  X(Skip, 1, 0, 0, kOnce, kSkipped)

enum class BatchStepKindT : uint8_t {
#define RECDUMP_BATCH_KIND(kind, fields, values, numbers, repeat, then) k##kind,
  RECDUMP_BATCH_STEPS(RECDUMP_BATCH_KIND)
#undef RECDUMP_BATCH_KIND
};

// 32 bytes, and aligned to 32, so that no step straddles a cache line: at
// the 4-byte alignment of its members the small shape ran 1.30 times
// slower at AVX2 (15 paired runs of ten dumps each).
struct alignas(32) BatchStepT {
  BatchStepKindT kind;
  int32_t least_digits;  // zero-filled values and a pair's first value
  uint32_t fits_below;   // the narrow kinds: as in FieldT
  int32_t width;         // a text's width; a pair's second value's width
  uint32_t slot;         // the slot of its value, or of a pair's first, among its line's
  uint32_t run;          // kZeroFilledRun and kPairRun: the fields they print; 1 elsewhere, never read
  uint32_t skipped;      // kSkip's stored bytes
  int32_t next_width;    // where two fields share a step: the second pair's second width, or the text's
};
static_assert(sizeof(BatchStepT) == 32, "a step is half a cache line");

// Values converted per batch: the lines of a batch share one call of the
// kernel, and their slots (16 bytes each, 8 KiB) stay in the L1 cache
// until they are placed.
constexpr size_t kBatchValues = 512;

// Values gathered by one copy of 16 bytes, where runs of them are chosen.
constexpr uint32_t kMostRunValues = 4;

// One way of printing a batch's lines: its steps, the values it converts
// and how it gathers them.
struct BatchLayoutT {
  BatchStepT steps[kSlotCount];
  int count;              // steps, at most one per field
  uint32_t values;        // converted per line
  // The records hold nothing but the converted values, back to back: the
  // kernel reads them where they are.
  bool dense;
  // The least digits each value of a batch prints, in slot order.
  int32_t least[kBatchValues];
  // The values are gathered in runs of values next to each other in a
  // record, up to run_values of them: for each run of a batch, where it
  // lies from the batch's first record, and its first value's place among
  // the batch's values.
  uint32_t run_offsets[kBatchValues];
  uint32_t run_firsts[kBatchValues];
  uint32_t runs;  // per line
  uint32_t run_values;  // 1 or kMostRunValues
};

// Narrow integers (width kMostNarrowDigits or less) print two ways: by the
// scalar shortcut while their values fit, which is cheapest, or from
// slots like the wider ones, which costs the same whatever the values, so
// that a narrow field holding wide values does not go value by value to
// the renderer. Each batch takes the layout that its previous batch's
// values asked for (BatchChoiceT), so that neither way is a mode an
// outlier can close.
struct BatchPlanT {
  BatchLayoutT fitting;    // narrow integers by the scalar shortcut
  BatchLayoutT converted;  // narrow integers from slots
  size_t stored;  // bytes of a record
  // The narrow integers per line that `converted` prints from slots; 0 when
  // the two layouts are one.
  uint32_t narrow;
  size_t lines_per_batch;  // of either layout: as many as the converted one's values fill
};

// A batch whose narrow values miss their shortcut more often than one in
// this many sends the next batch to the converted layout; one with fewer,
// to the fitting one: where the two cost the same. On files of the short
// fields shape (8 x I 3) with misses at random, the converted layout took
// 0.74 times the fitting one's time at one miss in 4, 0.94 at one in 8,
// 1.10 at one in 16 and 1.25 at one in 64 (AVX2, 11 paired runs each).
constexpr uint32_t kMisfitsToConvert = 10;

// What the last batch's values asked of the next, kept by the caller from
// call to call.
struct BatchChoiceT {
  bool convert_narrow;
};

// The steps of the plan's fields. The plan must fit the read buffer, as
// the whole-record path requires: a batch keeps its records' offsets in
// 32 bits.
void plan_batch(BatchPlanT& batch, const RecordPlanT& plan);

// A layout's steps by name (plan_text.h).
PlanTextT describe(const BatchLayoutT& layout);

// As put_record_lines (record_line.h), at a vector conversion level: the
// reader's slack must follow the records, as the kernels read whole groups
// of values. Each batch takes the layout `choice` names, and leaves there
// the one its own misses ask for: those of every narrow value it printed,
// the single digits a group passed to the renderer apart.
char* put_record_batch(char* p, const unsigned char* q, size_t count, const BatchPlanT& batch, ConvertLevelT level,
                       BatchChoiceT& choice);
