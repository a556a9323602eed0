#include "app/termination_signals.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <QSocketNotifier>
#endif

namespace veltrane {

#if !defined(_WIN32)

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// [0] is read by the event loop, [1] written by the handler.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[std::size(kSignals)];

// Async-signal-safe: one write(2), errno kept for the code the signal interrupted. A full socket
// drops the byte, which loses nothing: the requests already waiting end the program the same way.
extern "C" void OnTerminationSignal(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  errno = savedErrno;
}

QString SystemError(const char* what) {
  return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool SetFlags(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) != -1;
}

void ClosePipe() {
  for (int& fd : gPipe) {
    if (fd != -1) close(fd);
    fd = -1;
  }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
  if (!FInstalled) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  delete FNotifier;
  ClosePipe();
}

bool TerminationSignals::Install(QString* error) {
  if (FInstalled) return true;
  if (gPipe[0] != -1) {
    *error = QStringLiteral("The termination signals are already handled");
    return false;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, gPipe) != 0) {
    *error = SystemError("Cannot create the termination signal socket");
    gPipe[0] = gPipe[1] = -1;
    return false;
  }
  if (!SetFlags(gPipe[0]) || !SetFlags(gPipe[1])) {
    *error = SystemError("Cannot set up the termination signal socket");
    ClosePipe();
    return false;
  }
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of the library files go on instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
      *error = SystemError("Cannot install the termination signal handler");
      for (size_t j = 0; j < i; ++j) sigaction(kSignals[j], &gPrevious[j], nullptr);
      ClosePipe();
      return false;
    }
  }
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadSignals);
  FInstalled = true;
  return true;
}

void TerminationSignals::ReadSignals() {
  unsigned char bytes[16];
  ssize_t count;
  while ((count = read(gPipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) emit Requested(bytes[i]);
  }
}

#else  // _WIN32: a GUI program there is ended through the session, not through signals.

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::Install(QString*) { return true; }

void TerminationSignals::ReadSignals() {}

#endif

}  // namespace veltrane
