// A plan's steps named as text, one name for each step, for the tests that
// pin which steps the planners choose: describe() in record_line.h and
// record_batch.h.
#pragma once

#include <cstddef>
#include <cstdint>

// One step as describe() names it: its kind's name, and the fields of its
// run where it prints a run (0 elsewhere).
struct StepNameT {
  const char* name;
  uint32_t run;
};

// The names in order, separated by spaces: a run as "ZeroFilledRun(16)",
// n steps in a row of one name as "Name*n". Cut short, but ended, where
// it would outgrow the room.
struct PlanTextT {
  char text[4096];
};

PlanTextT plan_text(const StepNameT* steps, int count);
