// The tables that go through the whole-record path run at every
// conversion level the machine has: a fixture gives each in turn to the
// dump harness, and puts the machine's own back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "convert/cpu_level.h"
#include "dump_harness.h"
#include "convert/level_table.h"

// Every row of the levels' table that runs at the machine's level: portable
// first, and the others up to the machine's.
inline std::vector<ConvertLevelT> machine_levels() {
  std::vector<ConvertLevelT> levels;
  for (const LevelRowT& row : kLevelRows) {
    if (level_runs_at(row.level, machine_convert_level())) levels.push_back(row.level);
  }
  return levels;
}

inline std::string level_test_name(const testing::TestParamInfo<ConvertLevelT>& info) {
  return convert_level_name(info.param);
}

class AtEveryLevel : public testing::TestWithParam<ConvertLevelT> {
 protected:
  void SetUp() override { set_harness_level(GetParam()); }
  void TearDown() override { set_harness_level(machine_convert_level()); }
};

// Runs the suite `fixture`, derived from AtEveryLevel, at every level.
#define INSTANTIATE_AT_EVERY_LEVEL(fixture) \
  INSTANTIATE_TEST_SUITE_P(Level, fixture, testing::ValuesIn(machine_levels()), level_test_name)

// Names the level in failure messages.
inline void PrintTo(ConvertLevelT level, std::ostream* os) { *os << convert_level_name(level); }
