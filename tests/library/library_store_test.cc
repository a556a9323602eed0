// The store's operations on real files: byte-exact layouts, growth of the data file, commits.
#include "library/library_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "library/env.h"
#include "library/outline_file.h"
#include "tests/library/fault_env.h"
#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

using StoreFiles = StoreTest;

// With nothing in the folder, Open makes a library of zero titles and gives no warning. The files
// have no header, so an empty library is three files of zero bytes. A data file size of 0 means
// open and empty; a store that is not open gives -1.
TEST_F(StoreFiles, OpenInEmptyFolder_CreatesThreeEmptyFiles) {
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  EXPECT_EQ(store.GetOutline().Count(), 0);
  EXPECT_TRUE(store.Warnings().empty());
  for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data}) {
    ASSERT_TRUE(std::filesystem::exists(*file)) << *file;
    EXPECT_EQ(std::filesystem::file_size(*file), 0u) << *file;
  }
  EXPECT_EQ(store.DataFileSize(), 0);
  EXPECT_TRUE(Leftovers().empty());
}

// The 95 letters plus 4 length bytes and the NUL make a record of exactly 100 bytes. No title
// names it, yet the new text must go after it: appends start at the end of the file, not at the
// end of the last named record.
TEST_F(StoreFiles, SaveAtEndOfHundredByteFile_WritesRecordAtOffsetHundred) {
  WriteLibraryFiles("A\r\n", Int32LE(-1), Record(std::string(95, 'x')));
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  Outline::Node* a = store.GetOutline().First();
  store.SetCurrentNode(a);
  ASSERT_TRUE(store.SaveTitleText("ab").IsOk());

  EXPECT_EQ(store.GetOutline().TextOffset(a), 100);
  const std::string data = ReadBytes(Paths().data);
  ASSERT_EQ(data.size(), 107u);
  // The stored length 3 counts the NUL: "ab" plus one. The explicit size 7 keeps the zero bytes in
  // the expected string, and the literal is split because "\x00ab" would be read as one hex
  // escape.
  EXPECT_EQ(data.substr(100), std::string("\x03\x00\x00\x00" "ab\x00", 7));
  // 0x64 is 100, the record's offset, lowest byte first.
  EXPECT_EQ(ReadBytes(Paths().index), std::string("\x64\x00\x00\x00", 4));
  EXPECT_FALSE(store.OutlineChanged());  // the offset is committed at once
}

// A save never overwrites: each one appends a record and moves the title's index entry to it.
// "first" takes 5 + 5 = 10 bytes, so the three records start at 0, 10 and 20, and the index ends
// up naming 20. B was never saved and keeps -1.
TEST_F(StoreFiles, SaveTwice_LeavesTwoRecordsAndIndexPointsToSecond) {
  MakeLibrary("A\r\nB\r\n", {});
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().First());
  ASSERT_TRUE(store.SaveTitleText("first").IsOk());
  ASSERT_TRUE(store.SaveTitleText("first").IsOk());  // unchanged text is appended all the same
  ASSERT_TRUE(store.SaveTitleText("second").IsOk());

  EXPECT_EQ(ReadBytes(Paths().data), Record("first") + Record("first") + Record("second"));
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(20) + Int32LE(-1));
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"second", ""}));
}

// An empty text is stored as the offset -1, not as a record with length 1. The old record stays in
// the data file as bytes no title names, and the index entry is committed by the save itself, so
// nothing is left pending.
TEST_F(StoreFiles, SaveEmptyText_SetsNoTextAndWritesNoData) {
  MakeLibrary("A\r\n", {"text"});
  const std::string data = ReadBytes(Paths().data);
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().First());
  ASSERT_TRUE(store.SaveTitleText("").IsOk());
  EXPECT_EQ(store.GetOutline().TextOffset(store.GetOutline().First()), -1);
  EXPECT_EQ(ReadBytes(Paths().data), data);
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(-1));
  EXPECT_FALSE(store.OutlineChanged());
}

// Without a current title the save returns OK although the text goes nowhere, so a caller cannot
// tell from the status that nothing was stored. Counting starts after Open to leave out the steps
// of opening.
TEST_F(StoreFiles, SaveWithoutCurrentTitle_ChangesNothing) {
  MakeLibrary("A\r\n", {"text"});
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  env.StartCounting();
  EXPECT_TRUE(store.SaveTitleText("lost?").IsOk());
  EXPECT_EQ(env.Steps(), 0);
}

TEST_F(StoreFiles, SaveTextWithUnchangedTitles_CommitsIndexAlone) {
  MakeLibrary("A\r\n\tB\r\n", {"a", "b"});
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().AtPosition(1));
  env.StartCounting();
  ASSERT_TRUE(store.SaveTitleText("b2").IsOk());
  // No logged step may mention "tre" or "commit": with the titles as they were, the index can be
  // replaced by itself, without rewriting the outline or going through the commit marker.
  for (const std::string& step : env.Log()) {
    EXPECT_EQ(step.find("tre"), std::string::npos) << step;
    EXPECT_EQ(step.find("commit"), std::string::npos) << step;
  }
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a", "b2"}));
}

// Index entries match titles by position alone. An index written for B, A, C beside an outline
// that still says A, B, C would hand each of the first two titles the other's text, so after any
// change of the titles both files must be committed together.
TEST_F(StoreFiles, SaveTextAfterOutlineChange_CommitsOutlineToo) {
  MakeLibrary("A\r\nB\r\n", {"a", "b"});
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    Outline& outline = store.GetOutline();
    // Adding a title does not mark the outline changed; the store must notice it by itself.
    Outline::Node* c = outline.Append(nullptr, "C");
    store.SetCurrentNode(c);
    ASSERT_TRUE(store.SaveTitleText("c").IsOk());
    // A move is marked by the title command.
    ASSERT_TRUE(outline.MoveBefore(outline.AtPosition(1), outline.First()));
    store.MarkOutlineChanged();
    // After the move the first title is B, so "b2" replaces "b" while A keeps its own text in
    // second place.
    store.SetCurrentNode(outline.First());
    ASSERT_TRUE(store.SaveTitleText("b2").IsOk());
  }
  const LibraryState state = Snapshot();
  EXPECT_EQ(state.outline, "B\r\nA\r\nC\r\n");
  EXPECT_EQ(state.texts, (std::vector<std::string>{"b2", "a", "c"}));
}

// These changes go straight to the outline and nobody calls MarkOutlineChanged. The save has to
// find out by itself that the titles differ from those on disk, or it would write an index that no
// longer lines up with the outline file.
TEST_F(StoreFiles, ChangeThroughOutlineAlone_IsCommittedWithTheNextText) {
  struct Change {
    const char* name;
    // Returns void because ASSERT_TRUE in a lambda needs that. A failed assertion leaves only the
    // lambda, not the test.
    std::function<void(Outline&)> apply;
    std::string outline;
    std::vector<std::string> texts;
  };
  const Change changes[] = {
      {"rename", [](Outline& o) { o.SetTitle(o.AtPosition(1), "B renamed"); },
       "A\r\n\tB renamed\r\nC\r\n", {"a", "b", "c2"}},
      {"move", [](Outline& o) { ASSERT_TRUE(o.MoveBefore(o.AtPosition(2), o.First())); },
       "C\r\nA\r\n\tB\r\n", {"c2", "a", "b"}},
      // The same number of titles afterwards: counting titles would not notice it.
      {"remove and add", [](Outline& o) {
         o.Remove(o.AtPosition(1));
         o.Append(o.First(), "D");
       }, "A\r\n\tD\r\nC\r\n", {"a", "", "c2"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    MakeLibrary("A\r\n\tB\r\nC\r\n", {"a", "b", "c"});
    {
      LibraryStore store(nullptr, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      Outline& outline = store.GetOutline();
      // Taken before the change, since C's position may differ afterwards: the move puts it first.
      // None of the changes removes C, so the pointer stays usable.
      Outline::Node* c = outline.AtPosition(2);
      change.apply(outline);
      EXPECT_FALSE(store.OutlineChanged());  // the window's flag stays the window's
      store.SetCurrentNode(c);
      // The save goes to C, which is not the title that was renamed or removed, so the outline
      // must be compared as a whole. In the last case D takes B's old place and must have an empty
      // text, not inherit "b".
      ASSERT_TRUE(store.SaveTitleText("c2").IsOk());
    }
    const LibraryState state = Snapshot();
    EXPECT_EQ(state.outline, change.outline);
    EXPECT_EQ(state.texts, change.texts);
  }
}

// The records are 6, 6 and 7 bytes long and start at 0, 6 and 12. Moving B takes its child B1
// along, giving the order B, B1, A and so the index 6, 12, 0. Only the entries are reordered; the
// data file keeps every byte.
TEST_F(StoreFiles, MovedTitle_KeepsItsRecordAndIndexEntryFollowsIt) {
  MakeLibrary("A\r\nB\r\n\tB1\r\n", {"a", "b", "b1"});
  const std::string data = ReadBytes(Paths().data);
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    Outline& outline = store.GetOutline();
    ASSERT_TRUE(outline.MoveBefore(outline.AtPosition(1), outline.First()));
    store.MarkOutlineChanged();
    EXPECT_TRUE(store.OutlineChanged());
    ASSERT_TRUE(store.SaveOutline().IsOk());
    EXPECT_FALSE(store.OutlineChanged());
  }
  EXPECT_EQ(ReadBytes(Paths().data), data);
  EXPECT_EQ(ReadBytes(Paths().outline), "B\r\n\tB1\r\nA\r\n");
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(6) + Int32LE(12) + Int32LE(0));
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"b", "b1", "a"}));
}

TEST_F(StoreFiles, Compaction_LeavesOneRecordPerTextInTitleOrder) {
  MakeLibrary("A\r\nB\r\n\tC\r\nD\r\n", {"aa", "", "c", "dddd"});
  // The (done, total) pairs from the progress callback, in call order.
  std::vector<std::pair<int32_t, int32_t>> calls;
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    Outline& outline = store.GetOutline();
    store.SetCurrentNode(outline.First());
    ASSERT_TRUE(store.SaveTitleText("a2").IsOk());  // leaves a stale record behind
    // D goes before B, so the title order becomes A, D, B, C.
    ASSERT_TRUE(outline.MoveBefore(outline.AtPosition(3), outline.AtPosition(1)));
    store.MarkOutlineChanged();  // D now comes second, not yet saved: compaction commits it
    ASSERT_TRUE(store.CompactLibrary([&](int32_t done, int32_t total) {
                  calls.emplace_back(done, total);
                }).IsOk());
    EXPECT_FALSE(store.OutlineChanged());
    // Before compaction the file held 7 + 6 + 9 bytes and the 7 of "a2", 29 in all; afterwards it
    // holds 22. A store still using the old file would report the old size.
    EXPECT_EQ(store.DataFileSize(), int64_t(ReadBytes(Paths().data).size()));
    // The reopened data file serves reads and appends.
    std::string text;
    ASSERT_TRUE(store.LoadTitleText(outline.AtPosition(1), &text).IsOk());
    EXPECT_EQ(text, "dddd");
  }
  EXPECT_EQ(ReadBytes(Paths().data), Record("a2") + Record("dddd") + Record("c"));
  EXPECT_EQ(ReadBytes(Paths().data).size(), size_t((2 + 5) + (4 + 5) + (1 + 5)));
  // Offsets follow the new title order: "a2" at 0, "dddd" at 7, none for B, "c" at 7 + 9 = 16.
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(0) + Int32LE(7) + Int32LE(-1) + Int32LE(16));
  EXPECT_EQ(ReadBytes(Paths().outline), "A\r\nD\r\nB\r\n\tC\r\n");
  ASSERT_FALSE(calls.empty());
  // Progress counts titles, not records: the total is 4 although B has no text and only three
  // records are copied.
  EXPECT_EQ(calls.back(), std::make_pair(4, 4));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(StoreFiles, CompactionOfEmptyLibrary_GivesEmptyFiles) {
  // Outline and index are empty here but they exist, which is why Open accepts a data file with a
  // record in it. If either file were absent, Open would refuse.
  WriteLibraryFiles("", "", Record("orphan"));  // every title deleted
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  ASSERT_TRUE(store.CompactLibrary().IsOk());
  EXPECT_EQ(ReadBytes(Paths().data), "");
  EXPECT_EQ(store.DataFileSize(), 0);
}

TEST_F(StoreFiles, RecordPast2GiB_IsRefusedAndNothingChanges) {
  MakeLibrary("A\r\nB\r\n", {"a", ""});
  // A sparse data file that ends exactly at the last offset a record may start at: one record
  // no title names fills the hole (its last byte is a hole's zero, its NUL).
  WriteBytes(Paths().data, ReadBytes(Paths().data) + Int32LE(INT32_MAX - 10));
  {
    // The inner scope closes this handle before the store opens the file.
    std::unique_ptr<RandomRWFile> data;
    ASSERT_TRUE(Env::Default()->NewRandomRWFile(Paths().data, &data).IsOk());
    ASSERT_TRUE(data->Truncate(INT32_MAX).IsOk());  // extends the file: sparse where it can be
  }
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  Outline& outline = store.GetOutline();
  store.SetCurrentNode(outline.AtPosition(1));
  ASSERT_TRUE(store.SaveTitleText("last").IsOk());
  // Starting at 2^31 - 1 is still allowed, because the limit applies to where a record starts, not
  // to where it ends. This one ends 9 bytes further on.
  EXPECT_EQ(outline.TextOffset(outline.AtPosition(1)), INT32_MAX);

  store.SetCurrentNode(outline.First());
  const int64_t size = store.DataFileSize();
  // This record would start at INT32_MAX + 9, which a 32-bit index entry cannot hold. It must be
  // refused before any byte is written, so both the size the store keeps and the size on disk are
  // compared.
  Status s = store.SaveTitleText("too far");
  EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
  EXPECT_NE(s.Message().find("2 GiB"), std::string::npos) << s.Message();
  EXPECT_EQ(outline.TextOffset(outline.First()), 0);
  EXPECT_EQ(store.DataFileSize(), size);
  EXPECT_EQ(int64_t(std::filesystem::file_size(Paths().data)), size);
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a", "last"}));
}

// Compaction copies records one after another and none may start past 2^31-1: where the title
// order would start one past it, the largest goes last, if that fits.
TEST(CompactionOrder, LargestRecordGoesLastOnlyWhereTheOrderWouldPassTheLimit) {
  const uint64_t limit = uint64_t(kMaxRecordOffset);
  const struct {
    const char* name;
    // Sizes of whole records in title order. A record starts at the sum of the sizes before it.
    std::vector<uint64_t> sizes;
    // Index of the record to copy last; the number of records means the title order stays. With
    // {limit - 100, 50, 60, 5} the last would start at limit + 10, so record 0 goes last and
    // starts at 115 instead. With {limit, 5} the second starts at the limit itself, which is
    // allowed. For an empty list, 0 is that "no change" value.
    size_t last;
  } cases[] = {
      {"far from the limit", {10, 2000, 30}, 3},
      {"the last one may start at the limit", {limit, 5}, 2},
      {"title order passes it, largest last fits", {limit - 100, 50, 60, 5}, 0},
      {"the largest in the middle", {60, limit - 100, 50, 5}, 1},
      {"no order fits: the copy reports it", {limit, limit, 5}, 0},
      {"nothing to copy", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordToCopyLast(c.sizes), c.last);
  }
}

TEST_F(StoreFiles, RemovingSubtreeWithCurrentTitle_LeavesNoCurrentTitle) {
  MakeLibrary("A\r\n\tB\r\nC\r\nD\r\n", {"a", "b", "c", "d"});
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  Outline& outline = store.GetOutline();
  store.SetCurrentNode(outline.AtPosition(1));
  // C comes after the current title B, so removing it must leave the current title alone. The
  // result is the number of titles removed.
  EXPECT_EQ(store.RemoveTitle(outline.AtPosition(2)), 1);
  EXPECT_EQ(store.CurrentNode(), outline.AtPosition(1));
  // Removing A takes its child B along, hence 2. B is the current title, so the store must forget
  // it, or the next save would go through a pointer to a removed node.
  EXPECT_EQ(store.RemoveTitle(outline.First()), 2);
  EXPECT_EQ(store.CurrentNode(), nullptr);
  EXPECT_TRUE(store.OutlineChanged());
  ASSERT_TRUE(store.SaveTitleText("nowhere").IsOk());  // no current title: nothing stored
  ASSERT_TRUE(store.SaveOutline().IsOk());
  store.Close();
  EXPECT_EQ(Snapshot(), (LibraryState{"D\r\n", {"d"}}));
}

// A store open for reading (here without a data file) refuses every call that would write.
TEST_F(StoreFiles, ReadOnlyStore_RefusesEveryWritingCall) {
  WriteBytes(Paths().outline, "A\r\n");
  WriteBytes(Paths().index, Int32LE(-1));
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.OpenReadOnly().IsOk());
  // With a current title set, SaveTitleText has something to store. Without one, a writable store
  // returns OK and does nothing, which would make the refusal harder to tell apart.
  store.SetCurrentNode(store.GetOutline().First());
  std::vector<int32_t> offsets;
  const std::pair<const char*, std::function<Status()>> calls[] = {
      {"AppendTexts", [&] { return store.AppendTexts({"text"}, &offsets); }},
      {"SaveTitleText", [&] { return store.SaveTitleText("text"); }},
      {"SaveOutline", [&] { return store.SaveOutline(); }},
      {"CompactLibrary", [&] { return store.CompactLibrary(); }},
      {"EnsureLibraryFiles", [&] { return store.EnsureLibraryFiles(); }},
      {"DropLastAppend", [&] { return store.DropLastAppend(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const Status s = call();
    EXPECT_FALSE(s.IsOk());
    EXPECT_NE(s.Message().find("read-only"), std::string::npos) << s.ToString();
  }
  // A refused AppendTexts gives no offsets, and not even EnsureLibraryFiles may create the data
  // file that is absent.
  EXPECT_TRUE(offsets.empty());
  EXPECT_FALSE(std::filesystem::exists(Paths().data));
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(-1));
}

TEST_F(StoreFiles, ClosedStore_RefusesEveryOperation) {
  LibraryStore store(nullptr, Paths());
  std::string text = "x";
  // The store was never opened. The error must name that state, even though the node is null as
  // well.
  Status s = store.LoadTitleText(nullptr, &text);
  EXPECT_FALSE(s.IsOk());
  EXPECT_NE(s.Message().find("is not open"), std::string::npos) << s.Message();
  EXPECT_FALSE(store.SaveOutline().IsOk());
  EXPECT_FALSE(store.CompactLibrary().IsOk());
  EXPECT_FALSE(store.LoadOutline().IsOk());
  EXPECT_EQ(store.DataFileSize(), -1);
  EXPECT_FALSE(std::filesystem::exists(Paths().outline));
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// A record's text ends at its first NUL: "line one\0line two" would come back as "line one".
TEST_F(StoreFiles, TextWithANul_IsRefusedAndNothingIsStored) {
  MakeLibrary("A\r\n", {"a"});
  const std::string data = ReadBytes(Paths().data);
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().First());
  // The size 17 is 8 + 1 + 8. Without it the string would end at the NUL and the test would save a
  // plain "line one".
  const Status s = store.SaveTitleText(std::string("line one\0line two", 17));
  EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
  EXPECT_EQ(ReadBytes(Paths().data), data);
  std::string text;
  // The title still names its old record, so a refused save costs nothing of the stored text.
  ASSERT_TRUE(store.LoadTitleText(store.CurrentNode(), &text).IsOk());
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// Files of a library that arrive one by one (a sync tool, a copy of one file): a new outline or
// index made beside records would make the first save or compaction drop every text in them.
TEST_F(StoreFiles, RecordsWithoutTheirOutlineOrIndex_AreRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    bool outline, index;
    // Written only when index is true.
    std::string indexBytes;
  } cases[] = {
      {"index with texts, no outline", false, true, Int32LE(0)},
      {"data file alone", false, false, ""},
      {"index naming nothing, no outline", false, true, Int32LE(-1)},
      {"outline, no index", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so that no file of the case before can stand in for
    // an absent one.
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      std::filesystem::remove_all(entry.path());
    }
    if (c.outline) WriteBytes(Paths().outline, "A\r\n");
    if (c.index) WriteBytes(Paths().index, c.indexBytes);
    WriteBytes(Paths().data, Record("a"));
    FaultEnv env;
    // Counting starts before Open here, so the log covers everything opening does.
    env.StartCounting();
    LibraryStore store(&env, Paths());
    const Status s = store.Open();
    EXPECT_FALSE(s.IsOk());
    EXPECT_EQ(store.LastOpenFailure(), LibraryStore::OpenFailure::kIncomplete);
    // With both files absent the message names the outline; the index is named only when the
    // outline is there.
    EXPECT_NE(s.Message().find(c.outline ? "index file" : "outline file"), std::string::npos)
        << s.Message();
    // The refused Open leaves the store closed, so compaction, which would drop the records, must
    // fail too.
    EXPECT_FALSE(store.CompactLibrary().IsOk());
    // Nothing created or changed (recovery only tries to remove a marker that is not there).
    EXPECT_EQ(env.Log(), std::vector<std::string>{"remove lib.commit"});
    EXPECT_EQ(std::filesystem::exists(Paths().outline), c.outline);
    EXPECT_EQ(std::filesystem::exists(Paths().index), c.index);
    EXPECT_EQ(ReadBytes(Paths().data), Record("a"));
  }
  // An empty data file holds nothing to lose: a new library is made around it.
  std::filesystem::remove(Paths().outline);
  std::filesystem::remove(Paths().index);
  WriteBytes(Paths().data, "");
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  EXPECT_TRUE(std::filesystem::exists(Paths().outline));
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

TEST_F(StoreFiles, StoredTextLength_IsTheRecordsTextLength_AndZeroWithoutOne) {
  MakeLibrary("A\r\nB\r\nC\r\n", {"\xC4\xE3\xBA\xC3 text", "", "x"});
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  const Outline& outline = store.GetOutline();
  // Lengths are in bytes and leave out the NUL: 4 + 1 + 4 = 9 for the first text, whose record
  // stores 10.
  const int64_t expected[] = {9, 0, 1};
  for (int32_t i = 0; i < 3; ++i) {
    // Starts at -1 so that the 0 expected for B must come from the call.
    int64_t length = -1;
    ASSERT_TRUE(store.StoredTextLength(outline.AtPosition(i), &length).IsOk());
    EXPECT_EQ(length, expected[i]) << "title " << i;
  }
}

}  // namespace
}  // namespace veltrane
