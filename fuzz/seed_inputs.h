// The fuzzer's starting inputs: the shapes of the test fixtures, each also
// with the stream settings the fuzzer reads from the reserved header bytes.
#pragma once

#include <string>
#include <vector>

struct SeedT {
  std::string name;  // also its file name in a corpus directory
  std::string bytes;
};

std::vector<SeedT> seed_inputs();
