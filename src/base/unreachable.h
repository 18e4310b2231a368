// Tells the compiler that a place cannot be reached, as after a switch
// over every kind of a step: it spares the jump table its range check.
#pragma once

[[noreturn]] inline void unreachable() {
#if defined(_MSC_VER) && !defined(__clang__)
  __assume(0);
#else
  __builtin_unreachable();
#endif
}
