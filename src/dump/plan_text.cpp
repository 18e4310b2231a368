/*
 * Folds neighbouring steps alike in name and run into one counted entry, appending each to a fixed
 * buffer.
 */
#include "dump/plan_text.h"

#include <cstdio>

PlanTextT plan_text(const StepNameT* steps, int count) {
  PlanTextT t{};
  size_t used = 0;
  for (int i = 0; i < count;) {
    // Names compare by address, so equal text stored twice would not fold.
    int same = 1;
    while (i + same < count && steps[i + same].name == steps[i].name && steps[i + same].run == steps[i].run) ++same;
    const char* space = used > 0 ? " " : "";
    char run[16] = "";
    char times[16] = "";
    if (steps[i].run > 0) std::snprintf(run, sizeof run, "(%u)", static_cast<unsigned>(steps[i].run));
    if (same > 1) std::snprintf(times, sizeof times, "*%d", same);
    const int n = std::snprintf(t.text + used, sizeof t.text - used, "%s%s%s%s", space, steps[i].name, run, times);
    // A cut entry is already null-terminated; adding n would leave no room to subtract from.
    if (n < 0 || static_cast<size_t>(n) >= sizeof t.text - used) break;
    used += static_cast<size_t>(n);
    i += same;
  }
  return t;
}
