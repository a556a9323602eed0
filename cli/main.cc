// veltrane-lib: a command-line tool over a Veltrane library's files (see cli/commands.h).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = veltrane::cli::RunCommandLine(args, std::cout, std::cerr, isatty(2) != 0);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "veltrane-lib: cannot write to standard output\n";
    return veltrane::cli::kExitFailure;
  }
  return code;
}
