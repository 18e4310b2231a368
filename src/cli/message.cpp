/*
 * Joins the parts in a stack buffer, or a malloc'd one when they exceed it, for a single sink
 * write; an empty message never reaches the sink.
 */
#include "cli/message.h"

#include <cstdlib>
#include <cstring>

int send_message(MessageSinkT sink, const char* const* parts, size_t count) {
  size_t size = 0;
  for (size_t i = 0; i < count; ++i) size += std::strlen(parts[i]);
  if (size == 0) return 0;
  char local[kMessageOnStack];
  char* const text = size <= sizeof local ? local : static_cast<char*>(std::malloc(size));
  if (!text) {
    // The first failed write stops the message, with earlier parts already out.
    for (size_t i = 0; i < count; ++i) {
      if (const int error = sink.write(sink.ctx, parts[i], std::strlen(parts[i]))) return error;
    }
    return 0;
  }
  char* end = text;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = std::strlen(parts[i]);
    std::memcpy(end, parts[i], n);
    end += n;
  }
  const int error = sink.write(sink.ctx, text, size);
  if (text != local) std::free(text);
  return error;
}
