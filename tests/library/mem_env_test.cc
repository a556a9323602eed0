/*
 * Tests an in-memory file environment for the behaviour that callers of a real file system count
 * on: handles that outlive the name they were opened by, failures that name the file, and locks
 * that shut out a second holder. Each test builds its own MemEnv, fills it with SetFile or through
 * the calls under test, and checks the outcome through ReadAll, Files or file identities. The last
 * test runs a LibraryStore on such an environment from first open through saving and compaction to
 * reopening.
 */
#include "library/mem_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/library_paths.h"
#include "library/library_store.h"

namespace veltrane {
namespace {

// Reads as many bytes as the handle reports, then cuts the string to the count really read, so a
// short read shows up as missing text and not as trailing NULs. It returns a value, so it has to
// use EXPECT: ASSERT works just in void functions.
std::string ReadAll(RandomRWFile& file) {
  uint64_t size = 0;
  EXPECT_TRUE(file.Size(&size).IsOk());
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_TRUE(file.Read(0, bytes.size(), bytes.data(), &got).IsOk());
  bytes.resize(got);
  return bytes;
}

TEST(MemEnvTest, OpenFileKeepsItsFileThroughRenameRemoveAndReplace) {
  MemEnv env;
  env.SetFile("d/a", "old");
  std::unique_ptr<RandomRWFile> open;
  // The name is spelled differently from the one given to SetFile; the open succeeds because both
  // spellings lead to one file.
  ASSERT_TRUE(env.NewRandomRWFile("d/./a", &open).IsOk());
  FileIdentity before;
  ASSERT_TRUE(env.GetFileIdentity("d/a", &before).IsOk());

  env.SetFile("d/b", "new");
  ASSERT_TRUE(env.RenameFile("d/b", "d/a").IsOk());  // replaces the open file's name
  EXPECT_FALSE(env.FileExists("d/b"));
  EXPECT_EQ(ReadAll(*open), "old");
  const std::string_view piece = "!";
  // Offset 3 is the end of "old", so this write grows the file by one byte. The map compared below
  // still shows "new", which proves the byte went to the displaced file.
  ASSERT_TRUE(open->Write(3, {&piece, 1}).IsOk());
  EXPECT_EQ(ReadAll(*open), "old!");
  EXPECT_EQ(env.Files(), (std::map<std::string, std::string>{{"d/a", "new"}}));

  FileIdentity after;
  ASSERT_TRUE(env.GetFileIdentity("d/a", &after).IsOk());
  EXPECT_NE(after.inode, before.inode);
  ASSERT_TRUE(env.RenameFile("d/a", "d/c").IsOk());
  FileIdentity renamed;
  ASSERT_TRUE(env.GetFileIdentity("d/c", &renamed).IsOk());
  EXPECT_EQ(renamed, after);  // a rename changes nothing of the file itself

  // Creating over an existing name truncates that very file.
  std::unique_ptr<RandomRWFile> c;
  // This handle is opened before the file is created again. If creation put a fresh file under the
  // name, the handle would go on reading "new" instead of the empty text.
  ASSERT_TRUE(env.NewRandomRWFile("d/c", &c).IsOk());
  std::unique_ptr<WritableFile> w;
  ASSERT_TRUE(env.NewWritableFile("d/c", &w).IsOk());
  EXPECT_EQ(ReadAll(*c), "");
  ASSERT_TRUE(w->Append("xy").IsOk());
  EXPECT_EQ(ReadAll(*c), "xy");
  ASSERT_TRUE(w->Close().IsOk());
  EXPECT_FALSE(w->Append("z").IsOk());
  FileIdentity written;
  ASSERT_TRUE(env.GetFileIdentity("d/c", &written).IsOk());
  // The comparison is strict: a modification time that stood still across the truncation and the
  // append would fail.
  EXPECT_GT(written.modifiedNs, renamed.modifiedNs);
}

TEST(MemEnvTest, MissingFilesAndReadOnlyOpensFailWithTheFileNamed) {
  MemEnv env;
  std::string bytes;
  std::unique_ptr<RandomRWFile> file;
  std::unique_ptr<SequentialFile> sequential;
  uint64_t size = 0;
  // The calls run while the list is being built, in the order written, and the loop below merely
  // inspects the kept statuses.
  const std::vector<std::pair<std::string, Status>> cases = {
      {"Cannot open file x", env.ReadFile("x", &bytes)},
      {"Cannot open file x", env.NewRandomRWFile("x", &file)},
      {"Cannot open file x", env.NewReadOnlyRandomFile("x", &file)},
      {"Cannot open file x", env.NewSequentialFile("x", &sequential)},
      {"Cannot open file x", env.GetFileSize("x", &size)},
      {"Cannot remove file x", env.RemoveFile("x")},
      {"Cannot rename file x to y", env.RenameFile("x", "y")},
  };
  for (const auto& [message, status] : cases) {
    SCOPED_TRACE(message);
    EXPECT_TRUE(status.IsNotFound());
    EXPECT_EQ(status.Message(), message);
  }
  // None of the failed calls may leave an entry behind under "x" or "y".
  EXPECT_TRUE(env.Files().empty());

  env.SetFile("r", "abc");
  ASSERT_TRUE(env.NewReadOnlyRandomFile("r", &file).IsOk());
  const std::string_view piece = "z";
  const Status write = file->Write(0, {&piece, 1});
  EXPECT_TRUE(write.IsIOError());
  EXPECT_EQ(write.Message(), "Cannot write file r");
  EXPECT_FALSE(file->Truncate(0).IsOk());
  EXPECT_EQ(ReadAll(*file), "abc");
}

TEST(MemEnvTest, LocksAreExclusiveUntilReleased) {
  MemEnv env;
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(env.LockFile("lib.lck", &first).IsOk());
  EXPECT_TRUE(env.FileExists("lib.lck"));
  EXPECT_TRUE(env.LockFile("lib.lck", &second).IsBusy());
  // Destroying the lock object is what releases the lock; there is no separate unlock call here.
  first.reset();
  EXPECT_TRUE(env.LockFile("lib.lck", &second).IsOk());

  env.SetFile("lib.dat", "");
  std::unique_ptr<RandomRWFile> a, b;
  ASSERT_TRUE(env.NewRandomRWFile("lib.dat", &a).IsOk());
  ASSERT_TRUE(env.NewRandomRWFile("lib.dat", &b).IsOk());
  ASSERT_TRUE(a->LockExclusive().IsOk());
  // This lock belongs to the handle: two handles on one file compete even within one process, and
  // destroying the holder lets the other in.
  EXPECT_TRUE(b->LockExclusive().IsBusy());
  a.reset();
  EXPECT_TRUE(b->LockExclusive().IsOk());
}

// The store's whole life on the in-memory files: what it saves and compacts reads back, a second
// open is refused while the first holds the library, and nothing is written anywhere else.
TEST(MemEnvTest, StoreSavesCompactsAndReopensInMemory) {
  MemEnv env;
  const LibraryPaths paths = LibraryPaths::FromBase("/nowhere/lib.exe");
  {
    // The end of this block destroys both stores and so lets go of the library; without that the
    // open further down would be refused as busy.
    LibraryStore store(&env, paths);
    ASSERT_TRUE(store.Open().IsOk());
    LibraryStore second(&env, paths);
    EXPECT_TRUE(second.Open().IsBusy());
    Outline::Node* a = store.GetOutline().Insert(nullptr, 0, "A");
    Outline::Node* b = store.GetOutline().Insert(nullptr, 1, "B");
    // SaveTitleText takes no node and writes to the current one, so the current node has to be set
    // before each title's text is saved.
    store.SetCurrentNode(a);
    ASSERT_TRUE(store.SaveTitleText("\xc4\xe3\xba\xc3").IsOk());
    store.SetCurrentNode(b);
    ASSERT_TRUE(store.SaveTitleText("old").IsOk());
    // Saving again replaces "old", and after compaction the last check finds no trace of it in
    // lib.dat.
    ASSERT_TRUE(store.SaveTitleText("new").IsOk());
    ASSERT_TRUE(store.SaveOutline().IsOk());
    ASSERT_TRUE(store.CompactLibrary().IsOk());
  }
  EXPECT_FALSE(std::filesystem::exists("/nowhere"));
  LibraryStore again(&env, paths);
  ASSERT_TRUE(again.Open().IsOk());
  EXPECT_TRUE(again.Warnings().empty());
  std::vector<std::string> texts;
  const Outline& outline = again.GetOutline();
  for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
    std::string text;
    ASSERT_TRUE(again.LoadTitleText(n, &text).IsOk());
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"\xc4\xe3\xba\xc3", "new"}));
  EXPECT_EQ(env.Files().at("/nowhere/lib.dat").find("old"), std::string::npos);
}

}  // namespace
}  // namespace veltrane
