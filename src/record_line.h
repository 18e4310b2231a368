// A whole record line, or one field of it, rendered into memory with the
// renderers of field_render.h.
#pragma once

#include "record_plan.h"

// Room a record line needs at p: its longest output and the renderers' slack.
uint64_t line_room(const RecordPlanT& plan);

// Renders the record whose stored bytes are at q, with its commas and line
// end, at p, which has line_room() bytes. q must be followed by the reader's
// slack. Returns the end of the line.
char* put_record_line(char* p, const unsigned char* q, const RecordPlanT& plan);

// One field at p, which has room for f.longest bytes and the slack.
char* put_field(char* p, const unsigned char* q, const FieldT& f);
