// The fuzzer's starting inputs: the shapes of the test fixtures, each also
// with the stream settings the fuzzer reads from the reserved header bytes.
#pragma once

#include <string>
#include <vector>

struct SeedT {
  std::string name;  // also its file name in a corpus directory
  std::string bytes;
};

// Up to 16 KiB each, for the campaign of small inputs.
std::vector<SeedT> seed_inputs();

// Up to 256 KiB each: more than 4096 records, for the campaign of large
// inputs.
std::vector<SeedT> large_seed_inputs();
