#include "library/library_paths.h"
#include "library/writable_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

class ChooseLibraryBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("paths_test_" + std::to_string(::getpid()));
    fs::remove_all(FRoot);
    fs::create_directories(FRoot / "bin");
  }
  void TearDown() override {
    fs::permissions(FRoot / "bin", fs::perms::owner_all);
    fs::remove_all(FRoot);
  }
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

TEST_F(ChooseLibraryBaseTest, ReadOnlyExeFolder_UsesUserFolderUnlessLibraryIsThere) {
  fs::path exe = FRoot / "bin" / "veltrane";
  fs::permissions(FRoot / "bin", fs::perms::owner_read | fs::perms::owner_exec);
  if (IsWritableFolder(FRoot / "bin")) GTEST_SKIP() << "permissions not enforced (root)";
  EXPECT_EQ(ChooseLibraryBase(exe, FRoot / "user"), FRoot / "user" / "veltrane");
  fs::permissions(FRoot / "bin", fs::perms::owner_all);
  std::ofstream(FRoot / "bin" / "veltrane.tre").put('a');
  fs::permissions(FRoot / "bin", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ChooseLibraryBase(exe, FRoot / "user"), exe);
}

}  // namespace
}  // namespace veltrane
