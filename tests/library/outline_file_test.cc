/*
 * Tests the outline file, which holds one title per line with its level given by leading tabs or
 * spaces, and the index beside it, which holds one four-byte little-endian text offset per title.
 * A table of short inputs runs through both the whole-buffer parser and the reader that takes
 * bytes in pieces, and a large generated outline does the same at sizes that cross buffer limits.
 * Results are mostly compared after FormatOutline has written them back, so inputs that differ
 * just in indent characters or line ends give equal text. The last tests cover sources and sinks
 * that fail partway.
 */
#include "library/outline_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/index_file.h"
#include "library/little_endian.h"

namespace veltrane {
namespace {

using namespace std::string_literals;

// For a case that fails, the expected outline is not empty: it holds the titles before the bad
// line, because reading keeps what it already had.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::string outline;  // the titles read, written back in the file's own form
  std::string error;    // empty when reading succeeds
};

// A title may be at most one level deeper than the one before it: in "a", "b", "\t\tc" the last
// asks for level 2 after level 0 and is refused. The first line is the exception and lands at
// level 0 whatever its indent. Inputs with a NUL carry the s suffix, since a plain literal would
// lose everything from the NUL on when turned into a string.
const ParseCase kParseCases[] = {
    {"depth three with tabs", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", ""},
    {"depth three with spaces", "a\r\n b\r\n  c\r\n   d\r\n", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", ""},
    {"tabs and spaces mixed", "a\r\n\tb\r\n \tc\r\n", "a\r\n\tb\r\n\t\tc\r\n", ""},
    {"leading space makes a child", "a\r\n x\r\n", "a\r\n\tx\r\n", ""},
    {"back up several levels", "a\r\n\tb\r\n\t\tc\r\nd\r\n\te\r\n", "a\r\n\tb\r\n\t\tc\r\nd\r\n\te\r\n", ""},
    {"jump from 0 to 2", "a\r\nb\r\n\t\tc\r\nd\r\n", "a\r\nb\r\n", "Invalid level (2) for item \"c\""},
    {"jump from 1 to 3", "a\r\n\tb\r\n   c d\r\n", "a\r\n\tb\r\n", "Invalid level (3) for item \"c d\""},
    {"first line indented", "\t\tx\r\n\ty\r\n", "x\r\n\ty\r\n", ""},
    {"first line indented, next too deep", "\t\tx\r\n\t\ty\r\n", "x\r\n", "Invalid level (2) for item \"y\""},
    {"CR alone ends lines", "a\rb\r", "a\r\nb\r\n", ""},
    {"LF alone ends lines", "a\nb\n", "a\r\nb\r\n", ""},
    {"CR CR gives an empty line", "a\r\rb", "a\r\n\r\nb\r\n", ""},
    {"LF CR gives an empty line", "a\n\rb", "a\r\n\r\nb\r\n", ""},
    {"CR LF CR LF gives an empty line", "a\r\n\r\nb", "a\r\n\r\nb\r\n", ""},
    {"blank line keeps its level", "a\r\n\t\r\n", "a\r\n\t\r\n", ""},
    {"final line without terminator", "a\r\nb", "a\r\nb\r\n", ""},
    {"trailing CR LF adds no line", "a\r\n", "a\r\n", ""},
    {"one empty line", "\r\n", "\r\n", ""},
    {"NUL ends the text", "a\r\nb\0\r\nc\r\n"s, "a\r\nb\r\n", ""},
    {"NUL first", "\0a\r\n"s, "", ""},
    {"empty file", "", "", ""},
    {"GB18030 bytes pass unchanged", "\xD6\xD0\r\n\t\x81\x30\x81\x30\r\n", "\xD6\xD0\r\n\t\x81\x30\x81\x30\r\n", ""},
};

TEST(OutlineFileTest, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    Outline outline;
    // This title must be gone afterwards in each case, including the empty file and the inputs
    // that fail.
    outline.Append(nullptr, "left over");
    Status s = ParseOutline(c.bytes, &outline);
    if (c.error.empty()) {
      EXPECT_TRUE(s.IsOk()) << s.ToString();
    } else {
      EXPECT_TRUE(s.IsCorruption());
      EXPECT_EQ(s.Message(), c.error);
    }
    EXPECT_EQ(FormatOutline(outline), c.outline);
    // Without an index the offsets are 0. This differs from reading with an index that is too
    // short, where the titles past its end get -1.
    for (auto* n = outline.First(); n; n = outline.Next(n)) EXPECT_EQ(outline.TextOffset(n), 0);
  }
}

TEST(OutlineFileTest, Format_WritesTabsTitleAndCrLf) {
  Outline outline;
  EXPECT_EQ(FormatOutline(outline), "");
  // The offset 5 has no place in the outline file and must not show in the formatted text.
  auto* a = outline.Append(nullptr, "a", 5);
  auto* b = outline.Append(a, "b");
  auto* c = outline.Append(b, "c");
  outline.Append(c, "x y");
  // An empty top-level title is written as a bare CR LF, which is why the expected text ends in
  // two of them.
  outline.Append(nullptr, "");
  EXPECT_EQ(FormatOutline(outline), "a\r\n\tb\r\n\t\tc\r\n\t\t\tx y\r\n\r\n");
}

// A leading space would be read back as a level: the outline never keeps one.
TEST(OutlineFileTest, TopLevelTitleGivenALeadingSpace_ReadsBackAtItsOwnLevel) {
  Outline outline;
  outline.Append(nullptr, "a");
  outline.Append(nullptr, " x");
  Outline back;
  ASSERT_TRUE(ParseOutline(FormatOutline(outline), &back).IsOk());
  // Had the space been kept, the second line would be read as a child of "a" and the count would
  // be 1.
  ASSERT_EQ(back.ChildCount(nullptr), 2);
  EXPECT_EQ(back.Title(back.ChildAt(nullptr, 1)), "x");
}

TEST(OutlineFileTest, RoundTrip_KeepsShape) {
  Outline outline;
  // path[d] is the latest title at depth d on the current branch, so it is the parent for a title
  // at depth d + 1.
  Outline::Node* path[6] = {};
  for (int i = 0; i < 5000; ++i) {
    // The wanted depth runs 0, 5, 4, 3, 2, 1 and repeats, and the loop lowers it until a parent
    // exists. Title 1 wants depth 5 but finds just path[0] set, so it lands at 1; title 2 wants 4
    // and lands at 2.
    int depth = i == 0 ? 0 : (i * 7919) % 6;
    while (depth > 0 && !path[depth - 1]) --depth;
    path[depth] = outline.Append(depth ? path[depth - 1] : nullptr, "t" + std::to_string(i));
    // Deeper entries belong to the branch just left. Clearing them keeps each new title at the end
    // of the outline.
    for (int d = depth + 1; d < 6; ++d) path[d] = nullptr;
  }
  std::string bytes = FormatOutline(outline);
  Outline back;
  ASSERT_TRUE(ParseOutline(bytes, &back).IsOk());
  EXPECT_EQ(back.Count(), outline.Count());
  EXPECT_EQ(FormatOutline(back), bytes);
}

// An outline file with every kind of line end, blank lines and a title longer than any read
// buffer, and what reading it must give (written back in the file's own form).
struct BigOutline {
  // The input with its mixed indents and line ends, the same titles in the file's own form, and
  // the encoded offsets.
  std::string bytes, expected, index;
  // The offset each title must have after reading, with -1 where the stored one is negative or
  // does not fit the data.
  std::vector<int32_t> offsets;
};

BigOutline MakeBigOutline(int lines, uint64_t dataSize) {
  BigOutline big;
  // The seed is fixed, so the same arguments give the same outline on each run.
  std::mt19937 random(7);
  int depth = 0;
  bool afterCr = false;
  for (int i = 0; i < lines; ++i) {
    // The upper bound is one more than the previous depth, so no level is skipped. After depth 5 a
    // draw of 6 wraps to 0, which keeps depths within 0 to 5.
    depth = i == 0 ? 0 : std::uniform_int_distribution<int>(0, depth + 1)(random) % 6;
    std::string title = i % 97 == 5 ? "" : "\xD6\xD0 " + std::to_string(i);
    if (i == lines / 2) title = std::string(300 << 10, 'L');  // longer than a read buffer
    const bool empty = depth == 0 && title.empty();
    const char* ends[] = {"\r\n", "\n", "\r"};
    // A CR ending followed by a line that starts with its LF would make one CR LF.
    const char* end = ends[std::uniform_int_distribution<int>(0, 2)(random)];
    // Just an empty top-level line can start with its own line end. After "a\r", an end of "\n"
    // would complete the CR LF and lose the empty line; "\r\n" gives "a\r\r\n", which is two line
    // ends.
    if (afterCr && empty && end[0] == '\n') end = "\r\n";
    afterCr = std::string_view(end) == "\r";
    const std::string indent(size_t(depth), i % 3 == 0 ? ' ' : '\t');
    big.bytes += indent + title + end;
    big.expected += std::string(size_t(depth), '\t') + title + "\r\n";
    const int32_t offset = i % 4 == 0 ? -1 : int32_t(i % 1000);
    // An offset counts when five more bytes fit behind it. With dataSize 800 the last one accepted
    // is 795, and 796 turns into -1.
    big.offsets.push_back(offset >= 0 && uint64_t(offset) + 5 <= dataSize ? offset : -1);
    char entry[4];
    EncodeInt32LE(offset, entry);
    big.index.append(entry, 4);
  }
  return big;
}

// A file handed out in pieces of 1 to 37 bytes, as a pipe might.
ReadPiece SmallPieces(std::string_view bytes, std::mt19937* random) {
  // The closure keeps its own shrinking view, so it is mutable, and each copy would read on from
  // its own place. The viewed bytes and the generator must outlive it. Once the view is empty it
  // reports 0 bytes with Ok, which marks the end of the data.
  return [bytes, random](char* out, size_t n, size_t* got) mutable {
    *got = std::min({n, bytes.size(), size_t(std::uniform_int_distribution<int>(1, 37)(*random))});
    std::memcpy(out, bytes.data(), *got);
    bytes.remove_prefix(*got);
    return Status::Ok();
  };
}

TEST(OutlineFileTest, ReadInSmallPieces_GivesTheTitlesAndOffsets) {
  std::mt19937 random(3);
  for (const ParseCase& c : kParseCases) {  // line ends split between pieces, too
    SCOPED_TRACE(c.name);
    Outline outline;
    IndexReader none(SmallPieces({}, &random), 0, 0);
    Status s = ReadOutline(SmallPieces(c.bytes, &random), &none, &outline);
    EXPECT_EQ(s.ToString(), c.error.empty() ? "OK" : c.error);
    EXPECT_EQ(FormatOutline(outline), c.outline);
  }
  const BigOutline big = MakeBigOutline(40000, 800);  // index read in several windows
  for (bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "small pieces" : "whole");
    Outline outline;
    IndexFit fit;
    if (pieces) {
      IndexReader index(SmallPieces(big.index, &random), big.index.size(), 800);
      ASSERT_TRUE(ReadOutline(SmallPieces(big.bytes, &random), &index, &outline).IsOk());
      fit = index.Fit(outline.Count());
    } else {
      ASSERT_TRUE(ParseOutline(big.bytes, big.index, 800, &outline, &fit).IsOk());
    }
    EXPECT_EQ(FormatOutline(outline), big.expected);
    std::vector<int32_t> offsets;
    for (auto* n = outline.First(); n; n = outline.Next(n)) offsets.push_back(outline.TextOffset(n));
    EXPECT_EQ(offsets, big.offsets);
    EXPECT_EQ(fit.entries, 40000);
    // The count of -1 includes the 10000 entries stored as -1, one in four of 40000, which are not
    // out of range. What remains are the stored values 796 to 999 that are not multiples of 4: 153
    // in each thousand, 6120 in all.
    EXPECT_EQ(fit.outOfRange, int32_t(std::count(big.offsets.begin(), big.offsets.end(), -1) - 10000));
    EXPECT_EQ(fit.furthest, *std::max_element(big.offsets.begin(), big.offsets.end()));
  }
}

TEST(OutlineFileTest, FailedRead_IsReturnedWithTheTitlesBeforeIt) {
  const std::string bytes = "a\r\n\tb\r\nc\r\nd\r\n";
  std::string index;
  for (int32_t offset : {0, 5, 10, 15}) {
    char entry[4];
    EncodeInt32LE(offset, entry);
    index.append(entry, 4);
  }
  auto failingAfter = [](std::string_view data, size_t good) -> ReadPiece {
    return [data, good](char* out, size_t n, size_t* got) mutable {
      *got = 0;
      // The end of the data is tested before the budget, so a source whose budget equals its
      // length ends normally and never fails.
      if (data.empty()) return Status::Ok();
      if (good == 0) return Status::IOError("Cannot read file x", "Input/output error");
      *got = std::min({n, data.size(), good});
      std::memcpy(out, data.data(), *got);
      data.remove_prefix(*got);
      good -= *got;
      return Status::Ok();
    };
  };
  {
    Outline outline;
    IndexReader offsets(index, 100);
    // Eight bytes cover the lines of "a" and "b", which take 3 and 4, plus the letter "c". The
    // line of "c" has no end yet when the read fails, so that title is not added.
    Status s = ReadOutline(failingAfter(bytes, 8), &offsets, &outline);
    EXPECT_EQ(s.ToString(), "Cannot read file x (Input/output error)");
    EXPECT_EQ(FormatOutline(outline), "a\r\n\tb\r\n");
  }
  {
    Outline outline;
    // Here the titles can be read in full and the index fails after its first entry; the error
    // must come back through ReadOutline all the same.
    IndexReader offsets(failingAfter(index, 4), index.size(), 100);
    Status s = ReadOutline(failingAfter(bytes, bytes.size()), &offsets, &outline);
    EXPECT_EQ(s.Message(), "Cannot read file x");
  }
  {
    // An index shorter than its size said: the titles past its end have no text.
    Outline outline;
    std::mt19937 random(1);
    // The announced size is 16 bytes but the source ends after 8. Fit must count the two entries
    // that arrived, not the four promised.
    IndexReader offsets(SmallPieces(std::string_view(index).substr(0, 8), &random), index.size(), 100);
    ASSERT_TRUE(ReadOutline(failingAfter(bytes, bytes.size()), &offsets, &outline).IsOk());
    EXPECT_EQ(offsets.Fit(outline.Count()).entries, 2);
    std::vector<int32_t> read;
    for (auto* n = outline.First(); n; n = outline.Next(n)) read.push_back(outline.TextOffset(n));
    EXPECT_EQ(read, (std::vector<int32_t>{0, 5, -1, -1}));
  }
}

TEST(OutlineFileTest, WriteInPieces_GivesTheFilesBytes) {
  Outline outline;
  const BigOutline big = MakeBigOutline(70000, 800);  // more index than one piece, a long title
  IndexFit fit;
  ASSERT_TRUE(ParseOutline(big.bytes, big.index, 800, &outline, &fit).IsOk());
  std::string tree, index;
  int pieces = 0;
  Status s = WriteOutlineAndIndex(
      outline, [&](std::string_view p) { ++pieces; tree += p; return Status::Ok(); },
      [&](std::string_view p) { index += p; return Status::Ok(); });
  ASSERT_TRUE(s.IsOk());
  // More than three calls show that the outline is handed over in pieces and not built as one
  // string first.
  EXPECT_GT(pieces, 3);
  EXPECT_EQ(tree, big.expected);
  EXPECT_EQ(tree, FormatOutline(outline));
  EXPECT_EQ(index, FormatIndex(outline));
  index.clear();
  // An empty function in place of the outline's sink skips that output, while the index is still
  // written in full.
  s = WriteOutlineAndIndex(outline, {}, [&](std::string_view p) { index += p; return Status::Ok(); });
  EXPECT_TRUE(s.IsOk());
  EXPECT_EQ(index, FormatIndex(outline));
  // The first failure stops the writing and comes back.
  pieces = 0;
  // The second call fails, and the count staying at 2 shows that the sink is not called again
  // after that.
  s = WriteOutlineAndIndex(
      outline,
      [&](std::string_view) { return ++pieces == 2 ? Status::IOError("Cannot write file t") : Status::Ok(); },
      [](std::string_view) { return Status::Ok(); });
  EXPECT_EQ(s.Message(), "Cannot write file t");
  EXPECT_EQ(pieces, 2);
}

}  // namespace
}  // namespace veltrane
