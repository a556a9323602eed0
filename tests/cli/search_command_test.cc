// veltrane-lib search: output lines and grep's exit codes.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/commands.h"
#include "tests/cli/command_fixture.h"
#include "tests/cli/run_program.h"

namespace veltrane::testing {
namespace {

// GB18030 bytes and their UTF-8: 三国 (a book) with the child 卷一; 诸葛亮 on line 2 of the
// book's text, "Zhuge" on line 1 of the child's.
const std::string kBook = "\xC8\xFD\xB9\xFA";
const std::string kBookUtf8 = "\xE4\xB8\x89\xE5\x9B\xBD";
const std::string kVolume = "\xBE\xED\xD2\xBB";
const std::string kVolumeUtf8 = "\xE5\x8D\xB7\xE4\xB8\x80";
const std::string kName = "\xD6\xEE\xB8\xF0\xC1\xC1";
const std::string kNameUtf8 = "\xE8\xAF\xB8\xE8\x91\x9B\xE4\xBA\xAE";
// 形 (D0CE) is spelt by the bytes across 中文 (D6D0 CEC4): never a hit.
const std::string kCrossUtf8 = "\xE5\xBD\xA2";
const std::string kMiddle = "\xD6\xD0\xCE\xC4";

class SearchCommandTest : public CommandFixture {
 protected:
  void WriteSample() {
    const std::string r0 = Record("x\r\n" + kName + kMiddle);
    WriteLibrary(kBook + "\r\n\t" + kVolume + "\r\n", Int32Bytes(0) + Int32Bytes(int32_t(r0.size())),
                 r0 + Record("Zhuge"));
  }
};

TEST_F(SearchCommandTest, HitPrintsPositionPathLineAndTextAndExitsZero) {
  WriteSample();
  const Run run = Command({"search", Lib(), kNameUtf8});
  EXPECT_EQ(run.code, cli::kExitOk) << run.err;
  EXPECT_EQ(run.out, "0\t" + kBookUtf8 + "\t2\t" + kNameUtf8 + "\xE4\xB8\xAD\xE6\x96\x87\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(SearchCommandTest, ExitCodesFollowGrep) {
  WriteSample();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {"not found", {"search", Lib(), "\xE6\x9B\xB9"}, cli::kExitFailure},
      {"bytes across two characters", {"search", Lib(), kCrossUtf8}, cli::kExitFailure},
      {"case differs", {"search", Lib(), "zhuge"}, cli::kExitFailure},
      {"case folded", {"search", Lib(), "zhuge", "--ignore-case"}, cli::kExitOk},
      {"title found", {"search", "--titles", Lib(), kVolumeUtf8}, cli::kExitOk},
      {"text not searched with --titles", {"search", Lib(), kNameUtf8, "--titles"}, cli::kExitFailure},
      {"pattern missing", {"search", Lib()}, cli::kExitUsage},
      {"empty pattern", {"search", Lib(), ""}, cli::kExitUsage},
      {"unknown option", {"search", Lib(), "x", "--fast"}, cli::kExitUsage},
      {"too many arguments", {"search", Lib(), "x", "y"}, cli::kExitUsage},
      {"no such library", {"search", (FFolder / "none.tre").string(), "x"}, cli::kExitUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Command(c.args).code, c.code);
  }
  const Run title = Command({"search", Lib(), kVolumeUtf8, "--titles"});
  EXPECT_EQ(title.out, "1\t" + kBookUtf8 + " \xE2\x80\xBA " + kVolumeUtf8 + "\t0\t" + kVolumeUtf8 + "\n");
}

TEST_F(SearchCommandTest, DamagedRecordIsReportedAndOtherHitsStillCount) {
  WriteSample();
  OverwriteInt32(FPaths.data, 0, -7);
  const Run run = Command({"search", Lib(), "Zhuge"});
  EXPECT_EQ(run.code, cli::kExitOk);
  EXPECT_THAT(run.err, ::testing::HasSubstr("title 0: Damaged text record at offset 0"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("\t1\tZhuge\n"));
}

TEST_F(SearchCommandTest, TextsCutOffTheDataFileAreReportedNotSearched) {
  WriteSample();
  Truncate(FPaths.data, int64_t(Record("x\r\n" + kName + kMiddle).size()));  // the child's record is gone
  const Run run = Command({"search", Lib(), "Zhuge"});
  EXPECT_EQ(run.code, cli::kExitFailure);
  EXPECT_THAT(run.err, ::testing::HasSubstr("1 titles have a text offset that names no record of the data file"));
}

// The texts are searched from the index while the outline loads; where the index is not what
// the store reads (here it has no entry for the second title, whose old record holds the only
// "Zhuge"), the search is the store's.
TEST_F(SearchCommandTest, IndexThatDoesNotFitTheOutlineIsSearchedAsTheStoreReadsIt) {
  const std::string r0 = Record("x\r\n" + kName);
  WriteLibrary(kBook + "\r\n\t" + kVolume + "\r\n", Int32Bytes(0), r0 + Record("Zhuge"));
  const Run run = Command({"search", Lib(), "Zhuge"});
  EXPECT_EQ(run.code, cli::kExitFailure) << run.out;
  EXPECT_EQ(run.out, "");
  const Run name = Command({"search", Lib(), kNameUtf8});
  EXPECT_EQ(name.code, cli::kExitOk);
  EXPECT_EQ(name.out, "0\t" + kBookUtf8 + "\t2\t" + kNameUtf8 + "\n");
}

TEST_F(SearchCommandTest, ProgramExitStatusIsTheCommandsCode) {
  WriteSample();
  const auto status = [this](const std::string& pattern) {
    std::string out;
    return RunProgram(VELTRANE_LIB_EXECUTABLE, {"search", Lib(), pattern}, &out);
  };
  EXPECT_EQ(status("Zhuge"), 0);
  EXPECT_EQ(status("Liu"), 1);
  EXPECT_EQ(status(""), 2);
}

}  // namespace
}  // namespace veltrane::testing
