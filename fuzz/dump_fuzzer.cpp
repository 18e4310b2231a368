// The libFuzzer entry: every input is a record file for the dump check.
#include <cstddef>
#include <cstdint>

#include "dump_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_dump_input(data, size);
  return 0;
}
