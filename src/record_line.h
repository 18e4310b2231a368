// Whole record lines rendered into memory with the renderers of
// field_render.h, from a layout compiled into one small step per field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_plan.h"

// Room `count` record lines need: their longest output and the
// renderers' slack.
uint64_t lines_room(const RecordPlanT& plan, uint64_t count);

// How the whole-record path prints a field, with every choice that the
// width alone makes taken once, so that the line's loop does one dispatch
// per field and reads one small step.
enum class LineStepKindT : uint8_t {
  kZeroFilled,      // "%w.wd" with w < kMostInt32Digits (field_widths.h)
  kWideZeroFilled,  // "%w.wd" with w >= kMostInt32Digits, which every int32 fits
  kSingleDigits,    // "%1.1d" followed by at least three more such fields, on SSE2 hosts
  kPair,            // "%w.wd.%-jd"
  kWordText,        // "%-w.ws", 1 <= w <= kWidestWordText
  kShortText,       // "%-w.ws", kWidestWordText < w <= kWidestShortText
  kWideText,        // "%-w.ws", w > kWidestShortText
  kSkip,            // prints nothing and passes over its stored bytes
};

// A step also keeps how its field's values have been going lately. While
// they fit the width (see FieldT::fits_below), or a pair's second values
// are small, the line takes a shortcut for them; a value that does not
// takes the general renderer, whose work has no branch on the value, and
// counts a miss. After kMostMisses misses the field goes to the general
// renderer alone until the modes are reset. So a column with a rare
// outlier keeps its shortcut, at a mispredicted branch per outlier (the
// outlier shape, 1 value in 100, ran 23% faster than when the first
// outlier closed the shortcut, paired runs), and a field of mixed values
// costs kMostMisses mispredicted branches per reset, not one per value.
constexpr uint8_t kMostMisses = 64;

// 32 bytes rather than 24, so that no step straddles a cache line: the
// line loop ran 13% faster on the short fields shape and 7% on small
// (paired runs, gcc 12, AMD EPYC).
struct alignas(32) LineStepT {
  LineStepKindT kind;
  bool fitting;
  bool small_second;
  uint8_t misses;         // values that did not fit since the reset
  uint8_t second_misses;  // a pair's second values that were not small
  int32_t least_digits;   // integers and a pair's first value, as in FieldT
  uint32_t fits_below;    // as in FieldT
  int32_t second_width;   // a pair's second value, as in FieldT
  int32_t text_width;     // a text's printed width
  uint32_t stored;        // bytes of the record the field takes
};

struct LinePlanT {
  LineStepT steps[kSlotCount];
  int count;
  size_t stored;  // bytes of a record
};

// The steps of the plan's fields, one each, with their modes reset. The
// plan must fit the read buffer, as the whole-record path requires.
void plan_line(LinePlanT& line, const RecordPlanT& plan);

// Every step back to trying its shortcuts.
void reset_modes(LinePlanT& line);

// Renders `count` records whose stored bytes follow one another from q,
// each with its commas and line end, at p, which has room for `count`
// longest lines and the slack (see lines_room). The reader's slack must
// follow the records. Returns the end of the last line.
char* put_record_lines(char* p, const unsigned char* q, size_t count, LinePlanT& line);
