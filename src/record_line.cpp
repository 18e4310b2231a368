#include "record_line.h"

#include "field_render.h"

uint64_t line_room(const RecordPlanT& plan) { return plan.longest + kRenderSlack; }

char* put_record_line(char* p, const unsigned char* q, const RecordPlanT& plan) {
  const FieldT* const end = plan.fields + plan.n;
  for (const FieldT* f = plan.fields; f != end; ++f) {
    switch (f->kind) {
      case FieldKindT::kInteger:
        p = put_integer(p, q, *f);
        break;
      case FieldKindT::kPair:
        p = put_pair(p, q, *f);
        break;
      case FieldKindT::kText:
        p = put_text_field(p, q, *f);
        break;
      case FieldKindT::kBad:
        break;  // an empty field; its warning is given apart
    }
    q += f->stored;
    *p++ = ',';
  }
  p[-1] = '\n';  // in place of the comma after the last field
  return p;
}

char* put_field(char* p, const unsigned char* q, const FieldT& f) {
  switch (f.kind) {
    case FieldKindT::kInteger:
      return put_integer(p, q, f);
    case FieldKindT::kPair:
      return put_pair(p, q, f);
    case FieldKindT::kText:
      return put_text_field(p, q, f);
    case FieldKindT::kBad:
      break;
  }
  return p;
}
