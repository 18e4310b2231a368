// Whole record lines a batch at a time, for the vector conversion levels:
// first every integer of the batch's lines is converted into a digit slot
// (convert.h), as many at once as the level's registers take, then each
// line is put together from its slots and its texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu_level.h"
#include "record_plan.h"

enum class BatchStepKindT : uint8_t {
  kZeroFilled,       // "%w.wd" with kMostNarrowDigits < w <= kMostSlotDigits (field_widths.h), from its slot
  kPair,             // "%k.kd.%-jd" with k <= kMostSlotDigits, from its two slots
  kZeroFilledRun,    // `run` kZeroFilled fields in a row
  kPairRun,          // `run` kPair fields in a row, of one width
  kTwoZeroFilled,    // two kZeroFilled fields in a row
  kZeroFilledPair,   // a kZeroFilled field, then a kPair
  kPairZeroFilled,   // a kPair field, then a kZeroFilled
  kTwoPairs,         // two kPair fields in a row
  kZeroFilledWord,   // a kZeroFilled field, then a kWordText
  kPairWord,         // a kPair field, then a kWordText
  kNarrowWord,       // a kNarrowZeroFilled field, then a kWordText
  kNarrowZeroFilled, // "%w.wd" with w <= kMostNarrowDigits, by the scalar shortcut when it fits, else the renderer
  kLongZeroFilled,   // "%w.wd" with kMostSlotDigits < w <= kMostLongDigits, from its slot
  kWideZeroFilled,   // "%w.wd" with w > kMostLongDigits, by the renderer
  kWidePair,         // a pair with k > kMostSlotDigits, by the renderers
  kSingleDigits,     // "%1.1d" followed by at least three more, four at a time while they are 0 to 9
  kWordText,         // "%-w.ws", 1 <= w <= kWidestWordText
  kShortText1,       // "%-w.ws", kWidestWordText < w <= 16
  kShortText2,       // "%-w.ws", 16 < w <= 32
  kShortText3,       // "%-w.ws", 32 < w <= 48
  kShortText4,       // "%-w.ws", 48 < w <= kWidestShortText
  kWideText,         // "%-w.ws", w > kWidestShortText
  kSkip,             // prints nothing and passes over `skipped` stored bytes
};

// 32 bytes, as LineStepT (record_line.h): at 28 the small shape ran 11%
// slower (paired runs).
struct alignas(32) BatchStepT {
  BatchStepKindT kind;
  int32_t least_digits;  // zero-filled values and a pair's first value
  uint32_t fits_below;   // kNarrowZeroFilled: as in FieldT
  int32_t width;         // a text's width; a pair's second value's width
  uint32_t slot;         // the slot of its value, or of a pair's first, among its line's
  uint32_t run;          // kZeroFilledRun and kPairRun: the fields they print; 1 elsewhere, never read
  uint32_t skipped;      // kSkip's stored bytes
  int32_t next_width;    // where two fields share a step: the second pair's second width, or the text's
};

// Values converted per batch: the lines of a batch share one call of the
// kernel, and their slots (16 bytes each, 8 KiB) stay in the L1 cache
// until they are placed.
constexpr size_t kBatchValues = 512;

// Values gathered by one copy of 16 bytes, where runs of them are chosen.
constexpr uint32_t kMostRunValues = 4;

struct BatchPlanT {
  BatchStepT steps[kSlotCount];
  int count;              // steps, at most one per field
  size_t stored;          // bytes of a record
  uint32_t values;        // converted per line
  size_t lines_per_batch;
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

// The steps of the plan's fields. The plan must fit the read buffer, as
// the whole-record path requires.
void plan_batch(BatchPlanT& batch, const RecordPlanT& plan);

// As put_record_lines (record_line.h), at a vector conversion level: the
// reader's slack must follow the records, as the kernels read whole groups
// of values.
char* put_record_batch(char* p, const unsigned char* q, size_t count, const BatchPlanT& batch, ConvertLevelT level);
