// One field of a record rendered into memory by its plan: the field-by-field
// path's renderer, for records the line loop cannot take whole.
#pragma once

#include "format/record_plan.h"

// Field f from its stored bytes at q, at p, which has room for f.longest
// bytes and the renderers' slack. Returns the end of what it printed.
char* put_field(char* p, const unsigned char* q, const FieldT& f);
