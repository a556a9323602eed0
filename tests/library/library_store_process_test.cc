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
#include "tests/library/unprivileged_child.h"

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

// Tests that drop privileges: their folders lie under a fresh folder of the system's temporary
// folder that everybody may enter, not under the test temporary folder, which lies in the build
// tree (inside a home folder of mode 0700, nobody could reach it and every test would fail for
// that reason instead of the one it checks).
class UnprivilegedStoreTest : public StoreTest {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = std::string(P_tmpdir) + "/veltrane_unprivileged_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ASSERT_EQ(::chmod(pattern.c_str(), 0755), 0);
    Root() = pattern;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
  }
  std::filesystem::path TempRoot() const override { return Root(); }
  static std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
  }
};

TEST_F(UnprivilegedStoreTest, NewLibraryInReadOnlyFolder_IsCannotCreateFile) {
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  const std::string report = RunUnprivileged(Folder(), [&] {
    LibraryStore store(nullptr, Paths());
    Status s = store.Open();
    return s.ToString() + (store.IsOpen() ? " open" : " closed");
  });
  EXPECT_EQ(report, "Cannot create file " + Paths().lock.string() + " (" +
                        std::strerror(EACCES) + ") closed");
  EXPECT_FALSE(std::filesystem::exists(Paths().outline));
}

TEST_F(UnprivilegedStoreTest, SaveInFolderMadeReadOnly_FailsClearlyAndKeepsOffset) {
  MakeLibrary("A\r\n", {"a"});
  { LibraryStore store(nullptr, Paths()); ASSERT_TRUE(store.Open().IsOk()); }  // makes the lock
  const std::string data = ReadBytes(Paths().data);
  for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data, &Paths().lock}) {
    ASSERT_EQ(::chmod(file->c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  const std::string report = RunUnprivileged(Folder(), [&] {
    LibraryStore store(nullptr, Paths());
    Status s = store.Open();
    if (!s.IsOk()) return "open: " + s.ToString();
    store.SetCurrentNode(store.GetOutline().First());
    const std::string save = store.SaveTitleText("b").ToString();
    // Closing tries again, and again: the text must not pile up in the data file.
    (void)store.SaveTitleText("b");
    (void)store.SaveTitleText("b");
    std::string text;
    (void)store.LoadTitleText(store.CurrentNode(), &text);
    return save + " | " + text + " | " + store.SaveOutline().ToString();
  });
  const std::string denied = std::string(" (") + std::strerror(EACCES) + ")";
  EXPECT_EQ(report, "Cannot create file " + Paths().newIndex.string() + denied + " | a | " +
                        "Cannot create file " + Paths().newOutline.string() + denied);
  EXPECT_EQ(ReadBytes(Paths().data), data) << "a failed save leaves the data file as it was";
  ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
  EXPECT_EQ(Snapshot().texts, std::vector<std::string>{"a"});
}

// A store opened in a folder that cannot be written reads the library all the same.
TEST_F(UnprivilegedStoreTest, LibraryInReadOnlyFolder_OpensForReadingOnly) {
  MakeLibrary("A\r\n\tB\r\n", {"a", "b"});
  std::filesystem::remove(Paths().lock);
  for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data}) {
    ASSERT_EQ(::chmod(file->c_str(), 0444), 0);
  }
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  const std::string report = RunUnprivileged(Folder(), [&] {
    LibraryStore store(nullptr, Paths());
    const Status s = store.Open();
    const bool refused = !s.IsOk() && store.LastOpenFailure() == LibraryStore::OpenFailure::kNotWritable;
    const Status r = store.OpenReadOnly();
    std::string text;
    (void)store.LoadTitleText(store.GetOutline().AtPosition(1), &text);
    return std::string(refused ? "refused" : "opened?") + " | " + r.ToString() + " | " + text;
  });
  EXPECT_EQ(report, "refused | OK | b");
  EXPECT_FALSE(std::filesystem::exists(Paths().lock));
}

// Two names for the same files (a hard-link copy, symbolic links to them): only one program
// may write them, or each appends where the other just did.
TEST_F(StoreProcesses, SameFilesThroughAnotherName_AreBusy) {
  MakeLibrary("A\r\n", {"a"});
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "symbolic links" : "hard links");
    const std::filesystem::path other = Folder() / (symbolic ? "sym" : "hard");
    std::filesystem::create_directory(other);
    const LibraryPaths copy = LibraryPaths::FromBase(other / "lib.exe");
    for (const auto& [from, to] : {std::pair{Paths().outline, copy.outline},
                                   std::pair{Paths().index, copy.index},
                                   std::pair{Paths().data, copy.data}}) {
      if (symbolic) {
        std::filesystem::create_symlink(from, to);
      } else {
        std::filesystem::create_hard_link(from, to);
      }
    }
    LibraryStore first(nullptr, Paths());
    ASSERT_TRUE(first.Open().IsOk());
    LibraryStore second(nullptr, copy);
    const Status s = second.Open();
    EXPECT_TRUE(s.IsBusy()) << s.ToString();
    EXPECT_FALSE(second.IsOpen());
    first.SetCurrentNode(first.GetOutline().First());
    EXPECT_TRUE(first.SaveTitleText("a, again").IsOk());
    first.Close();
    EXPECT_TRUE(second.Open().IsOk());
    LibraryStore reader(nullptr, Paths());
    EXPECT_TRUE(reader.OpenReadOnly().IsOk()) << "reading takes no lock";
  }
}

}  // namespace
}  // namespace veltrane
