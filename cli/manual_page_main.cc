// Writes the manual page veltrane-lib(1) to standard output (a build step: packaging/ installs
// what it writes), from the table the tool's --help is printed from.
#include <iostream>

#include "cli/commands.h"

int main() {
  veltrane::cli::PrintManualPage(std::cout);
  std::cout.flush();
  return std::cout ? 0 : 1;
}
