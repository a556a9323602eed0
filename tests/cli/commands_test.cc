#include "cli/commands.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/library_store.h"
#include "tests/cli/library_fixture.h"
#include "tests/cli/run_program.h"

namespace veltrane::testing {
namespace {

using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;

// 中文 / 子 (GB18030), the first with the text 你好 CR LF 世界.
const std::string kTitleBook = "\xD6\xD0\xCE\xC4";
const std::string kTitleChild = "\xD7\xD3";
const std::string kStoredText = "\xC4\xE3\xBA\xC3\r\n\xCA\xC0\xBD\xE7";
const std::string kUtf8Text = "\xE4\xBD\xA0\xE5\xA5\xBD\r\n\xE4\xB8\x96\xE7\x95\x8C";

class CommandsTest : public LibraryFixture {
 protected:
  struct Run {
    int code;
    std::string out;
    std::string err;
  };

  Run Command(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = cli::RunCommandLine(args, out, err);
    return {code, out.str(), err.str()};
  }

  // The two-title library above; the book's text is its second record, an old version first.
  void WriteChineseLibrary() {
    const std::string old = Record("old");
    WriteLibrary(kTitleBook + "\r\n\t" + kTitleChild + "\r\n",
                 Int32Bytes(int32_t(old.size())) + Int32Bytes(-1), old + Record(kStoredText));
  }

  std::string Lib() const { return FPaths.outline.string(); }
};

TEST_F(CommandsTest, List_PrintsOneUtf8LinePerTitle) {
  WriteChineseLibrary();
  const Run run = Command({"list", Lib()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "0\t0\t\xE4\xB8\xAD\xE6\x96\x87\t8\t10\n"  // 中文, offset 8, 10 bytes of text
            "1\t1\t\xE5\xAD\x90\t-1\t0\n");             // 子, no text
  EXPECT_EQ(run.err, "");
}

TEST_F(CommandsTest, Cat_WritesTheTextInUtf8) {
  WriteChineseLibrary();
  Run run = Command({"cat", Lib(), "0"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, kUtf8Text);

  run = Command({"cat", Lib(), "1"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");

  run = Command({"cat", Lib(), "2"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("no title 2"), std::string::npos) << run.err;
}

TEST_F(CommandsTest, Cat_DamagedRecord_FailsNamingFileAndOffset) {
  WriteLibrary("a\r\n", Int32Bytes(0), Int32Bytes(-5) + "xyz");
  const Run run = Command({"cat", Lib(), "0"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(FPaths.data.string()), std::string::npos) << run.err;
}

TEST_F(CommandsTest, Compact_KeepsOnlyCurrentRecords) {
  WriteChineseLibrary();
  const Run run = Command({"compact", Lib()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(FPaths.data), Record(kStoredText));
  EXPECT_EQ(ReadBytes(FPaths.index), Int32Bytes(0) + Int32Bytes(-1));
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
  EXPECT_EQ(Command({"cat", Lib(), "0"}).out, kUtf8Text);
}

TEST_F(CommandsTest, MissingLibrary_FailsAndCreatesNothing) {
  for (const char* command : {"list", "compact", "check"}) {
    SCOPED_TRACE(command);
    const Run run = Command({command, Lib()});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_NE((run.out + run.err).find(FPaths.outline.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(FPaths.outline));
    EXPECT_FALSE(std::filesystem::exists(FPaths.data));
  }
}

TEST_F(CommandsTest, LibraryOpenElsewhere_IsRefusedButCanBeChecked) {
  Generate(10);
  LibraryStore holder(nullptr, FPaths);
  ASSERT_TRUE(holder.Open().IsOk());
  const Run list = Command({"list", Lib()});
  EXPECT_EQ(list.code, kExitFailure);
  EXPECT_NE(list.err.find("open in another program"), std::string::npos) << list.err;
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
}

TEST_F(CommandsTest, Check_PrintsEachProblemWithFileAndOffset) {
  Generate(10);
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
  const int32_t title = TitleWithText();
  OverwriteInt32(FPaths.index, 4 * title, FLibrary.offsets[title] + 1);
  const Run run = Command({"check", Lib()});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.out.find(FPaths.index.string() + ":" + std::to_string(4 * title) + ": "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("1 problem found"), std::string::npos) << run.err;
}

TEST_F(CommandsTest, CommandLine_HelpAndUsageErrors) {
  WriteChineseLibrary();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* inOut;  // text expected on standard output (help), or nullptr
  };
  const std::vector<Case> cases = {
      {{}, kExitUsage, nullptr},
      {{"--help"}, kExitOk, "Commands:"},
      {{"help", "cat"}, kExitOk, "Usage: veltrane-lib cat LIBRARY N"},
      {{"list", "--help"}, kExitOk, "Usage: veltrane-lib list LIBRARY"},
      {{"frobnicate", Lib()}, kExitUsage, nullptr},
      {{"list"}, kExitUsage, nullptr},
      {{"list", Lib(), "extra"}, kExitUsage, nullptr},
      {{"cat", Lib()}, kExitUsage, nullptr},
      {{"cat", Lib(), "x"}, kExitUsage, nullptr},
      {{"cat", Lib(), "-1"}, kExitUsage, nullptr},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Run run = Command(c.args);
    EXPECT_EQ(run.code, c.code);
    if (c.inOut != nullptr) {
      EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("veltrane-lib: "), std::string::npos) << run.err;
    }
  }
}

// The real executable: exit status and bytes on standard output.
TEST_F(CommandsTest, Executable_ExitStatusAndUtf8Output) {
  WriteChineseLibrary();
  std::string out;
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"cat", Lib(), "0"}, &out), kExitOk);
  EXPECT_EQ(out, kUtf8Text);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"check", Lib()}, &out), kExitOk);
  Truncate(FPaths.index, 4);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"check", Lib()}, &out), kExitFailure);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"bogus"}, &out), kExitUsage);
}

}  // namespace
}  // namespace veltrane::testing
