// A record's layout as the dump uses it, worked out once from the header:
// the header fixes every width, so nothing about a field's shape is decided
// again per record.
#pragma once

#include <cstdint>

#include "format/record_format.h"

struct FieldT {
  FieldKindT kind;
  unsigned char type;
  int32_t width;
  // Integers and a pair's first value: the fewest digits printed. w for
  // "%w.wd", 0 for w = 0 (where 0 prints nothing), 1 for a plain "%d".
  int32_t least_digits;
  // Magnitudes below this have at most least_digits digits and so print
  // in exactly that many.
  uint32_t fits_below;
  // A pair's second value, "%-jd": the width it is space-filled to.
  int32_t second_width;
  // Integers of width 1 from this field on, this one included: the
  // whole-record path may print four such at once.
  int32_t single_digit_run;
  uint64_t stored;   // bytes in a record
  uint64_t offset;   // where in the record it starts
  uint64_t longest;  // most bytes it prints
};

struct RecordPlanT {
  FieldT fields[kSlotCount];
  int n;
  int bad_fields[kSlotCount];  // the fields of a bad type, in order
  int bad_count;
  uint64_t stored;   // bytes of a record
  uint64_t longest;  // most bytes of a record line, commas and line end included
  bool reads_any;    // false: the end of the data is never met
};

void plan_record(RecordPlanT& plan, const HeaderT& e, int n);
