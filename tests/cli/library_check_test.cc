/*
 * Runs CheckLibrary on libraries whose bytes are known and compares the counts, problem kinds,
 * files and offsets it reports. A test lays down the outline, index and data files with Generate
 * or WriteLibrary, may then damage them through the fixture's byte edits, and reads the result of
 * the check. FLibrary describes the last generated library and does not follow later edits, so
 * expected offsets come from the state before the damage. WriteLibrary leaves FLibrary alone;
 * tests that use it derive their numbers from the strings they wrote.
 */
#include "library/library_check.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/crc32c.h"
#include "library/library_store.h"
#include "library/little_endian.h"
#include "tests/cli/library_fixture.h"

namespace veltrane::testing {
namespace {

using Kind = LibraryProblem::Kind;

class LibraryCheckTest : public LibraryFixture {
 protected:
  // The message is left out, so its wording can change without breaking the damage cases. Offset
  // is -1 where the problem concerns a whole file.
  struct Expected {
    Kind kind;
    std::filesystem::path file;
    int64_t offset;
  };

  static std::string Describe(const LibraryCheckResult& result) {
    std::string text;
    for (const LibraryProblem& p : result.problems) {
      text += p.file.filename().string() + ":" + std::to_string(p.offset) + ": " + p.message + "\n";
    }
    return text;
  }

  // Looks for one exact match and tolerates other problems beside it, because a single edit can be
  // reported from both the data side and the index side.
  static bool Contains(const LibraryCheckResult& result, const Expected& expected) {
    for (const LibraryProblem& p : result.problems) {
      if (p.kind == expected.kind && p.file == expected.file && p.offset == expected.offset) {
        return true;
      }
    }
    return false;
  }

  // Needs a title that has text and a data file whose length field is still intact: an offset of
  // -1 would read before the buffer. The length includes the closing NUL but not its own 4 bytes.
  int32_t RecordLength(int32_t title) const {
    const std::string data = ReadBytes(FPaths.data);
    return DecodeInt32LE(data.data() + FLibrary.offsets[size_t(title)]);
  }
};

TEST_F(LibraryCheckTest, GeneratedLibrary_IsSound) {
  Generate(300);
  const LibraryCheckResult result = CheckLibrary(FPaths);
  EXPECT_TRUE(result.Sound()) << Describe(result);
  EXPECT_EQ(result.titles, 300);
  EXPECT_EQ(result.titlesWithText, FLibrary.titlesWithText);
  // A fresh library holds one record for each title with text, so both counts agree and no byte is
  // left unreferenced.
  EXPECT_EQ(result.records, FLibrary.titlesWithText);
  EXPECT_EQ(result.dataBytes, FLibrary.dataBytes);
  EXPECT_EQ(result.unreferencedBytes, 0);
}

TEST_F(LibraryCheckTest, EmptyLibraryAndOldRecords_AreSound) {
  WriteLibrary("", "", "");
  LibraryCheckResult result = CheckLibrary(FPaths);
  EXPECT_TRUE(result.Sound()) << Describe(result);
  EXPECT_EQ(result.titles, 0);

  // An old version of a text stays in the file until compaction: not a fault.
  const std::string old = Record("old");
  // Record("old") takes 4 + 3 + 1 = 8 bytes, so the index entry 8 names the second record and the
  // first 8 bytes belong to no title.
  WriteLibrary("a\r\n", Int32Bytes(int32_t(old.size())), old + Record("new"));
  result = CheckLibrary(FPaths);
  EXPECT_TRUE(result.Sound()) << Describe(result);
  EXPECT_EQ(result.records, 2);
  EXPECT_EQ(result.unreferencedBytes, int64_t(old.size()));
}

TEST_F(LibraryCheckTest, EachKindOfDamage_IsReportedWithFileAndOffset) {
  // The lambdas capture by reference and run only after Generate in the loop below, so they see
  // the offsets of the library they are about to damage.
  struct Case {
    const char* name;
    std::function<Expected()> damage;  // damages the fresh library, returns what must be reported
  };
  const std::vector<Case> cases = {
      {"index one entry short",
       [&] {
         // The index has 4 bytes per title. With 40 titles it shrinks from 160 to 156 bytes, and
         // the report points at 156, where the missing entry should start.
         Truncate(FPaths.index, FLibrary.indexBytes - 4);
         return Expected{Kind::kIndexSize, FPaths.index, FLibrary.indexBytes - 4};
       }},
      {"index size not a multiple of 4",
       [&] {
         // 159 bytes hold 39 whole entries, so the reported offset is rounded down to 156, not the
         // file size.
         Truncate(FPaths.index, FLibrary.indexBytes - 1);
         return Expected{Kind::kIndexSize, FPaths.index, FLibrary.indexBytes - 4};
       }},
      {"index one entry too long",
       [&] {
         AppendBytes(FPaths.index, Int32Bytes(-1));
         return Expected{Kind::kIndexSize, FPaths.index, FLibrary.indexBytes};
       }},
      {"offset into the middle of a record",
       [&] {
         const int32_t t = TitleWithText(3);
         // Adding 6 steps over the 4 length bytes, so the entry no longer names the start of a
         // record.
         OverwriteInt32(FPaths.index, 4 * t, FLibrary.offsets[t] + 6);
         return Expected{Kind::kOffsetInsideRecord, FPaths.index, 4 * t};
       }},
      {"negative record length",
       [&] {
         const int32_t t = TitleWithText(5);
         OverwriteInt32(FPaths.data, FLibrary.offsets[t], -3);
         return Expected{Kind::kBadRecordLength, FPaths.data, FLibrary.offsets[t]};
       }},
      {"title naming a record of length 0",
       [&] {
         const int32_t t = TitleWithText(5);
         OverwriteInt32(FPaths.data, FLibrary.offsets[t], 0);
         // The length is damaged in the data file, but this case expects the report on the index
         // entry that still names the record.
         return Expected{Kind::kOffsetAtDamagedRecord, FPaths.index, 4 * t};
       }},
      {"record length running past the end",
       [&] {
         const int32_t t = TitleWithText(5);
         OverwriteInt32(FPaths.data, FLibrary.offsets[t], 1 << 30);
         return Expected{Kind::kBadRecordLength, FPaths.data, FLibrary.offsets[t]};
       }},
      {"torn length field at the end",
       [&] {
         // The explicit size keeps the NUL: built from the literal alone, the string would end
         // after one byte. Two of the four length bytes are then present.
         AppendBytes(FPaths.data, std::string("\x05\x00", 2));
         return Expected{Kind::kTornTail, FPaths.data, FLibrary.dataBytes};
       }},
      {"torn record body at the end",
       [&] {
         // The length promises 100 bytes and only 3 follow. The tail is reported from its first
         // byte, which is the old end of the file.
         AppendBytes(FPaths.data, Int32Bytes(100) + "abc");
         return Expected{Kind::kTornTail, FPaths.data, FLibrary.dataBytes};
       }},
      {"title naming the torn record",
       [&] {
         const int32_t t = TitleWithText();
         AppendBytes(FPaths.data, Int32Bytes(100) + "abc");
         OverwriteInt32(FPaths.index, 4 * t, int32_t(FLibrary.dataBytes));
         return Expected{Kind::kOffsetAtDamagedRecord, FPaths.index, 4 * t};
       }},
      {"two titles sharing a record",
       [&] {
         const int32_t first = TitleWithText();
         // Searching from first + 1 guarantees a different title. The later of the two entries is
         // the one expected in the report.
         const int32_t second = TitleWithText(first + 1);
         OverwriteInt32(FPaths.index, 4 * second, FLibrary.offsets[first]);
         return Expected{Kind::kSharedRecord, FPaths.index, 4 * second};
       }},
      {"offset past the end of the data file",
       [&] {
         const int32_t t = TitleWithText();
         OverwriteInt32(FPaths.index, 4 * t, int32_t(FLibrary.dataBytes) + 10);
         return Expected{Kind::kOffsetPastEnd, FPaths.index, 4 * t};
       }},
      {"offset below -1",
       [&] {
         // Byte 8 is the entry of title 2. Only -1 stands for a title without text, so other
         // negative values are invalid.
         OverwriteInt32(FPaths.index, 8, -7);
         return Expected{Kind::kInvalidOffset, FPaths.index, 8};
       }},
      {"record without its closing NUL",
       [&] {
         const int32_t t = TitleWithText(2);
         // Skips the 4 length bytes and goes to the last counted byte: a record at offset 0 with
         // length 4 has its NUL at byte 7.
         const int64_t last = FLibrary.offsets[t] + 4 + RecordLength(t) - 1;
         std::string data = ReadBytes(FPaths.data);
         data[size_t(last)] = 'x';
         WriteBytes(FPaths.data, data);
         return Expected{Kind::kMissingNul, FPaths.data, last};
       }},
      {"outline level jump",
       [&] {
         const std::string outline = ReadBytes(FPaths.outline);
         const size_t second = outline.find("\r\n") + 2;
         // The inserted line starts at the old second line, three tabs deep after the first title.
         // It also adds a title the index has no entry for, which Contains tolerates.
         WriteBytes(FPaths.outline, outline.substr(0, second) + "\t\t\tdeep\r\n" + outline.substr(second));
         return Expected{Kind::kOutlineLevel, FPaths.outline, int64_t(second)};
       }},
      {"missing data file",
       [&] {
         std::filesystem::remove(FPaths.data);
         return Expected{Kind::kMissingFile, FPaths.data, -1};
       }},
      {"missing index file",
       [&] {
         std::filesystem::remove(FPaths.index);
         return Expected{Kind::kMissingFile, FPaths.index, -1};
       }},
      {"commit left unfinished",
       [&] {
         // An empty marker is enough: the file's presence alone must be reported.
         WriteBytes(FPaths.commit, "");
         return Expected{Kind::kPendingCommit, FPaths.commit, -1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh library that is first shown to be sound, so a reported problem
    // comes from this case's damage and not from an earlier one.
    Generate(40);
    ASSERT_TRUE(CheckLibrary(FPaths).Sound());
    const Expected expected = c.damage();
    const LibraryCheckResult result = CheckLibrary(FPaths);
    EXPECT_FALSE(result.Sound());
    EXPECT_TRUE(Contains(result, expected)) << Describe(result);
    for (const LibraryProblem& p : result.problems) EXPECT_FALSE(p.message.empty());
  }
}

// A crash tears the last record; the program then appends behind it. The walk must skip the torn
// bytes and go on checking the records after them.
// An interrupted save's marker: check says what opening will do with it, and opening does it.
TEST_F(LibraryCheckTest, CommitMarker_SaysWhatOpeningWillDo) {
  const std::string outline = "a\r\n";
  const std::string temp = FPaths.newOutline.filename().string();
  // Eight hex digits and the terminating NUL.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(ExtendCrc32c(0, outline)));
  struct Case {
    const char* name;
    std::string marker;
    const char* says;
    bool setAside;  // opening moves the marker aside instead of removing it
  };
  const std::vector<Case> cases = {
      {"torn while written", "veltrane commit 2\n" + temp + " 3 0000", "rolls it back", false},
      {"another build's layout", "veltrane commit 1\n" + temp + " 3 00000000 -\nend\n",
       "sets the marker and its temporary files aside", true},
      // The new outline was renamed already: opening completes the commit.
      {"decided", "veltrane commit 2\n" + temp + " 3 " + crc + " -\nend\n", "completes it",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The single title has the index entry -1, so the empty data file is correct and the marker
    // remains the only problem to report.
    WriteLibrary(outline, Int32Bytes(-1), "");
    WriteBytes(FPaths.commit, c.marker);
    const LibraryCheckResult result = CheckLibrary(FPaths);
    ASSERT_EQ(result.problems.size(), 1u) << Describe(result);
    EXPECT_EQ(result.problems[0].kind, Kind::kPendingCommit);
    EXPECT_NE(result.problems[0].message.find(c.says), std::string::npos) << Describe(result);

    // Opening comes after the check because it removes or renames the marker that the check has to
    // describe.
    LibraryStore store(nullptr, FPaths);
    ASSERT_TRUE(store.Open().IsOk());
    EXPECT_FALSE(std::filesystem::exists(FPaths.commit));
    std::filesystem::path aside = FPaths.commit;
    aside += ".stale";
    EXPECT_EQ(std::filesystem::exists(aside), c.setAside);
    EXPECT_EQ(ReadBytes(FPaths.outline), outline);
    store.Close();
    // Keeps a marker set aside here from being found by the next case. Removing a path that does
    // not exist is not an error.
    std::filesystem::remove(aside);
  }
}

// Records larger than the blocks the walk reads: an old one skipped, a NUL found well inside a
// named one, and the records after them still found.
TEST_F(LibraryCheckTest, RecordsLargerThanABlock_AreWalkedWhole) {
  const std::string old = Record(std::string(5 << 20, 'o'));
  std::string text(9 << 20, 'x');
  // Counted from the start of the text, so the expected file offset adds the old record and the 4
  // length bytes: 5242885 + 4 + 4194314 = 9437203.
  const int64_t nul = (4 << 20) + 10;
  text[size_t(nul)] = '\0';
  const std::string big = Record(text);
  WriteLibrary("a\r\nb\r\n", Int32Bytes(int32_t(old.size())) + Int32Bytes(int32_t(old.size() + big.size())),
               old + big + Record("ok"));
  const LibraryCheckResult result = CheckLibrary(FPaths);
  EXPECT_EQ(result.records, 3);
  EXPECT_EQ(result.unreferencedBytes, int64_t(old.size()));
  ASSERT_EQ(result.problems.size(), 1u) << Describe(result);
  EXPECT_EQ(result.problems[0].kind, Kind::kNulInRecord);
  EXPECT_EQ(result.problems[0].offset, int64_t(old.size()) + 4 + nul);
}

TEST_F(LibraryCheckTest, TornRecordWithRecordsBehindIt_IsOneDamagedSpan) {
  Generate(40);
  const int32_t torn = int32_t(FLibrary.dataBytes);
  // The torn record leaves 4 + 3 = 7 bytes, so the next whole record starts at torn + 7.
  AppendBytes(FPaths.data, Int32Bytes(64) + "abc");
  const int32_t first = TitleWithText();
  // Taking the very next title with text keeps the two abandoned records adjacent, so their bytes
  // can be computed below as one range of offsets.
  const int32_t second = TitleWithText(first + 1);
  const std::string again = Record(std::string(300, 'x'));
  AppendBytes(FPaths.data, again + Record("y"));
  OverwriteInt32(FPaths.index, 4 * first, torn + 7);
  // The record of 300 letters takes 4 + 300 + 1 = 305 bytes, which puts the second title's record
  // at torn + 312.
  OverwriteInt32(FPaths.index, 4 * second, torn + 7 + int32_t(again.size()));

  const LibraryCheckResult result = CheckLibrary(FPaths);
  ASSERT_EQ(result.problems.size(), 1u) << Describe(result);
  EXPECT_EQ(result.problems[0].file, FPaths.data);
  EXPECT_NE(result.problems[0].message.find("7 bytes up to offset " + std::to_string(torn + 7)),
            std::string::npos)
      << Describe(result);
  EXPECT_EQ(result.records, FLibrary.titlesWithText + 2);
  // The two records the titles left behind are old versions now.
  EXPECT_EQ(result.unreferencedBytes,
            FLibrary.offsets[TitleWithText(second + 1)] - FLibrary.offsets[first]);

  // A title naming a spot inside the skipped bytes is reported as such.
  OverwriteInt32(FPaths.index, 4 * second, torn + 2);
  EXPECT_TRUE(Contains(CheckLibrary(FPaths), {Kind::kOffsetInDamagedBytes, FPaths.index, 4 * second}));
}

TEST_F(LibraryCheckTest, LevelError_StillChecksTheIndexAgainstEveryLine) {
  // Three lines, the second jumps two levels: the index of two entries is still one short.
  WriteLibrary("a\r\n\t\tb\r\nc", Int32Bytes(-1) + Int32Bytes(-1), "");
  const LibraryCheckResult result = CheckLibrary(FPaths);
  EXPECT_EQ(result.titles, 3);
  EXPECT_TRUE(Contains(result, {Kind::kOutlineLevel, FPaths.outline, 3})) << Describe(result);
  EXPECT_TRUE(Contains(result, {Kind::kIndexSize, FPaths.index, 8})) << Describe(result);
}

TEST_F(LibraryCheckTest, GeneratedLibrary_IsDeterministicAndDeep) {
  Generate(2000, 64);
  const std::string outline = ReadBytes(FPaths.outline);
  const std::string data = ReadBytes(FPaths.data);
  EXPECT_EQ(FLibrary.deepestDepth, bench::kMaxDepth);
  EXPECT_GT(FLibrary.titlesWithText, 0);
  EXPECT_LT(FLibrary.titlesWithText, 2000);
  // Writes over the same paths, which is why the first run's bytes were read into strings
  // beforehand.
  Generate(2000, 64);
  EXPECT_EQ(ReadBytes(FPaths.outline), outline);
  EXPECT_EQ(ReadBytes(FPaths.data), data);
}

}  // namespace
}  // namespace veltrane::testing
