// The store among processes and permissions: one program per library, a crashed holder leaves
// no stuck lock, a read-only folder gives clear errors.
#include "library/library_store.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

using StoreProcesses = StoreTest;

TEST_F(StoreProcesses, SecondStoreOnSameLibrary_IsBusyUntilFirstCloses) {
  LibraryStore first(nullptr, Paths());
  ASSERT_TRUE(first.Open().IsOk());
  LibraryStore second(nullptr, Paths());
  Status s = second.Open();
  EXPECT_TRUE(s.IsBusy()) << s.ToString();
  EXPECT_EQ(s.Message(), "The library " + Paths().outline.string() + " is open in another program");
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(first.SaveOutline().IsOk());  // the refused open disturbed nothing
  first.Close();
  EXPECT_TRUE(second.Open().IsOk());
}

TEST_F(StoreProcesses, LockOfKilledProcess_IsReleased) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LibraryStore store(nullptr, Paths());
    const char c = store.Open().IsOk() ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();  // holds the library until killed
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  LibraryStore store(nullptr, Paths());
  EXPECT_TRUE(store.Open().IsBusy());
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
  Status s = store.Open();
  EXPECT_TRUE(s.IsOk()) << s.ToString();
}

// Runs body in a child process without the power to write where permissions forbid it (as
// nobody when the tests run as root) and returns what body reported.
std::string RunUnprivileged(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    std::string report;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      report = "cannot drop privileges";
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

TEST_F(StoreProcesses, NewLibraryInReadOnlyFolder_IsCannotCreateFile) {
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  const std::string report = RunUnprivileged([&] {
    LibraryStore store(nullptr, Paths());
    Status s = store.Open();
    return s.ToString() + (store.IsOpen() ? " open" : " closed");
  });
  EXPECT_EQ(report, "Cannot create file " + Paths().lock.string() + " (" +
                        std::strerror(EACCES) + ") closed");
  EXPECT_FALSE(std::filesystem::exists(Paths().outline));
}

TEST_F(StoreProcesses, SaveInFolderMadeReadOnly_FailsClearlyAndKeepsOffset) {
  MakeLibrary("A\r\n", {"a"});
  { LibraryStore store(nullptr, Paths()); ASSERT_TRUE(store.Open().IsOk()); }  // makes the lock
  for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data, &Paths().lock}) {
    ASSERT_EQ(::chmod(file->c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  const std::string report = RunUnprivileged([&] {
    LibraryStore store(nullptr, Paths());
    Status s = store.Open();
    if (!s.IsOk()) return "open: " + s.ToString();
    store.SetCurrentNode(store.GetOutline().First());
    const std::string save = store.SaveTitleText("b").ToString();
    std::string text;
    (void)store.LoadTitleText(store.CurrentNode(), &text);
    return save + " | " + text + " | " + store.SaveOutline().ToString();
  });
  const std::string denied = std::string(" (") + std::strerror(EACCES) + ")";
  EXPECT_EQ(report, "Cannot create file " + Paths().newIndex.string() + denied + " | a | " +
                        "Cannot create file " + Paths().newOutline.string() + denied);
  ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
  EXPECT_EQ(Snapshot().texts, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace veltrane
