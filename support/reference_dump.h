// The dump written the plain way: one read per field and one printf per
// field, with conversion patterns built from the documented templates.
// Tests, the fuzzer and the benchmark hold the real dump against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ReferenceIoT {
  size_t (*read)(void* ctx, void* dst, size_t n);  // fewer than n only at the end
  void (*print)(void* ctx, const char* pattern, ...);
  void (*warn)(void* ctx, const char* pattern, ...);
  void* ctx;
};

void reference_dump(const ReferenceIoT& io);

struct ReferenceOutputT {
  std::string out;
  std::string err;
};

// Up to n bytes of `file` from `pos` into dst, as fread gives them, moving
// pos on: how every reader over a file in memory takes its bytes.
size_t read_held_file(const std::string& file, size_t& pos, void* dst, size_t n);

// The reference over a file held in memory.
ReferenceOutputT reference_dump_bytes(const std::string& file);
