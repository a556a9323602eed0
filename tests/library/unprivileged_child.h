// Runs a piece of a test in a child process that has only the powers permissions give it.
#ifndef VELTRANE_TESTS_LIBRARY_UNPRIVILEGED_CHILD_H_
#define VELTRANE_TESTS_LIBRARY_UNPRIVILEGED_CHILD_H_

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace veltrane {

// Runs body in a child process without the power to write where permissions forbid it (as
// nobody when the tests run as root) and returns what body reported. A child that cannot even
// reach folder says so, so that a test cannot pass or fail for that reason.
inline std::string RunUnprivileged(const std::filesystem::path& folder,
                                   const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    std::string report;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      report = "cannot drop privileges";
    } else if (::access(folder.c_str(), X_OK) != 0) {
      report = "cannot reach " + folder.string();
    } else {
      report = body();
    }
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

}  // namespace veltrane

#endif  // VELTRANE_TESTS_LIBRARY_UNPRIVILEGED_CHILD_H_
