// Prints the integer conversion level recdump chooses on this machine, as
// built: the benchmark reports it beside its figures.
#include <cstdio>

#include "convert/cpu_level.h"

int main() {
  std::printf("%s\n", convert_level_name(machine_convert_level()));
  return 0;
}
