#include "library/library_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/library/unprivileged_child.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

TEST(LibraryPathsTest, DerivePathTable) {
  const std::string longFolder = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  struct Case {
    std::string base, extension, expected;
  } cases[] = {
      {"/c/A/X.EXE", "tre", "/c/A/X.tre"},
      {"veltrane", "tre", "veltrane.tre"},
      {"/usr/local/bin/veltrane", "idx", "/usr/local/bin/veltrane.idx"},
      {"/opt/v1.2.345/veltrane", "dat", "/opt/v1.2.345/veltrane.dat"},  // dots only in the folder
      {"/opt/app/lib.v2.exe", "tre", "/opt/app/lib.v2.tre"},
      {"/opt/app/name.ab", "tre", "/opt/app/name.ab.tre"},    // two characters after the dot
      {"/opt/app/name.abcd", "tre", "/opt/app/name.abcd.tre"},  // four
      {"/opt/app/a.b.c", "tre", "/opt/app/a.b.c.tre"},  // the three characters hold a dot
      {"/opt/app/.abc", "tre", "/opt/app/.abc.tre"},    // no name before the dot
      {"/opt/app/X.EXE", "tre.new", "/opt/app/X.tre.new"},
      {longFolder + "/X.EXE", "chm", longFolder + "/X.chm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.extension);
    EXPECT_EQ(DerivePath(c.base, c.extension).string(), c.expected);
  }
}

TEST(LibraryPathsTest, FromBase_NamesEveryFileAfterTheBase) {
  LibraryPaths p = LibraryPaths::FromBase("/c/A/X.EXE");
  EXPECT_EQ(p.outline, "/c/A/X.tre");
  EXPECT_EQ(p.index, "/c/A/X.idx");
  EXPECT_EQ(p.data, "/c/A/X.dat");
  EXPECT_EQ(p.compaction, "/c/A/X.tmp");
  // The commit files are all distinct from the library files and from each other.
  const fs::path all[] = {p.outline, p.index,    p.data,   p.compaction,
                          p.newOutline, p.newIndex, p.commit, p.lock};
  for (size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(all[i].parent_path(), "/c/A");
    for (size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]);
  }
}

// The folders live under the system's temporary folder, so that an unprivileged child (nobody,
// when the tests run as root) can reach them whatever the checkout's own permissions are.
class ChooseLibraryBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/veltrane_paths_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    FRoot = name;
    fs::permissions(FRoot, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(FRoot / "bin");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(FRoot / "bin", fs::perms::owner_all, ec);
    fs::remove_all(FRoot);
  }
  void Touch(const fs::path& file) { std::ofstream(file).put('a'); }
  fs::path FRoot;
};

TEST_F(ChooseLibraryBaseTest, WritableExeFolder_LibraryLivesBesideExe) {
  fs::path exe = FRoot / "bin" / "veltrane";
  EXPECT_EQ(ChooseLibraryBase(exe, FRoot / "user"), exe);
  EXPECT_FALSE(fs::exists(FRoot / "user"));
}

TEST_F(ChooseLibraryBaseTest, MissingExeFolder_FallsBackToUserFolderAndCreatesIt) {
  fs::path exe = FRoot / "gone" / "veltrane";
  EXPECT_EQ(ChooseLibraryBase(exe, FRoot / "user" / "data"), FRoot / "user" / "data" / "veltrane");
  EXPECT_TRUE(fs::is_directory(FRoot / "user" / "data"));
}

TEST_F(ChooseLibraryBaseTest, ReadOnlyExeFolder_UsesUserFolderUnlessOnlyTheExeFolderHasALibrary) {
  const fs::path exe = FRoot / "bin" / "veltrane";
  const fs::path user = FRoot / "user";
  fs::create_directories(user);
  fs::permissions(user, fs::perms::all);
  fs::permissions(FRoot / "bin", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const auto choose = [&] { return ChooseLibraryBase(exe, user).string(); };
  auto lock = [&] {
    fs::permissions(FRoot / "bin", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  };
  lock();
  EXPECT_EQ(RunUnprivileged(FRoot, choose), (user / "veltrane").string());
  // A library on a read-only medium is still shown (read-only) when the user has none elsewhere.
  fs::permissions(FRoot / "bin", fs::perms::owner_all);
  Touch(FRoot / "bin" / "veltrane.tre");
  lock();
  EXPECT_EQ(RunUnprivileged(FRoot, choose), exe.string());
  // Once the user keeps a library of their own, that one is theirs.
  Touch(user / "veltrane.tre");
  EXPECT_EQ(RunUnprivileged(FRoot, choose), (user / "veltrane").string());
}

TEST_F(ChooseLibraryBaseTest, LibraryOfAnotherUserBesideWritableExe_DoesNotReplaceTheUsersOwn) {
  // One run as root made a library beside the executable in a folder everybody may write into;
  // the user's own library in their data folder stays theirs.
  const fs::path exe = FRoot / "bin" / "veltrane";
  const fs::path user = FRoot / "user";
  fs::create_directories(user);
  fs::permissions(user, fs::perms::all);
  fs::permissions(FRoot / "bin", fs::perms::all);
  for (const char* name : {"veltrane.tre", "veltrane.idx", "veltrane.dat", "veltrane.lck"}) {
    Touch(FRoot / "bin" / name);
    fs::permissions(FRoot / "bin" / name, fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::others_read);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  Touch(user / "veltrane.tre");
  EXPECT_EQ(RunUnprivileged(FRoot, [&] { return ChooseLibraryBase(exe, user).string(); }),
            (user / "veltrane").string());
}

TEST_F(ChooseLibraryBaseTest, InstalledProgram_KeepsTheLibraryInTheUserFolder) {
  // PREFIX/bin/veltrane beside PREFIX/share/veltrane is an installed program, even where bin is
  // writable (root running /usr/bin/veltrane).
  const fs::path prefix = FRoot / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "veltrane");
  const fs::path exe = prefix / "bin" / "veltrane";
  EXPECT_EQ(InstalledDataFolder(exe), prefix / "share" / "veltrane");
  EXPECT_EQ(ChooseLibraryBase(exe, FRoot / "user"), FRoot / "user" / "veltrane");
  // A build-tree or portable copy is not installed.
  EXPECT_EQ(InstalledDataFolder(FRoot / "bin" / "veltrane"), fs::path());
  EXPECT_EQ(InstalledDataFolder(FRoot / "app" / "veltrane"), fs::path());
  // Only a portable copy whose library could not stay beside it has moved; the installed one
  // keeps its library in the user's folder by design.
  EXPECT_FALSE(LibraryMovedFromExeFolder(exe, FRoot / "user" / "veltrane"));
  EXPECT_TRUE(LibraryMovedFromExeFolder(FRoot / "app" / "veltrane", FRoot / "user" / "veltrane"));
  EXPECT_FALSE(LibraryMovedFromExeFolder(FRoot / "app" / "veltrane", FRoot / "app" / "veltrane"));
}

}  // namespace
}  // namespace veltrane
