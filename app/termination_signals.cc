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
#else
#include <windows.h>

#include <QMetaObject>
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

#else  // _WIN32

// A window program is ended through the session (commitDataRequest, see TerminationClose). When
// it runs with a console (started with one attached), closing that console, Ctrl+C, logoff and
// shutdown reach it as console control events instead: the system calls the handler on a thread
// of its own and ends the process as soon as the handler returns (for a close, within about five
// seconds anyway). So the handler passes the request to the event loop and waits until the
// program is done with it.
namespace {

TerminationSignals* gInstance = nullptr;
HANDLE gDone = nullptr;  // set once the program no longer needs the process kept alive

BOOL WINAPI OnConsoleControl(DWORD event) {
  TerminationSignals* instance = gInstance;
  if (instance == nullptr) return FALSE;
  QMetaObject::invokeMethod(
      instance, [instance, event] { emit instance->Requested(int(event)); }, Qt::QueuedConnection);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;  // the process goes on
  ::WaitForSingleObject(gDone, INFINITE);
  return TRUE;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() {
  if (!FInstalled) return;
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  gInstance = nullptr;
  ::SetEvent(gDone);  // a handler still waiting lets the system end the process now
}

bool TerminationSignals::Install(QString* error) {
  if (FInstalled) return true;
  if (gInstance != nullptr) {
    *error = QStringLiteral("The termination signals are already handled");
    return false;
  }
  if (gDone == nullptr) gDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(gDone);
  gInstance = this;
  if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
    gInstance = nullptr;
    *error = QStringLiteral("Cannot install the console control handler");
    return false;
  }
  FInstalled = true;
  return true;
}

void TerminationSignals::ReadSignals() {}

#endif

}  // namespace veltrane
