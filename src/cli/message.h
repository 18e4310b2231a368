// Messages to the user, each put together first and written in one write,
// so that it stays whole beside what other processes write to the same
// stream.
#pragma once

#include <cstddef>

// Takes a whole message: 0, or the errno of a failed write.
struct MessageSinkT {
  int (*write)(void* ctx, const char* text, size_t size);
  void* ctx;
};

// The parts, one after the other, as one message in one write. A message
// of up to kMessageOnStack bytes takes no memory, so that a lack of memory
// can still be reported; a longer one (a name that long) takes memory, and
// without it goes out part by part.
constexpr size_t kMessageOnStack = 4096;
int send_message(MessageSinkT sink, const char* const* parts, size_t count);
