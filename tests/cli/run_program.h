// Runs a program with arguments (UTF-8) and no shell; gives its exit status and standard output.
#ifndef VELTRANE_TESTS_CLI_RUN_PROGRAM_H_
#define VELTRANE_TESTS_CLI_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace veltrane::testing {

// -1 when the program could not be started or did not exit normally. Standard error is dropped.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out);

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_CLI_RUN_PROGRAM_H_
