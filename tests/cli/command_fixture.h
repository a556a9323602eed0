// The library fixture with a way to run one veltrane-lib command line in process.
#ifndef VELTRANE_TESTS_CLI_COMMAND_FIXTURE_H_
#define VELTRANE_TESTS_CLI_COMMAND_FIXTURE_H_

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/library_fixture.h"

namespace veltrane::testing {

class CommandFixture : public LibraryFixture {
 protected:
  struct Run {
    int code;
    std::string out;
    std::string err;
  };

  static Run Command(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = cli::RunCommandLine(args, out, err);
    return {code, out.str(), err.str()};
  }

  // The library as the commands name it: its outline file.
  std::string Lib() const { return FPaths.outline.string(); }
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_CLI_COMMAND_FIXTURE_H_
