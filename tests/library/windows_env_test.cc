// What the Windows file layer adds to the POSIX one's contract: wide-character paths, the lock
// held by a handle and dropped with its process, and renames that cannot replace an open file.
// (The store's own, crash and fault tests run against it as well.)
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHoldLockVariable = "VELTRANE_TEST_HOLD_LOCK";
constexpr const char* kHoldFileVariable = "VELTRANE_TEST_HOLD_FILE";

// Starts this test program again running only the named test, with variable set to file's
// UTF-8 path, and waits until the child has written file + ".ready".
PROCESS_INFORMATION StartChild(const wchar_t* test, const char* variable, const fs::path& file) {
  wchar_t exe[MAX_PATH];
  EXPECT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + test;
  const std::u8string utf8 = file.u8string();
  EXPECT_TRUE(::SetEnvironmentVariableA(variable, reinterpret_cast<const char*>(utf8.c_str())));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &child);
  ::SetEnvironmentVariableA(variable, nullptr);
  EXPECT_TRUE(started);
  const fs::path ready = fs::path(file) += ".ready";
  for (int i = 0; i < 600 && started && !fs::exists(ready); ++i) ::Sleep(50);
  EXPECT_TRUE(fs::exists(ready)) << "the child never got the file";
  return child;
}

void EndChild(PROCESS_INFORMATION child, bool kill) {
  if (kill) ::TerminateProcess(child.hProcess, 9);
  ::WaitForSingleObject(child.hProcess, INFINITE);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
}

using WindowsEnvTest = StoreTest;

TEST_F(WindowsEnvTest, LibraryInChineseFolder_SavesAndReopensUnderWideNames) {
  const fs::path folder = Folder() / u8"中文书库";
  fs::create_directory(folder);
  const LibraryPaths paths = LibraryPaths::FromBase(folder / u8"书目.EXE");
  {
    LibraryStore store(nullptr, paths);
    ASSERT_TRUE(store.Open().IsOk());
    Outline& outline = store.GetOutline();
    store.SetCurrentNode(outline.Append(nullptr, "\xD6\xD0\xCE\xC4"));
    ASSERT_TRUE(store.SaveTitleText("\xC4\xE3\xBA\xC3").IsOk());
    ASSERT_TRUE(store.SaveOutline().IsOk());
    ASSERT_TRUE(store.CompactLibrary().IsOk());  // renames over the data file it holds open
  }
  EXPECT_TRUE(fs::exists(folder / L"\u4E66\u76EE.tre"));
  EXPECT_TRUE(fs::exists(folder / L"\u4E66\u76EE.idx"));
  EXPECT_TRUE(fs::exists(folder / L"\u4E66\u76EE.dat"));
  LibraryStore store(nullptr, paths);
  ASSERT_TRUE(store.Open().IsOk());
  ASSERT_EQ(store.GetOutline().Count(), 1);
  EXPECT_EQ(StateOf(store).texts, std::vector<std::string>{"\xC4\xE3\xBA\xC3"});
}

TEST_F(WindowsEnvTest, Errors_NameTheFileInUtf8WithTheSystemsReason) {
  Env* env = Env::Default();
  const fs::path missing = Folder() / u8"没有.tre";
  std::string contents;
  const Status s = env->ReadFile(missing, &contents);
  EXPECT_TRUE(s.IsNotFound());
  EXPECT_EQ(s.Message(), "Cannot open file " + missing.string());
  EXPECT_NE(s.Message().find("\xE6\xB2\xA1\xE6\x9C\x89.tre"), std::string::npos);  // 没有.tre
  EXPECT_FALSE(s.Reason().empty());
  std::unique_ptr<SequentialFile> file;
  EXPECT_TRUE(env->NewSequentialFile(Folder(), &file).IsIOError());  // a folder is no file
}

TEST_F(WindowsEnvTest, RenameOntoOpenFile_IsRefusedUntilItIsClosed) {
  Env* env = Env::Default();
  EXPECT_FALSE(env->CanReplaceOpenFiles());
  const fs::path target = Folder() / "a.dat", source = Folder() / "a.tmp";
  ASSERT_TRUE(WriteWholeFile(env, target, "old").IsOk());
  ASSERT_TRUE(WriteWholeFile(env, source, "new").IsOk());
  std::unique_ptr<RandomRWFile> open;
  ASSERT_TRUE(env->NewRandomRWFile(target, &open).IsOk());
  const Status refused = env->RenameFile(source, target);
  EXPECT_TRUE(refused.IsIOError());
  EXPECT_EQ(refused.Message(), "Cannot rename file " + source.string() + " to " + target.string());
  open.reset();
  ASSERT_TRUE(env->RenameFile(source, target).IsOk());
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_FALSE(fs::exists(source));
}

// The child's half of the next test: takes the lock named in the variable, says so with a file
// beside it, and waits to be killed.
TEST(WindowsEnvChild, HoldLock) {
  const char* lock_file = std::getenv(kHoldLockVariable);
  if (lock_file == nullptr) GTEST_SKIP() << "only run as the child of LockHeldByDeadProcess";
  std::unique_ptr<FileLock> lock;
  const fs::path file(reinterpret_cast<const char8_t*>(lock_file));
  ASSERT_TRUE(Env::Default()->LockFile(file, &lock).IsOk());
  ASSERT_TRUE(WriteWholeFile(Env::Default(), fs::path(file) += ".ready", "").IsOk());
  ::Sleep(INFINITE);
}

TEST_F(WindowsEnvTest, Lock_IsBusyWhileHeld_AndFreedWhenTheHoldingProcessDies) {
  Env* env = Env::Default();
  const fs::path lock_file = Folder() / u8"锁.lck";
  {
    std::unique_ptr<FileLock> first, second;
    ASSERT_TRUE(env->LockFile(lock_file, &first).IsOk());
    EXPECT_TRUE(env->LockFile(lock_file, &second).IsBusy());  // a second handle, same process
    first.reset();
    EXPECT_TRUE(env->LockFile(lock_file, &second).IsOk());
  }

  const PROCESS_INFORMATION child =
      StartChild(L"WindowsEnvChild.HoldLock", kHoldLockVariable, lock_file);
  ASSERT_FALSE(HasFailure());

  std::unique_ptr<FileLock> lock;
  const Status busy = env->LockFile(lock_file, &lock);
  EXPECT_TRUE(busy.IsBusy());
  EXPECT_EQ(busy.Message(), "File " + lock_file.string() + " is locked by another program");
  EndChild(child, true);
  EXPECT_TRUE(env->LockFile(lock_file, &lock).IsOk());
}

// The child's half of the next test: holds the file open without sharing it, as a virus
// scanner or an indexer does for a moment, then lets go.
TEST(WindowsEnvChild, HoldFileBriefly) {
  const char* held = std::getenv(kHoldFileVariable);
  if (held == nullptr) GTEST_SKIP() << "only run as the child of FileHeldBriefly";
  const fs::path file(reinterpret_cast<const char8_t*>(held));
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteWholeFile(Env::Default(), fs::path(file) += ".ready", "").IsOk());
  ::Sleep(400);
  ::CloseHandle(h);
}

TEST_F(WindowsEnvTest, FileHeldBrieflyByAnotherProgram_RenameOpenAndRemoveWaitForIt) {
  Env* env = Env::Default();
  const fs::path target = Folder() / u8"书.idx", source = Folder() / u8"书.idx.new";
  struct Step {
    const char* name;
    std::function<Status()> run;
  };
  const Step steps[] = {
      {"rename over it", [&] { return env->RenameFile(source, target); }},
      {"open it", [&] {
         std::unique_ptr<RandomRWFile> file;
         return env->NewRandomRWFile(target, &file);
       }},
      {"remove it", [&] { return env->RemoveFile(target); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(WriteWholeFile(env, target, "old").IsOk());
    ASSERT_TRUE(WriteWholeFile(env, source, "new").IsOk());
    fs::remove(fs::path(target) += ".ready");
    const PROCESS_INFORMATION child = StartChild(L"WindowsEnvChild.HoldFileBriefly",
                                                 kHoldFileVariable, target);
    ASSERT_NE(child.hProcess, nullptr);
    const Status s = step.run();
    EndChild(child, false);
    EXPECT_TRUE(s.IsOk()) << s.Message() << ": " << s.Reason();
  }
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace veltrane
