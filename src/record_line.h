// A whole record line, or one field of it, rendered into memory with the
// renderers of field_render.h.
#pragma once

#include <cstddef>

#include "record_plan.h"

// Room a record line needs: its longest output and the renderers' slack.
uint64_t line_room(const RecordPlanT& plan);

// How each field's values have been going lately. While a field's values
// fit its width (see FieldT::fits_below), or a pair's second values are
// small, the line takes a shortcut for them; once one does not, the field
// goes to the general renderer, whose work has no branch on the value,
// until the modes are reset. So a field of mixed values costs one
// mispredicted branch per reset, not one per value.
struct FieldModesT {
  bool fitting[kSlotCount];
  bool small_second[kSlotCount];
};

void reset_modes(FieldModesT& modes);

// Renders `count` records whose stored bytes follow one another from q,
// each with its commas and line end, at p, which has room for `count`
// longest lines and the slack (see line_room). The reader's slack must
// follow the records. Returns the end of the last line.
char* put_record_lines(char* p, const unsigned char* q, size_t count, const RecordPlanT& plan, FieldModesT& modes);

// One field at p, which has room for f.longest bytes and the slack.
char* put_field(char* p, const unsigned char* q, const FieldT& f);
