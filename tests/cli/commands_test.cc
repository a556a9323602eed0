/*
 * Runs veltrane-lib command lines against small libraries whose files are mostly written byte by
 * byte, then checks exit code, standard output, standard error and often the files left on disk.
 * The fixture's helpers lay down three parts that must agree: an outline with one tab per level,
 * an index with one int32 offset per title, and a data file of records. Command then runs the
 * arguments in process, so bytes can be compared exactly, while the last test starts the real
 * executable. Import and compact change the library on disk, so within a test the later steps
 * depend on what the earlier ones left there.
 */
#include "cli/commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "library/env.h"
#include "library/library_store.h"
#include "library/reading_positions.h"
#include "tests/cli/command_fixture.h"
#include "tests/cli/run_program.h"

namespace veltrane::testing {
namespace {

using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using namespace std::string_literals;

// 中文 / 子 (GB18030), the first with the text 你好 CR LF 世界.
const std::string kTitleBook = "\xD6\xD0\xCE\xC4";
const std::string kTitleChild = "\xD7\xD3";
const std::string kStoredText = "\xC4\xE3\xBA\xC3\r\n\xCA\xC0\xBD\xE7";
// The same text as kStoredText in UTF-8. CR LF stays as it is, so cat is expected to convert
// characters but not line ends.
const std::string kUtf8Text = "\xE4\xBD\xA0\xE5\xA5\xBD\r\n\xE4\xB8\x96\xE7\x95\x8C";

// Adds a library with known offsets to the command fixture. Many tests below spell out those
// offsets and lengths, so a change to its layout means changing their expected output too.
class CommandsTest : public CommandFixture {
 protected:
  // The two-title library above; the book's text is its second record, an old version first.
  void WriteChineseLibrary() {
    // A record is an int32 length, the text and a closing NUL, and the length counts the NUL.
    // Record("old") therefore takes 4 + 3 + 1 = 8 bytes, which puts the current text at offset 8.
    // No index entry points at offset 0, which makes that first record an old one. The second
    // title's entry of -1 means that it has no text.
    const std::string old = Record("old");
    WriteLibrary(kTitleBook + "\r\n\t" + kTitleChild + "\r\n",
                 Int32Bytes(int32_t(old.size())) + Int32Bytes(-1), old + Record(kStoredText));
  }
};

// The columns are the title's pre-order position, its level, its name, the offset from the index
// and the length of its text. The length counts stored bytes without the closing NUL: 你好 and 世界
// take 4 each in GB18030 and CR LF takes 2, giving 10, where UTF-8 would give 14.
TEST_F(CommandsTest, List_PrintsOneUtf8LinePerTitle) {
  WriteChineseLibrary();
  const Run run = Command({"list", Lib()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "0\t0\t\xE4\xB8\xAD\xE6\x96\x87\t8\t10\n"  // 中文, offset 8, 10 bytes of text
            "1\t1\t\xE5\xAD\x90\t-1\t0\n");             // 子, no text
  // Standard error must stay empty on success, so that nothing but the table is printed.
  EXPECT_EQ(run.err, "");
}

TEST_F(CommandsTest, Cat_WritesTheTextInUtf8) {
  WriteChineseLibrary();
  Run run = Command({"cat", Lib(), "0"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, kUtf8Text);

  // Title 1 exists but has no text: that is a success with empty output, unlike title 2 below,
  // which is past the end and fails.
  run = Command({"cat", Lib(), "1"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");

  run = Command({"cat", Lib(), "2"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("no title 2"), std::string::npos) << run.err;
}

TEST_F(CommandsTest, Cat_DamagedRecord_FailsNamingFileAndOffset) {
  // The index entry is good, but the record it points at claims a length of -5. The failure must
  // come before anything is written, so standard output stays empty.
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
  // Dropping the 8 bytes of the old record moves the text to offset 0, and the index must say so.
  // The -1 of the title without text is no offset and must not be shifted. The check and cat that
  // follow confirm that the two rewritten files still fit each other.
  EXPECT_EQ(ReadBytes(FPaths.data), Record(kStoredText));
  EXPECT_EQ(ReadBytes(FPaths.index), Int32Bytes(0) + Int32Bytes(-1));
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
  EXPECT_EQ(Command({"cat", Lib(), "0"}).out, kUtf8Text);
}

// Compaction moves every record; the reading places must follow their titles, or a place kept
// for one text lands in another (of the same length) after the compaction.
TEST_F(CommandsTest, Compact_MovesTheReadingPlacesWithTheirTitles) {
  // An old record first, so that both texts move: A 8 -> 0, B 17 -> 9.
  WriteLibrary("A\r\nB\r\n", Int32Bytes(8) + Int32Bytes(17),
               Record("old") + Record("AAAA") + Record("BB"));
  // Places live in a side file whose name is derived from the outline's path, and a place is
  // looked up by its text's offset and length together. That is why a record that moves would lose
  // its place, or pick up another's, unless compaction rewrites this file as well.
  const std::filesystem::path file = ReadingPositions::FileFor(FPaths.outline);
  ReadingPositions places;
  // The stale place has offset 0 and length 4, just what A's text has once it moves from 8 to 0.
  // If it were kept, it could be taken for A's.
  places.Set({0, 4, 3, 1});  // the old record's place: offset 0 is A's after compaction
  places.Set({8, 4, 2, 0});
  places.Set({17, 2, 1, 0});
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), file, places.Encode()).IsOk());

  const Run run = Command({"compact", Lib()});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  // Record("old") is 8 bytes and Record("AAAA") is 4 + 4 + 1 = 9. A thus moves from 8 to 0, and B
  // from 17 to 9.
  ASSERT_EQ(ReadBytes(FPaths.index), Int32Bytes(0) + Int32Bytes(9));
  ReadingPositions after;
  after.Load(Env::Default(), file);
  // Three places went in and two come out. A's caret of 2, not 3, shows that its own place won
  // over the stale one.
  EXPECT_EQ(after.Size(), 2u);
  ASSERT_TRUE(after.Find(0, 4).has_value());
  EXPECT_EQ(after.Find(0, 4)->caret, 2);
  ASSERT_TRUE(after.Find(9, 2).has_value());
  EXPECT_EQ(after.Find(9, 2)->caret, 1);

  // A library without places gets no side file.
  std::filesystem::remove(file);
  ASSERT_EQ(Command({"compact", Lib()}).code, kExitOk);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CommandsTest, MissingLibrary_FailsAndCreatesNothing) {
  // cat is left out of the loop because it needs a title number as well; without one it would end
  // in a usage error.
  for (const char* command : {"list", "compact", "check"}) {
    SCOPED_TRACE(command);
    const Run run = Command({command, Lib()});
    EXPECT_EQ(run.code, kExitFailure);
    // Both streams are searched, so the test holds whichever of them a command uses to name the
    // outline.
    EXPECT_NE((run.out + run.err).find(FPaths.outline.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(FPaths.outline));
    EXPECT_FALSE(std::filesystem::exists(FPaths.data));
  }
}

TEST_F(CommandsTest, LibraryOpenElsewhere_CanBeReadButNotCompacted) {
  Generate(10);
  // Stays open until the end of the test, so each command below meets a library that is in use.
  // Compacting would replace files under the holder and is refused; the three commands that only
  // read must still work.
  LibraryStore holder(nullptr, FPaths);
  ASSERT_TRUE(holder.Open().IsOk());
  const Run compact = Command({"compact", Lib()});
  EXPECT_EQ(compact.code, kExitFailure);
  EXPECT_NE(compact.err.find("open in another program"), std::string::npos) << compact.err;
  EXPECT_EQ(Command({"list", Lib()}).code, kExitOk);
  EXPECT_EQ(Command({"cat", Lib(), "0"}).code, kExitOk);
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
}

// Every file of the folder, name and bytes.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder) {
  // The map is ordered by file name, so two snapshots compare equal whatever order the directory
  // is walked in. A file that was added, such as a lock file, shows up as an extra key.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Binary mode keeps CR LF from being translated on Windows, which would hide a change of
    // bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

// What opening for writing would mend or create: the commands that only read leave it all as
// it is, byte for byte, and make no lock file.
TEST_F(CommandsTest, ReadCommands_LeaveEveryFileAsTheyFoundIt) {
  // Record("a") is 4 + 1 + 1 = 6 bytes, so its closing NUL is at offset 5. The second case points
  // its index entry there, so a length read from that spot starts on the NUL and runs into the
  // next record. The torn record in the first case promises 100 bytes but only 7 follow.
  const std::string a = Record("a"), old = Record(std::string(300, 'y')), last = Record("last");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"torn record at the end", [&] { WriteLibrary("A\r\nB\r\n", Int32Bytes(0) + Int32Bytes(-1),
                                                    a + Int32Bytes(100) + "partial"); }},
      {"damaged entry at an old record's NUL",
       [&] { WriteLibrary("A\r\nB\r\n", Int32Bytes(5) + Int32Bytes(-1),
                          a + Record("") + old + last); }},
      {"missing index", [&] { WriteLibrary("A\r\n", "", a); std::filesystem::remove(FPaths.index); }},
      {"missing data file", [&] { WriteLibrary("A\r\n", Int32Bytes(0), a); std::filesystem::remove(FPaths.data); }},
      {"interrupted save", [&] {
         WriteLibrary("A\r\n", Int32Bytes(0), a);
         WriteBytes(FPaths.newIndex, Int32Bytes(-1));
         WriteBytes(FPaths.commit, "veltrane commit 2\nlib.idx.new 4 00000000 -\nend\n");
       }},
      {"a user's file named like the compaction file", [&] {
         WriteLibrary("A\r\n", Int32Bytes(0), a);
         WriteBytes(FPaths.compaction, Record("mine"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder first, or files left by one case, such as the commit file of the
    // interrupted save, would change what the next case tests.
    for (const auto& entry : std::filesystem::directory_iterator(FPaths.outline.parent_path())) {
      std::filesystem::remove_all(entry.path());
    }
    c.make();
    // Taken after the damage is done and before the first command. The exit codes below are
    // ignored on purpose, since some of these libraries cannot be read in full; only the bytes on
    // disk count here.
    const auto before = FolderBytes(FPaths.outline.parent_path());
    (void)Command({"list", Lib()});
    (void)Command({"cat", Lib(), "0"});
    (void)Command({"cat", "--raw", Lib(), "0"});
    (void)Command({"check", Lib()});
    EXPECT_EQ(FolderBytes(FPaths.outline.parent_path()), before);
  }
}

TEST_F(CommandsTest, Check_ReportsARecordWithANulInside) {
  // The length of 20 is 8 + 1 + 10 + 1, with the inner and the closing NUL both counted, so the
  // record itself is well formed. The NULs are added as single characters because one inside a
  // plain literal would end the string early.
  WriteLibrary("A\r\n", Int32Bytes(0), Int32Bytes(20) + "line one"s + '\0' + "line two\r\n" + '\0');
  const Run run = Command({"check", Lib()});
  EXPECT_EQ(run.code, kExitFailure);
  // The reported offset is that of the NUL in the data file: 4 bytes of length plus the 8 of "line
  // one" make 12.
  EXPECT_NE(run.out.find(FPaths.data.string() + ":12: Title 0's text"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("holds a NUL 8 bytes in"), std::string::npos) << run.out;
}

// A record counts as old only because no index entry points at it. Without an index that fits the
// outline this cannot be told, so check must not call the records old, and compact must not drop
// them.
TEST_F(CommandsTest, MissingOrUnfittingIndex_RecordsAreNotCalledOldAndCompactRefuses) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing index" : "short index");
    WriteChineseLibrary();
    if (missing) {
      std::filesystem::remove(FPaths.index);
    } else {
      // One entry for two titles. It is a good offset in itself, so it is the count alone that
      // does not fit.
      WriteBytes(FPaths.index, Int32Bytes(8));
    }
    const std::string index = missing ? "" : ReadBytes(FPaths.index);
    const std::string data = ReadBytes(FPaths.data);
    const Run check = Command({"check", Lib()});
    EXPECT_EQ((check.out + check.err).find("old records"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("may still be texts"), std::string::npos) << check.err;
    const Run compact = Command({"compact", Lib()});
    EXPECT_EQ(compact.code, kExitFailure);
    EXPECT_EQ(ReadBytes(FPaths.data), data);
    // A refused compact must not create the missing index either.
    EXPECT_EQ(std::filesystem::exists(FPaths.index), !missing);
  }
}

TEST_F(CommandsTest, Check_PrintsALevelProblemsTitleInUtf8) {
  // The second title jumps from level 0 to level 2. check prints its problems on standard output,
  // and the title quoted there must be UTF-8 like the rest, not the stored GB18030 bytes.
  WriteLibrary(kTitleBook + "\r\n\t\t" + kTitleChild + "\r\n", Int32Bytes(-1) + Int32Bytes(-1), "");
  const Run run = Command({"check", Lib()});
  EXPECT_NE(run.out.find("\"\xE5\xAD\x90\""), std::string::npos) << run.out;  // "子"
}

// An outline with a bad level: the titles before it are shown (read-only, as the window shows
// them), the error quotes the title in UTF-8, and list fails because it could not list them all.
TEST_F(CommandsTest, LevelError_TitlesBeforeItAreListedAndCatInUtf8) {
  WriteLibrary(kTitleBook + "\r\n\t\t" + kTitleChild + "\r\n", Int32Bytes(0) + Int32Bytes(-1),
               Record(kStoredText));
  const Run list = Command({"list", Lib()});
  EXPECT_EQ(list.code, kExitFailure);
  EXPECT_EQ(list.out, "0\t0\t\xE4\xB8\xAD\xE6\x96\x87\t0\t10\n");
  EXPECT_NE(list.err.find("\"\xE5\xAD\x90\""), std::string::npos) << list.err;  // "子"
  // The stored bytes of the title must not appear beside or instead of the UTF-8 ones.
  EXPECT_EQ(list.err.find(kTitleChild), std::string::npos) << list.err;

  // Unlike list, cat succeeds, since the one title it was asked for lies before the bad line; the
  // problem is still reported on standard error.
  const Run cat = Command({"cat", Lib(), "0"});
  EXPECT_EQ(cat.code, kExitOk) << cat.err;
  EXPECT_EQ(cat.out, kUtf8Text);
  EXPECT_NE(cat.err.find("\"\xE5\xAD\x90\""), std::string::npos) << cat.err;

  const Run past = Command({"cat", Lib(), "1"});  // the bad line itself is no title
  EXPECT_EQ(past.code, kExitFailure);
  EXPECT_EQ(past.out, "");
}

TEST_F(CommandsTest, CatRaw_WritesTheStoredBytes) {
  WriteChineseLibrary();
  const Run run = Command({"cat", "--raw", Lib(), "0"});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, kStoredText);
}

TEST_F(CommandsTest, Check_PrintsEachProblemWithFileAndOffset) {
  Generate(10);
  EXPECT_EQ(Command({"check", Lib()}).code, kExitOk);
  const int32_t title = TitleWithText();
  // Index entries are 4 bytes each, so title 3, for example, has its entry at byte 12. Adding 1
  // makes the entry point inside the record instead of at its start, and the problem is reported
  // at the entry's place in the index file.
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
  // Help that is asked for goes to standard output with success, while wrong usage leaves that
  // stream empty and explains itself on standard error. "-1" and "x" are wrong usage because they
  // are no title numbers at all; a number past the last title is a failure instead, as the cat
  // test shows.
  const std::vector<Case> cases = {
      {{}, kExitUsage, nullptr},
      {{"--help"}, kExitOk, "Commands:"},
      {{"help", "cat"}, kExitOk, "Usage: veltrane-lib cat [--raw] LIBRARY N"},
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

// --help's table is aligned, and every command's options and exit status are in its own help and
// in the manual page, which is written from the same table.
TEST_F(CommandsTest, HelpAndManualPage_ListEveryCommandWithItsOptionsAndExitStatus) {
  const Run help = Command({"--help"});
  ASSERT_EQ(help.code, kExitOk);
  // The 10 skips "Commands:" and its line end. The table runs from there to the first blank line.
  const size_t from = help.out.find("Commands:\n") + 10;
  std::istringstream table(help.out.substr(from, help.out.find("\n\n", from) - from));
  std::ostringstream manual;
  cli::PrintManualPage(manual);
  // roff source writes a hyphen as "\-", so names and flags must be changed in the same way before
  // they are looked for in the manual page.
  const auto roff = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  std::vector<std::string> names;
  size_t column = 0;
  for (std::string line; std::getline(table, line);) {
    SCOPED_TRACE(line);
    // A table line starts with two spaces, then the name. For "  cat  ..." the search from 2 stops
    // at 5, and the 3 characters from 2 are "cat". The first line sets the column where every
    // summary must start.
    const size_t nameEnd = line.find(' ', 2);
    const size_t summary = line.find_first_not_of(' ', nameEnd);
    if (column == 0) column = summary;
    EXPECT_EQ(summary, column);
    names.push_back(line.substr(2, nameEnd - 2));
  }
  EXPECT_GE(names.size(), 8u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Run one = Command({"help", name});
    ASSERT_EQ(one.code, kExitOk);
    EXPECT_NE(one.out.find("Exit status:\n  0  "), std::string::npos) << one.out;
    // The space after the name keeps a command from matching the section of another whose name
    // merely begins with it.
    const size_t section = manual.str().find(".SS " + roff(name) + " ");
    ASSERT_NE(section, std::string::npos);
    const std::string page = manual.str().substr(section, manual.str().find(".SS ", section + 1) - section);
    EXPECT_NE(page.find("Exit status:\n.TP\n.B 0\n"), std::string::npos) << page;
    const std::string usage = one.out.substr(0, one.out.find('\n'));
    // Collects the flags from the usage line itself, so a new option is covered without touching
    // this test. A flag ends at a space, "]" or "=": "[--raw]" gives "--raw".
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
      const std::string flag = usage.substr(at, usage.find_first_of(" ]=", at) - at);
      EXPECT_NE(one.out.find("\n  " + flag), std::string::npos) << flag << "\n" << one.out;
      EXPECT_NE(page.find(".B " + roff(flag)), std::string::npos) << flag << "\n" << page;
    }
  }
  // The one command whose exit status differs: search tells an unreadable library by 2.
  EXPECT_NE(Command({"help", "search"}).out.find("2  wrong usage or a library that cannot be read"),
            std::string::npos);
  EXPECT_EQ(Command({"search", (FFolder / "missing.tre").string(), "x"}).code, kExitUsage);
}

TEST_F(CommandsTest, ImportAndExport_GbkFileComesBackByteForByte) {
  WriteChineseLibrary();
  const std::filesystem::path folder = FPaths.outline.parent_path();
  // A short GBK poem (its bytes are valid UTF-8 too), a Big5 line, and a file whose GBK name is
  // no valid UTF-8.
  const std::string gbk = "\xC2\xBD\xC2\xB7 \xC4\xBE\xC4\xBF\xC5\xA3\r\n\xC3\xA9\xCC\xA8";  // 陆路 木目牛 / 茅台
  const std::string big5 = "\xA4\xA4\xA4\xE5\xAE\xD1\xA5\xBB";                                // 中文書本
  // Names are bytes only on POSIX; on Windows the name is 书.txt in Unicode.
  const std::filesystem::path odd_name =
      std::is_same_v<std::filesystem::path::value_type, char>
          ? folder / "\xCA\xE9.txt"                                                      // 书.txt
          : folder / std::filesystem::path(u8"\u4E66.txt");
  // On POSIX these are the raw GBK bytes, and the import below must print them back unchanged
  // although they are no valid UTF-8.
  const std::string gbk_name = odd_name.string();
  WriteBytes(folder / "poem.txt", gbk);
  WriteBytes(folder / "big5.txt", big5);
  WriteBytes(odd_name, "text");
  Run run = Command({"import", Lib(), (folder / "poem.txt").string(), (folder / "big5.txt").string(),
                     gbk_name});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  // Titles 0 and 1 are already there, so the three files become 2, 3 and 4, in the order of the
  // arguments. The poem must be recognised as GB18030 even though its bytes would also pass as
  // UTF-8.
  EXPECT_EQ(run.out, "2\tGB18030\t" + (folder / "poem.txt").string() + "\n3\tBig5\t" +
                         (folder / "big5.txt").string() + "\n4\tGB18030\t" + gbk_name + "\n");
  run = Command({"list", Lib()});
  EXPECT_NE(run.out.find("2\t0\tpoem\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("4\t0\t\xE4\xB9\xA6\t"), std::string::npos) << run.out;  // 书
  EXPECT_EQ(Command({"cat", Lib(), "3"}).out, "\xE4\xB8\xAD\xE6\x96\x87\xE6\x9B\xB8\xE6\x9C\xAC");

  const std::filesystem::path out_path = folder / "out.txt";
  const std::string out = out_path.string();
  ASSERT_EQ(Command({"export", Lib(), "2", out}).code, kExitOk);
  // Without --encoding, the exported file has the very bytes that were imported.
  EXPECT_EQ(ReadBytes(out_path), gbk);
  ASSERT_EQ(Command({"export", Lib(), "3", out, "--encoding", "utf-8-bom"}).code, kExitOk);
  EXPECT_EQ(ReadBytes(out_path), "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\xE6\x9B\xB8\xE6\x9C\xAC");
  // The chosen encoding applies to every file.
  run = Command({"import", Lib(), "--encoding=utf-8", (folder / "poem.txt").string()});
  // Now the same poem is read as UTF-8, because the option overrides the detection. The option is
  // accepted before the files with "=" here, and after them as a separate argument above.
  EXPECT_EQ(run.out, "5\tUTF-8\t" + (folder / "poem.txt").string() + "\n");
}

TEST_F(CommandsTest, ImportAndExport_Errors) {
  WriteChineseLibrary();
  const std::string missing = (FPaths.outline.parent_path() / "missing.txt").string();
  Run run = Command({"import", Lib(), missing});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, "veltrane-lib: Cannot open file " + missing + "\n");
  // A failed import must not leave an empty title behind.
  EXPECT_EQ(Command({"list", Lib()}).out.find("missing"), std::string::npos);
  // The file is missing here too, yet the result is a usage error: the options are judged before
  // any file is opened.
  EXPECT_EQ(Command({"import", Lib(), missing, "--encoding", "latin1"}).code, kExitUsage);
  EXPECT_EQ(Command({"import", Lib(), missing, "--encoding"}).code, kExitUsage);
  EXPECT_EQ(Command({"import", Lib()}).code, kExitUsage);
  EXPECT_EQ(Command({"export", Lib(), "x", missing}).code, kExitUsage);
  // Big5 is recognised on import but is not offered as an encoding for export.
  EXPECT_EQ(Command({"export", Lib(), "0", missing, "--encoding", "big5"}).code, kExitUsage);
  run = Command({"export", Lib(), "9", missing});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("has no title 9"), std::string::npos);
  run = Command({"export", Lib(), "0", "/no/such/folder/out.txt"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("Cannot create file " +
                         std::filesystem::path("/no/such/folder/out.txt").make_preferred().string()),
            std::string::npos);
}

// An export over one of the library's own files, by any name of it, would destroy the library.
TEST_F(CommandsTest, Export_RefusesTheLibrarysOwnFilesByAnyName) {
  WriteChineseLibrary();
  const std::filesystem::path folder = FPaths.outline.parent_path();
  const std::string data = ReadBytes(FPaths.data);
  const std::string index = ReadBytes(FPaths.index);
  // The commit and compaction files do not exist at this point, so they have to be refused by name
  // and not by comparing files on disk. The "." in the outline's path checks that spelling does
  // not matter.
  std::vector<std::filesystem::path> targets = {FPaths.data, folder / "." / FPaths.outline.filename(),
                                                FPaths.commit, FPaths.compaction, FPaths.lock};
  // Not every file system or user can create links, so a link that cannot be made is left out of
  // the targets instead of failing the test. Both links give a library file a name that does not
  // look like one.
  std::error_code ec;
  std::filesystem::create_hard_link(FPaths.index, folder / "hard.txt", ec);
  if (!ec) targets.push_back(folder / "hard.txt");
  std::filesystem::create_symlink(FPaths.data, folder / "link.txt", ec);
  if (!ec) targets.push_back(folder / "link.txt");
  for (const std::filesystem::path& target : targets) {
    SCOPED_TRACE(target.string());
    const Run run = Command({"export", Lib(), "0", target.string()});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_NE(run.err.find("one of the files of the library"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadBytes(FPaths.data), data);
  EXPECT_EQ(ReadBytes(FPaths.index), index);
  // Checks that the refusal comes before the target is opened, as opening it would have created
  // the file.
  EXPECT_FALSE(std::filesystem::exists(FPaths.commit));
  EXPECT_FALSE(std::filesystem::exists(FPaths.compaction));
  // An ordinary name in the library's own folder is still allowed.
  EXPECT_EQ(Command({"export", Lib(), "0", (folder / "lib.txt").string()}).code, kExitOk);
}

// The real executable: exit status and bytes on standard output.
TEST_F(CommandsTest, Executable_ExitStatusAndUtf8Output) {
  WriteChineseLibrary();
  std::string out;
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"cat", Lib(), "0"}, &out), kExitOk);
  EXPECT_EQ(out, kUtf8Text);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"check", Lib()}, &out), kExitOk);
  // Cuts the index to one entry for two titles, so the same check that has just passed must now
  // fail.
  Truncate(FPaths.index, 4);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"check", Lib()}, &out), kExitFailure);
  EXPECT_EQ(RunProgram(VELTRANE_LIB_EXECUTABLE, {"bogus"}, &out), kExitUsage);
}

}  // namespace
}  // namespace veltrane::testing
