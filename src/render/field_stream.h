// Fields too large for a buffer: their padding, or a text longer than the
// read buffer, is streamed through the writer instead of rendered whole.
#pragma once

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "format/record_plan.h"

// A field whose longest output exceeds the write buffer, from its stored
// bytes at q, which the reader holds whole.
void put_streamed_field(ByteWriterT& out, const unsigned char* q, const FieldT& f);

// How putting one field ended: printed whole, or not at all because the
// data ended first or its bytes could not be held.
enum class FieldEndT { kDone, kDataEnded, kNoMemory };

// A text field longer than the read buffer, read from `in` and consumed.
FieldEndT put_long_text(ByteReaderT& in, ByteWriterT& out, int32_t width);
