// Malformed outline, index and data files: each gives its error or a safe default, never a
// crash and never another title's text.
#include "library/library_store.h"

#include <gtest/gtest.h>

#include <optional>

#include "library/library_check.h"
#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

using namespace std::string_literals;

// Title i's expected text, or the start of the Corruption message its load must give.
struct Text {
  std::string text;
  bool damaged = false;
  std::string reason = {};  // part of the Corruption reason when damaged
};
Text Ok(std::string text) { return {std::move(text)}; }
Text Damaged(std::string reason) { return {"", true, std::move(reason)}; }

struct InputCase {
  const char* name;
  std::optional<std::string> outline, index, data;  // nullopt: the file does not exist
  // empty: Open must succeed; "read-only: ..." Open must refuse to write (the message holds the
  // rest), change nothing, and OpenReadOnly must give the texts
  std::string openError;
  std::string outlineAfter;  // the titles as written back
  std::vector<Text> texts;
  std::vector<std::string> warnings;  // part of each warning, in order
};

const InputCase kCases[] = {
    {"level jump stops reading", "A\r\n\t\tB\r\n"s, ""s, ""s,
     "Invalid level (2) for item \"B\"", "", {}, {}},
    {"level jump after deeper titles", "A\r\n\tB\r\n\t\tC\r\n\t\t\t\tD\r\n"s, ""s, ""s,
     "Invalid level (4) for item \"D\"", "", {}, {}},
    {"first line is top level whatever its indent", "\t\tA\r\n\tB\r\n"s, Int32LE(-1) + Int32LE(-1),
     ""s, "", "A\r\n\tB\r\n", {Ok(""), Ok("")}, {}},
    {"empty lines are empty titles", "A\r\n\r\n \r\nB"s, ""s + Int32LE(-1) + Int32LE(-1) +
     Int32LE(-1) + Int32LE(0), Record("b"), "", "A\r\n\r\n\t\r\nB\r\n",
     {Ok(""), Ok(""), Ok(""), Ok("b")}, {}},
    {"CR CR gives an empty line", "A\r\rB\r\n"s, Int32LE(-1) + Int32LE(-1) + Int32LE(-1), ""s, "",
     "A\r\n\r\nB\r\n", {Ok(""), Ok(""), Ok("")}, {}},
    {"LF CR gives an empty line", "A\n\rB"s, Int32LE(-1) + Int32LE(-1) + Int32LE(-1), ""s, "",
     "A\r\n\r\nB\r\n", {Ok(""), Ok(""), Ok("")}, {}},
    {"NUL ends the outline", "A\r\nB\0C\r\nD\r\n"s, Int32LE(0) + Int32LE(-1), Record("a"), "",
     "A\r\nB\r\n", {Ok("a"), Ok("")}, {}},
    {"short index: missing titles have no text", "A\r\nB\r\nC\r\n"s, Int32LE(0), Record("a"), "",
     "A\r\nB\r\nC\r\n", {Ok("a"), Ok(""), Ok("")}, {"the titles without an entry have no text"}},
    {"partial index entry is ignored", "A\r\nB\r\n"s, Int32LE(0) + "\x06\x00"s, Record("a"), "",
     "A\r\nB\r\n", {Ok("a"), Ok("")}, {"titles without an entry"}},
    {"offset past the end of the data file", "A\r\nB\r\n"s, Int32LE(0) + Int32LE(1000),
     Record("a"), "read-only: is shorter than the records 1 titles name", "", {Ok("a"), Ok("")},
     {"1 titles have a text offset that names no record"}},
    {"offset below -1", "A\r\n"s, Int32LE(-7), Record("a"), "", "A\r\n", {Ok("")},
     {"1 titles have a text offset that names no record"}},
    {"offset within the last 5 bytes", "A\r\n"s, Int32LE(4), Record("abc"), "", "A\r\n", {Ok("")},
     {"1 titles have a text offset that names no record"}},
    {"negative record length", "A\r\nB\r\n"s, Int32LE(0) + Int32LE(6), Record("a") + Int32LE(-5) +
     "xxxxxx", "", "A\r\nB\r\n", {Ok("a"), Damaged("is negative")}, {"nothing was removed"}},
    {"zero record length has no NUL", "A\r\n"s, Int32LE(0), Int32LE(0) + "xxxx", "", "A\r\n",
     {Damaged("leaves no room")}, {"nothing was removed"}},
    {"huge record length", "A\r\n"s, Int32LE(0), Int32LE(INT32_MAX) + "abc\0"s, "", "A\r\n",
     {Damaged("runs past the end")}, {"nothing was removed"}},
    {"record without its NUL", "A\r\n"s, Int32LE(0), Int32LE(3) + "abc" + Record("b"), "", "A\r\n",
     {Damaged("does not end with NUL")}, {"nothing was removed"}},
    {"offset into the middle of a record", "A\r\nB\r\n"s, Int32LE(0) + Int32LE(2),
     Record("abcdefgh"), "", "A\r\nB\r\n", {Ok("abcdefgh"), Damaged("")}, {}},
    {"offset into Chinese text", "A\r\nB\r\n"s, Int32LE(0) + Int32LE(5),
     Record("\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7"), "", "A\r\nB\r\n",
     {Ok("\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7"), Damaged("is negative")}, {}},
    {"text ends at its first NUL", "A\r\n"s, Int32LE(0), Int32LE(5) + "ab\0c\0"s, "", "A\r\n",
     {Ok("ab")}, {}},
    {"torn record at the end is cut off", "A\r\n"s, Int32LE(0),
     Record("a") + Int32LE(100) + "partial", "", "A\r\n", {Ok("a")},
     {"ended in an incomplete record at offset 6; its 11 bytes were removed"}},
    {"missing index beside records", "A\r\nB\r\n"s, std::nullopt, Record("a"),
     "read-only: index file " , "", {Ok(""), Ok("")}, {"index file"}},
    {"missing index beside an empty data file", "A\r\nB\r\n"s, std::nullopt, ""s, "",
     "A\r\nB\r\n", {Ok(""), Ok("")}, {"index file"}},
    {"missing data file", "A\r\n"s, Int32LE(0), std::nullopt, "read-only: data file ", "",
     {Ok("")}, {"data file"}},
    {"missing data file of titles without text", "A\r\n"s, Int32LE(-1), std::nullopt, "",
     "A\r\n", {Ok("")}, {"data file"}},
};

using StoreInput = StoreTest;

TEST_F(StoreInput, MalformedFiles_GiveTheirErrorOrASafeDefault) {
  for (const InputCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data}) {
      std::filesystem::remove(*file);
    }
    if (c.outline) WriteBytes(Paths().outline, *c.outline);
    if (c.index) WriteBytes(Paths().index, *c.index);
    if (c.data) WriteBytes(Paths().data, *c.data);

    LibraryStore store(nullptr, Paths());
    Status s = store.Open();
    if (c.openError.starts_with("read-only: ")) {
      EXPECT_FALSE(s.IsOk());
      EXPECT_EQ(store.LastOpenFailure(), LibraryStore::OpenFailure::kIncomplete);
      EXPECT_NE(s.Message().find(c.openError.substr(11)), std::string::npos) << s.Message();
      EXPECT_FALSE(store.IsOpen());
      std::filesystem::remove(Paths().lock);
      LibraryStore reader(nullptr, Paths());
      ASSERT_TRUE(reader.OpenReadOnly().IsOk());
      EXPECT_TRUE(reader.IsReadOnly());
      ASSERT_EQ(reader.Warnings().size(), c.warnings.size());
      for (size_t w = 0; w < c.warnings.size(); ++w) {
        EXPECT_NE(reader.Warnings()[w].find(c.warnings[w]), std::string::npos) << reader.Warnings()[w];
      }
      EXPECT_EQ(StateOf(reader).texts.size(), c.texts.size());
      for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(StateOf(reader).texts[i], c.texts[i].text);
      reader.SetCurrentNode(reader.GetOutline().First());
      EXPECT_FALSE(reader.SaveTitleText("x").IsOk());
      EXPECT_FALSE(reader.SaveOutline().IsOk());
      // Nothing was created, changed or locked.
      EXPECT_EQ(std::filesystem::exists(Paths().index), c.index.has_value());
      EXPECT_EQ(std::filesystem::exists(Paths().data), c.data.has_value());
      if (c.data) {
        EXPECT_EQ(ReadBytes(Paths().data), *c.data);
      }
      if (c.index) {
        EXPECT_EQ(ReadBytes(Paths().index), *c.index);
      }
      EXPECT_EQ(ReadBytes(Paths().outline), *c.outline);
      EXPECT_FALSE(std::filesystem::exists(Paths().lock));
      continue;
    }
    if (!c.openError.empty()) {
      EXPECT_TRUE(s.IsCorruption()) << s.ToString();
      EXPECT_EQ(s.Message(), c.openError);
      EXPECT_FALSE(store.IsOpen());
      // The titles before the bad line stay, none of them with a text.
      const Outline& outline = store.GetOutline();
      EXPECT_GT(outline.Count(), 0);
      for (const Outline::Node* n = outline.First(); n; n = outline.Next(n)) {
        EXPECT_EQ(outline.TextOffset(n), -1);
      }
      EXPECT_EQ(ReadBytes(Paths().outline), *c.outline) << "a failed open must not write";
      continue;
    }
    ASSERT_TRUE(s.IsOk()) << s.ToString();
    ASSERT_EQ(store.Warnings().size(), c.warnings.size());
    for (size_t w = 0; w < c.warnings.size(); ++w) {
      EXPECT_NE(store.Warnings()[w].find(c.warnings[w]), std::string::npos) << store.Warnings()[w];
    }
    const Outline& outline = store.GetOutline();
    ASSERT_EQ(outline.Count(), int32_t(c.texts.size()));
    int64_t i = 0;
    for (const Outline::Node* n = outline.First(); n; n = outline.Next(n), ++i) {
      SCOPED_TRACE("title " + std::to_string(i));
      const Text& expected = c.texts[size_t(i)];
      std::string text = "stale";
      s = store.LoadTitleText(n, &text);
      if (expected.damaged) {
        EXPECT_TRUE(s.IsCorruption()) << s.ToString();
        EXPECT_EQ(s.Message(), "Damaged text record at offset " +
                                   std::to_string(outline.TextOffset(n)) + " in file " +
                                   Paths().data.string());
        EXPECT_NE(s.Reason().find(expected.reason), std::string::npos) << s.Reason();
        EXPECT_EQ(text, "");
      } else {
        EXPECT_TRUE(s.IsOk()) << s.ToString();
        EXPECT_EQ(text, expected.text);
      }
    }
    // Saving writes back what was read, in the fixed layout, index whole.
    ASSERT_TRUE(store.SaveOutline().IsOk());
    EXPECT_EQ(ReadBytes(Paths().outline), c.outlineAfter);
    EXPECT_EQ(ReadBytes(Paths().index).size(), 4 * c.texts.size());
  }
}

struct TailCase {
  const char* name;
  std::string index, data;
  size_t kept;           // bytes of data that stay after opening
  std::string warning;   // part of the one warning opening gives; empty for none
};

TEST_F(StoreInput, TornTail_IsCutOffAtOpenAndNewTextsFollowTheLastRecord) {
  const std::string a = Record("a"), b = Record("bb");
  const std::string torn = Int32LE(100) + "partial";
  // Bytes 4.. of this record read as a record of length 2 that ends inside it: a damaged index
  // naming offset 4 must not make the walk cut the record at offset 0.
  const std::string nested = Record("\x02\0\0\0yzw"s);
  const std::string oldRecord = Record("old text"), last = Record("the last text");  // 13 bytes each
  std::string manyOld = a + Record("text1") + Record("text2xyzw");  // 30 bytes
  for (int i = 0; i < 400; ++i) manyOld += Record("old");          // 8 bytes each
  manyOld += Record("last real text");
  const TailCase cases[] = {
      {"torn after named records", Int32LE(0) + Int32LE(6), a + b + torn, 13,
       "at offset 13; its 11 bytes were removed"},
      {"torn after complete records no title names", Int32LE(0) + Int32LE(-1), a + b + b + torn,
       20, "at offset 20; its 11 bytes were removed"},
      {"only a length's first bytes", Int32LE(-1) + Int32LE(6), a + b + "\x07\x00"s, 13,
       "at offset 13; its 2 bytes were removed"},
      // Bytes that no append leaves behind are damage, not a torn append: nothing is cut.
      {"no title has text, zero length", Int32LE(-1) + Int32LE(-1), a + Int32LE(0) + "x", 11,
       "bytes at offset 6 that are no complete record; nothing was removed"},
      {"record without its NUL", Int32LE(0) + Int32LE(-1), a + Int32LE(2) + "bb", 12,
       "bytes at offset 6 that are no complete record; nothing was removed"},
      {"index naming bytes inside a record", Int32LE(0) + Int32LE(4), nested + torn, 12,
       "at offset 12; its 11 bytes were removed"},
      {"clean file with unnamed records", Int32LE(6) + Int32LE(-1), a + b + a, 19, ""},
      // A damaged entry beside a sound last record: nothing may be cut, wherever it points.
      {"damaged entry at the NUL of an old record", Int32LE(26) + Int32LE(oldRecord.size() - 1),
       oldRecord + oldRecord + last, 26 + last.size(), ""},
      // The last record's own entry damaged to point at an old record's NUL: the four bytes
      // there read as a length that ends inside the long record.
      {"damaged furthest entry at an old record's NUL", Int32LE(7) + Int32LE(-1),
       Record("old") + Record("") + Record(std::string(300, 'y')) + Record("last"), 327, ""},
      {"damaged entry inside the last record", Int32LE(26) + Int32LE(28),
       oldRecord + oldRecord + last, 26 + last.size(), ""},
      {"damaged entry at the last record's NUL", Int32LE(26) + Int32LE(26 + last.size() - 1),
       oldRecord + oldRecord + last, 26 + last.size(), "1 titles have a text offset that names no record"},
      // An entry at the NUL of an old record, where the bytes read as a length that ends, at a
      // NUL, inside the old records: a walk from there stops in the middle of them.
      {"damaged entry among many old records", Int32LE(0) + Int32LE(117), manyOld, manyOld.size(),
       ""},
      {"furthest named record damaged", Int32LE(0) + Int32LE(6), a + Int32LE(-3) + "xyz", 13,
       "bytes at offset 6 that are no complete record; nothing was removed"},
      // Without an entry per title, records no title names may be the only copy of a text.
      {"short index leaves the file alone", Int32LE(0), a + torn, 17,
       "the titles without an entry have no text"},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibraryFiles("A\r\nB\r\n", c.index, c.data);
    {
      LibraryStore store(nullptr, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      if (c.warning.empty()) {
        EXPECT_TRUE(store.Warnings().empty()) << store.Warnings().front();
      } else {
        ASSERT_EQ(store.Warnings().size(), 1u);
        EXPECT_NE(store.Warnings()[0].find(c.warning), std::string::npos) << store.Warnings()[0];
        if (c.kept < c.data.size()) {
          EXPECT_NE(store.Warnings()[0].find("The data file " + Paths().data.string()),
                    std::string::npos);
        }
      }
      EXPECT_EQ(ReadBytes(Paths().data), c.data.substr(0, c.kept));
      EXPECT_EQ(store.DataFileSize(), int64_t(c.kept));
      store.SetCurrentNode(store.GetOutline().AtPosition(1));
      ASSERT_TRUE(store.SaveTitleText("new").IsOk());
      EXPECT_EQ(store.GetOutline().TextOffset(store.CurrentNode()), int32_t(c.kept));
    }
    EXPECT_EQ(ReadBytes(Paths().data), c.data.substr(0, c.kept) + Record("new"));
    LibraryStore again(nullptr, Paths());
    ASSERT_TRUE(again.Open().IsOk());
    EXPECT_TRUE(again.Warnings().empty()) << again.Warnings().front();
    std::string text;
    ASSERT_TRUE(again.LoadTitleText(again.GetOutline().AtPosition(1), &text).IsOk());
    EXPECT_EQ(text, "new");
    if (c.index.substr(0, 4) == Int32LE(0)) {
      ASSERT_TRUE(again.LoadTitleText(again.GetOutline().First(), &text).IsOk());
      EXPECT_EQ(text, c.name == std::string("index naming bytes inside a record") ? "\x02" : "a");
    }
  }
}

// The outline lost its last lines: the records the index still names past them may be the only
// copy of those texts. They come back as titles, so that no later save or compaction drops them.
TEST_F(StoreInput, IndexLongerThanOutline_GivesItsRecordsTitlesThatLaterRunsKeep) {
  const std::string recovered = "\xA3\xA8\xBB\xD6\xB8\xB4\xB5\xC4\xCE\xC4\xB1\xBE\xA3\xA9";
  // Entries past the outline: a record of its own, one a title holds already, none, garbage.
  WriteLibraryFiles("A\r\n", Int32LE(0) + Int32LE(6) + Int32LE(0) + Int32LE(-1) + Int32LE(9999),
                    Record("a") + Record("lost"));
  {
    LibraryStore reader(nullptr, Paths());
    ASSERT_TRUE(reader.OpenReadOnly().IsOk());
    EXPECT_EQ(StateOf(reader).texts, (std::vector<std::string>{"a", "lost"}));
  }
  EXPECT_EQ(ReadBytes(Paths().outline), "A\r\n") << "reading writes nothing";
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    ASSERT_EQ(store.Warnings().size(), 1u);
    EXPECT_NE(store.Warnings()[0].find("1 records"), std::string::npos) << store.Warnings()[0];
    EXPECT_TRUE(store.OutlineChanged());
    store.SetCurrentNode(store.GetOutline().First());
    ASSERT_TRUE(store.SaveTitleText("a2").IsOk());  // the first save commits the new title too
  }
  EXPECT_EQ(ReadBytes(Paths().outline), "A\r\n" + recovered + "\r\n");
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  EXPECT_TRUE(store.Warnings().empty());
  ASSERT_TRUE(store.CompactLibrary().IsOk());
  EXPECT_EQ(StateOf(store), (LibraryState{"A\r\n" + recovered + "\r\n", {"a2", "lost"}}));
}

TEST_F(StoreInput, LibraryWithTornTail_PassesTheCheckAfterOpenAndSave) {
  MakeLibrary("A\r\n\tB\r\nC\r\n", {"a", "b", ""});
  WriteBytes(Paths().data, ReadBytes(Paths().data) + Int32LE(50) + "torn");
  EXPECT_FALSE(CheckLibrary(Paths()).Sound());
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    store.SetCurrentNode(store.GetOutline().AtPosition(2));
    ASSERT_TRUE(store.SaveTitleText("c").IsOk());
  }
  const LibraryCheckResult check = CheckLibrary(Paths());
  for (const LibraryProblem& p : check.problems) ADD_FAILURE() << p.offset << ": " << p.message;
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(StoreInput, UnreadableOutline_IsCannotOpenFile) {
  std::filesystem::create_directory(Paths().outline);  // exists, but cannot be read as a file
  LibraryStore store(nullptr, Paths());
  Status s = store.Open();
  EXPECT_FALSE(s.IsOk());
  EXPECT_EQ(s.Message(), "Cannot open file " + Paths().outline.string());
  EXPECT_FALSE(s.Reason().empty());
}

}  // namespace
}  // namespace veltrane
