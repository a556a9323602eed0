/*
 * Checks that reading places survive a trip through a file, and that a damaged or absent file
 * yields no places. Saved() encodes three fixed places, Write puts the bytes on disk, and Load
 * brings them back into an object that may already hold others. Write works through a temporary
 * beside the target, lib.pos.new, so the later tests plant a leftover file or a folder under that
 * name.
 */
#include "library/reading_positions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/env.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

class ReadingPositionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, so the folder is wiped before use.
    FFolder = fs::temp_directory_path() / ("positions_test_" + std::to_string(::getpid()));
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
    FFile = ReadingPositions::FileFor(FFolder / "lib.tre");
  }
  void TearDown() override { fs::remove_all(FFolder); }
  void WriteBytes(const std::string& bytes) { std::ofstream(FFile, std::ios::binary) << bytes; }
  // The fields are record, text length, caret and top. Records are set out of order, and {900, 5,
  // 5, 5} puts the caret at the very end of its text.
  std::string Saved() {
    ReadingPositions positions;
    positions.Set({40, 300, 120, 80});
    positions.Set({0, 12, 3, 0});
    positions.Set({900, 5, 5, 5});
    return positions.Encode();
  }
  fs::path FFolder, FFile;
};

TEST_F(ReadingPositionsTest, SavedPlacesReadBackByRecordAndLength) {
  EXPECT_EQ(FFile.filename(), "lib.pos");
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), FFile, Saved()).IsOk());
  EXPECT_FALSE(fs::exists(FFolder / "lib.pos.new"));
  ReadingPositions loaded;
  loaded.Load(Env::Default(), FFile);
  ASSERT_EQ(loaded.Size(), 3u);
  // Filling the object from a file does not count as a change.
  EXPECT_FALSE(loaded.Changed());
  const std::optional<ReadingPosition> place = loaded.Find(40, 300);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->caret, 120);
  EXPECT_EQ(place->top, 80);
  // A record holding a text of another length is another text (the library was replaced or
  // the entry belongs to a record since rewritten).
  EXPECT_FALSE(loaded.Find(40, 301).has_value());
  EXPECT_FALSE(loaded.Find(41, 300).has_value());
  // Setting the same place again is no change; another place for the same record replaces it.
  loaded.Set({40, 300, 120, 80});
  EXPECT_FALSE(loaded.Changed());
  loaded.Set({40, 300, 7, 0});
  EXPECT_TRUE(loaded.Changed());
  EXPECT_EQ(loaded.Size(), 3u);
  EXPECT_EQ(loaded.Find(40, 300)->caret, 7);
}

TEST_F(ReadingPositionsTest, MissingOrDamagedFiles_ReadAsNoPlaces) {
  const std::string good = Saved();
  std::string badChecksum = good;
  // Flips a single bit, so the file keeps its right length and differs in content alone.
  badChecksum[20] ^= 1;
  std::string negative = good;
  negative[15 + 4 + 8] = '\xFF';  // caret of the first entry
  negative[15 + 4 + 11] = '\xFF';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another file", "hello, world, not a place file at all"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"cut inside an entry", good.substr(0, 15 + 4 + 20)},
      {"longer", good + "x"},
      {"checksum", badChecksum},
      {"a changed entry", negative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(c.bytes);
    ReadingPositions loaded;
    // A place held beforehand must go too: Load empties the object even when it rejects the file,
    // hence 0 and not 1.
    loaded.Set({1, 1, 1, 1});
    loaded.Load(Env::Default(), FFile);
    EXPECT_EQ(loaded.Size(), 0u);
  }
  fs::remove(FFile);
  ReadingPositions none;
  none.Load(Env::Default(), FFile);
  EXPECT_EQ(none.Size(), 0u);
}

TEST_F(ReadingPositionsTest, LeftoverTemporary_IsIgnoredAndReplaced) {
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), FFile, Saved()).IsOk());
  std::ofstream(FFolder / "lib.pos.new") << "half written";
  ReadingPositions loaded;
  loaded.Load(Env::Default(), FFile);
  EXPECT_EQ(loaded.Size(), 3u);
  loaded.Set({5, 5, 5, 5});
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), FFile, loaded.Encode()).IsOk());
  EXPECT_FALSE(fs::exists(FFolder / "lib.pos.new"));
  // Load drops the four places in memory, so the 4 expected below comes from the file: three saved
  // plus record 5.
  loaded.Load(Env::Default(), FFile);
  EXPECT_EQ(loaded.Size(), 4u);
}

TEST_F(ReadingPositionsTest, FailedWrite_KeepsTheOldFile) {
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), FFile, Saved()).IsOk());
  // The temporary's name taken by a folder: the write fails and the old places stay.
  fs::create_directories(FFolder / "lib.pos.new");
  // These bytes are no valid place file, so had they reached lib.pos, the Load below would find 0
  // places instead of 3.
  EXPECT_FALSE(ReadingPositions::Write(Env::Default(), FFile, "new bytes").IsOk());
  ReadingPositions loaded;
  loaded.Load(Env::Default(), FFile);
  EXPECT_EQ(loaded.Size(), 3u);
}

}  // namespace
}  // namespace veltrane
