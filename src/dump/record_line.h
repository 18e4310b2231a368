// Whole record lines rendered into memory with the renderers of
// field_render.h, from a layout compiled into one small step per field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/plan_text.h"
#include "format/record_plan.h"

// Room `count` record lines need: their longest output and the
// renderers' slack.
uint64_t lines_room(const RecordPlanT& plan, uint64_t count);

// How the whole-record path prints a field, with every choice that the
// width alone makes taken once, so that the line's loop does one dispatch
// per field and reads one small step. Each kind once, with what one step
// of it covers:
//   X(kind, fields, values, numbers, then)
// the fields it prints; the integers among them; their stored bytes; and
// then the stored bytes after those: kNone, or kStepStored, the step's own
// `stored`. The enum, the names and the counts come from this list, and a
// kind added here without its case in the loop's dispatch fails the build
// (-Werror=switch on record_line.cpp). Widths are named in field_widths.h.
#define RECDUMP_LINE_STEPS(X)                                                                       \
  /* "%w.wd" with w < kMostInt32Digits */                                                           \
  X(ZeroFilled, 1, 1, 4, kNone)                                                                     \
  /* "%w.wd" with w >= kMostInt32Digits, which every int32 fits */                                  \
  X(WideZeroFilled, 1, 1, 4, kNone)                                                                 \
  /* "%1.1d" followed by at least kSingleDigitGroup - 1 more, on SSE2 hosts */                      \
  X(SingleDigits, 1, 1, 4, kNone)                                                                   \
  /* "%w.wd.%-jd" */                                                                                \
  X(Pair, 1, 2, 8, kNone)                                                                           \
  /* "%-w.ws", 1 <= w <= kWidestWordText */                                                         \
  X(WordText, 1, 0, 0, kStepStored)                                                                 \
  /* "%-w.ws", kWidestWordText < w <= kWidestShortText */                                           \
  X(ShortText, 1, 0, 0, kStepStored)                                                                \
  /* "%-w.ws", w > kWidestShortText */                                                              \
  X(WideText, 1, 0, 0, kStepStored)                                                                 \
  /* prints nothing and passes over its stored bytes */                                             \
  X(Skip, 1, 0, 0, kStepStored)

enum class LineStepKindT : uint8_t {
#define RECDUMP_LINE_KIND(kind, fields, values, numbers, then) k##kind,
  RECDUMP_LINE_STEPS(RECDUMP_LINE_KIND)
#undef RECDUMP_LINE_KIND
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

// 32 bytes rather than the 28 its members take, so that no step straddles
// a cache line. When they took 24 that made the line loop 13% faster on
// the short fields shape and 7% on small (paired runs, gcc 12, AMD EPYC);
// at 28 the two shapes run the same with and without it (+1.6% and -2.4%
// without, within the noise of 15 paired runs of ten dumps each).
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
static_assert(sizeof(LineStepT) == 32, "a step is half a cache line");

struct LinePlanT {
  LineStepT steps[kSlotCount];
  int count;
  size_t stored;  // bytes of a record
};

// The steps of the plan's fields, one each, with their modes reset. The
// plan must fit the read buffer, as the whole-record path requires: the
// steps keep its sizes in 32 bits.
void plan_line(LinePlanT& line, const RecordPlanT& plan);

// The plan's steps by name (plan_text.h).
PlanTextT describe(const LinePlanT& line);

// Every step back to trying its shortcuts.
void reset_modes(LinePlanT& line);

// Renders `count` records whose stored bytes follow one another from q,
// each with its commas and line end, at p, which has room for `count`
// longest lines and the slack (see lines_room). The reader's slack must
// follow the records. Returns the end of the last line.
char* put_record_lines(char* p, const unsigned char* q, size_t count, LinePlanT& line);
