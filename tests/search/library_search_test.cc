/*
 * Runs searches over test libraries and checks which titles and lines are hit, in what order, and
 * how damage, cancelling and unreadable files come back. A test writes outline, index and data
 * bytes, loads them into a TitleSnapshot, then searches with a PatternMatcher; the snapshot gives
 * titles and record offsets, while a text is read from the data file during the search unless one
 * was set in the snapshot. Results reach a CollectingSink one by one. A damaged record is reported
 * there and the search still returns OK, whereas a missing data file fails the whole call.
 */
#include "search/library_search.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include "library/env.h"
#include "library/mem_env.h"
#include "library/outline.h"
#include "search/pattern_matcher.h"
#include "library/library_store.h"
#include "search/title_snapshot.h"
#include "tests/cli/library_fixture.h"
#include "text/codepage.h"

namespace veltrane::search {
namespace {

// Patterns are matched against stored bytes, so both the library's content and the pattern have to
// be put into the stored encoding; Utf8 turns results back for comparison with the source's
// literals.
std::string Gb(const char* utf8) { return text::EncodeStored(QString::fromUtf8(utf8)); }
std::string Utf8(std::string_view stored) { return text::DecodeStored(stored).toStdString(); }

// Keeps reports in the order they arrive. With cancelAfter at 0 it never touches the flag it
// points to; the flag belongs to the test and must outlive the search.
class CollectingSink : public SearchSink {
 public:
  void Hit(SearchHit&& hit) override {
    hits.push_back(std::move(hit));
    // The hit is stored before the flag is set, so with cancelAfter = 10 the tenth hit is still
    // kept.
    if (cancelAfter > 0 && hits.size() >= size_t(cancelAfter) && cancel != nullptr) *cancel = true;
  }
  void Damaged(size_t title, const Status& status) override {
    damaged.emplace_back(title, status.ToString());
  }
  std::vector<SearchHit> hits;
  std::vector<std::pair<size_t, std::string>> damaged;
  int cancelAfter = 0;
  std::atomic<bool>* cancel = nullptr;
};

// A library of four titles:
//   0 三国演义          text: two lines, 诸葛亮 on line 2
//   1   第一回 诸葛亮    text: 诸葛亮 on lines 1 and 3; its old record (also naming 曹操) is superseded
//   2   第二回          no text
//   3 水浒传            text: nothing of the above
class LibrarySearchTest : public testing::LibraryFixture {
 protected:
  // recordOf3 replaces title 3's record byte for byte, whole or not. That record comes last in the
  // data, so a short one shifts no other offset.
  void WriteSample(const std::string& recordOf3 = {}) {
    const std::string superseded = Record(Gb("曹操 诸葛亮"));
    const std::string r0 = Record(Gb("天下大势\r\n　　分久必合，诸葛亮出山。"));
    const std::string r1 = Record(Gb("诸葛亮\r\n\r\n又见诸葛亮"));
    const std::string r3 = recordOf3.empty() ? Record(Gb("林冲")) : recordOf3;
    // The superseded record fills the data file from offset 0, and no index entry points there.
    // Title 0's record starts where it ends, and each further offset adds the size of the record
    // before.
    const int32_t o0 = int32_t(superseded.size());
    const int32_t o1 = o0 + int32_t(r0.size());
    const int32_t o3 = o1 + int32_t(r1.size());
    // One index entry per outline line, in the same order; -1 stands for a title without a text.
    // The tab puts titles 1 and 2 under title 0.
    WriteLibrary(Gb("三国演义\r\n\t第一回 诸葛亮\r\n\t第二回\r\n水浒传\r\n"),
                 Int32Bytes(o0) + Int32Bytes(o1) + Int32Bytes(-1) + Int32Bytes(o3),
                 superseded + r0 + r1 + r3);
  }

  TitleSnapshot Load() {
    LibraryStore store(nullptr, FPaths);
    EXPECT_TRUE(store.OpenReadOnly().IsOk());
    return TitleSnapshot::Of(store.GetOutline());
  }

  CollectingSink Run(const TitleSnapshot& titles, const char* pattern,
                     SearchScope scope = SearchScope::kTitlesAndTexts, SearchSummary* summary = nullptr) {
    CollectingSink sink;
    const PatternMatcher matcher(Gb(pattern), MatchOptions{});
    EXPECT_TRUE(SearchLibrary(titles, matcher, scope, FPaths.data, sink, nullptr, summary).IsOk());
    return sink;
  }
};

std::vector<std::pair<size_t, int32_t>> Places(const std::vector<SearchHit>& hits) {
  std::vector<std::pair<size_t, int32_t>> places;
  for (const SearchHit& hit : hits) places.emplace_back(hit.title, hit.line);
  return places;
}

TEST_F(LibrarySearchTest, FindsTitlesAndLinesOfTheCurrentRecordsOnly) {
  WriteSample();
  const TitleSnapshot titles = Load();
  const CollectingSink sink = Run(titles, "诸葛亮");
  EXPECT_THAT(Places(sink.hits), ::testing::ElementsAre(std::pair<size_t, int32_t>{1, 0},
                                                       std::pair<size_t, int32_t>{0, 2},
                                                       std::pair<size_t, int32_t>{1, 1},
                                                       std::pair<size_t, int32_t>{1, 3}));
  // The line is trimmed of its indent; the match is marked in it.
  const SearchHit& hit = sink.hits[1];
  EXPECT_EQ(Utf8(hit.context), "分久必合，诸葛亮出山。");
  // contextMatch and matchLength count bytes within the trimmed context. Five two-byte characters
  // stand before the match, so it starts at 10 and is 6 long.
  EXPECT_EQ(Utf8(std::string_view(hit.context).substr(hit.contextMatch, size_t(hit.matchLength))), "诸葛亮");
  EXPECT_TRUE(sink.damaged.empty());
  // 曹操 is only in the superseded record.
  EXPECT_TRUE(Run(titles, "曹操").hits.empty());
}

TEST_F(LibrarySearchTest, TitleOnlySearchReadsNoText) {
  WriteSample();
  const TitleSnapshot titles = Load();
  EXPECT_THAT(Places(Run(titles, "诸葛亮", SearchScope::kTitles).hits),
              ::testing::ElementsAre(std::pair<size_t, int32_t>{1, 0}));
  EXPECT_THAT(Places(Run(titles, "第二回", SearchScope::kTexts).hits), ::testing::IsEmpty());
}

// The command line searches the records the index names before the outline is loaded: the
// same hits, in the same order, as the texts of a snapshot with those offsets; damaged ones too.
TEST_F(LibrarySearchTest, RecordsAloneAreSearchedAsTheSnapshotsTexts) {
  WriteSample(Record(Gb("林冲")).substr(0, 5));  // title 3's record has no closing NUL
  const TitleSnapshot titles = Load();
  std::vector<int32_t> offsets;
  // Title 2 contributes its -1, which keeps the position in the list equal to the title's number.
  for (size_t i = 0; i < titles.Count(); ++i) offsets.push_back(titles.Offset(i));
  for (const char* pattern : {"诸葛亮", "又见", "曹操"}) {
    SCOPED_TRACE(pattern);
    SearchSummary expectedSummary, summary;
    const CollectingSink expected = Run(titles, pattern, SearchScope::kTexts, &expectedSummary);
    CollectingSink sink;
    ASSERT_TRUE(SearchRecords(offsets, PatternMatcher(Gb(pattern), {}), FPaths.data, sink, nullptr,
                              &summary).IsOk());
    EXPECT_EQ(Places(sink.hits), Places(expected.hits));
    for (size_t k = 0; k < sink.hits.size() && k < expected.hits.size(); ++k) {
      EXPECT_EQ(sink.hits[k].context, expected.hits[k].context);
      EXPECT_EQ(sink.hits[k].matchStart, expected.hits[k].matchStart);
    }
    EXPECT_EQ(sink.damaged, expected.damaged);
    // Holds for 曹操 as well, which has no hit: damage is reported whatever the pattern finds.
    EXPECT_EQ(expected.damaged.size(), 1u);
    EXPECT_EQ(summary.hits, expectedSummary.hits);
  }
}

// A text is what stands before its record's first NUL. The search looks at the whole record
// first and cuts it only when something was found there: on random records with NULs inside
// (before, after and between matches, and inside what would be a character), every option set
// gives exactly what searching each text by itself gives.
TEST_F(LibrarySearchTest, RecordsWithNulsInsideAreSearchedUpToTheirFirstNul) {
  // std::string(1, '\0') is needed because the literal "\0" would convert to an empty string. It
  // stands twice among 12 pieces to make NULs more frequent.
  const std::string pieces[] = {"\xD6\xEE\xB8\xF0", "\xD6", "\xA3\xC1", "a", "A", "\x81\x30", "\x81\x30\x81\x30",
                                "\r\n", "\n", std::string(1, '\0'), std::string(1, '\0'), " "};
  const MatchOptions options[] = {{true, false, false}, {false, false, false}, {true, false, true},
                                  {false, true, false}};
  std::mt19937 random(2024);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> texts(1 + random() % 6);
    std::string data, index, outline;
    for (std::string& text : texts) {
      for (size_t k = random() % 30; k > 0; --k) text += pieces[random() % std::size(pieces)];
      // The record's offset is the data size before the record is appended, so this line has to
      // come first.
      index += Int32Bytes(int32_t(data.size()));
      data += Record(text);
      outline += "t\r\n";
    }
    WriteLibrary(outline, index, data);
    const TitleSnapshot titles = Load();
    ASSERT_EQ(titles.Count(), texts.size());
    const std::string& from = texts[random() % texts.size()];
    // A cut at any byte can start or end inside a character, or take in a NUL, which no text can
    // match.
    const std::string pattern = from.empty() ? "a" : from.substr(random() % from.size(), 1 + random() % 6);
    for (const MatchOptions& o : options) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " matchCase " << o.matchCase
                                      << " wholeWord " << o.wholeWord << " ignoreWidth " << o.ignoreWidth);
      const PatternMatcher matcher(pattern, o);
      CollectingSink expected;
      for (size_t i = 0; i < texts.size(); ++i) {
        // c_str() makes the view end at the first NUL: "a", NUL, "b" is searched as "a". That
        // gives the expected hits without any record around the text.
        SearchText(std::string_view(texts[i].c_str()), i, matcher, expected, nullptr, nullptr);
      }
      CollectingSink sink;
      ASSERT_TRUE(SearchLibrary(titles, matcher, SearchScope::kTexts, FPaths.data, sink).IsOk());
      ASSERT_EQ(Places(sink.hits), Places(expected.hits));
      for (size_t k = 0; k < sink.hits.size(); ++k) {
        EXPECT_EQ(sink.hits[k].context, expected.hits[k].context);
        EXPECT_EQ(sink.hits[k].matchStart, expected.hits[k].matchStart);
      }
      EXPECT_TRUE(sink.damaged.empty());
    }
  }
}

TEST_F(LibrarySearchTest, EditorTextIsSearchedInPlaceOfTheRecord) {
  WriteSample();
  TitleSnapshot titles = Load();
  titles.SetText(3, Gb("林冲\r\n夜访诸葛亮"));  // not stored yet
  const CollectingSink sink = Run(titles, "诸葛亮", SearchScope::kTexts);
  EXPECT_THAT(Places(sink.hits), ::testing::Contains(std::pair<size_t, int32_t>{3, 2}));
  // Three hits from the stored records and one from the text set above.
  EXPECT_EQ(sink.hits.size(), 4u);
}

TEST_F(LibrarySearchTest, DamagedRecordIsReportedAndTheSearchGoesOn) {
  WriteSample();
  // Title 0's record claims to run past the end of the file.
  OverwriteInt32(FPaths.data, Record(Gb("曹操 诸葛亮")).size(), 1 << 30);
  const TitleSnapshot titles = Load();
  SearchSummary summary;
  const CollectingSink sink = Run(titles, "诸葛亮", SearchScope::kTexts, &summary);
  ASSERT_EQ(sink.damaged.size(), 1u);
  EXPECT_EQ(sink.damaged[0].first, 0u);
  EXPECT_THAT(sink.damaged[0].second, ::testing::HasSubstr(FPaths.data.string()));
  EXPECT_THAT(Places(sink.hits), ::testing::ElementsAre(std::pair<size_t, int32_t>{1, 1},
                                                       std::pair<size_t, int32_t>{1, 3}));
  EXPECT_EQ(summary.damaged, 1);
}

TEST_F(LibrarySearchTest, CancelStopsMidWay) {
  Generate(2000, 2000);
  const TitleSnapshot titles = Load();
  const PatternMatcher matcher(Gb("　"), MatchOptions{});  // every paragraph's indent
  std::atomic<bool> cancel{false};
  CollectingSink all;
  SearchSummary full;
  ASSERT_TRUE(SearchLibrary(titles, matcher, SearchScope::kTexts, FPaths.data, all, &cancel, &full).IsOk());
  ASSERT_GT(all.hits.size(), 1000u);
  CollectingSink some;
  some.cancel = &cancel;
  some.cancelAfter = 10;
  SearchSummary summary;
  ASSERT_TRUE(SearchLibrary(titles, matcher, SearchScope::kTexts, FPaths.data, some, &cancel, &summary).IsOk());
  EXPECT_TRUE(summary.cancelled);
  EXPECT_FALSE(full.cancelled);
  // The search may report more hits after the flag is set, so the bound is a tenth of the full
  // run, at least 100 hits, and not exactly 10.
  EXPECT_LT(some.hits.size(), all.hits.size() / 10);
}

TEST_F(LibrarySearchTest, LongLineContextIsCutAtCharacters) {
  std::string line;
  // 200 times two characters of two bytes makes 800 bytes on each side of the match, enough to be
  // cut at both ends.
  for (int i = 0; i < 200; ++i) line += Gb("中文");
  WriteLibrary(Gb("甲\r\n"), Int32Bytes(0), Record(line + Gb("诸葛亮") + line));
  const CollectingSink sink = Run(Load(), "诸葛亮");
  ASSERT_EQ(sink.hits.size(), 1u);
  const SearchHit& hit = sink.hits[0];
  EXPECT_TRUE(hit.cutBefore);
  EXPECT_TRUE(hit.cutAfter);
  EXPECT_LE(hit.context.size(), kContextBefore + kContextAfter + 6);
  // Whole characters: the context decodes to 中文... with no escaped byte.
  const QString context = text::DecodeStored(hit.context);
  EXPECT_TRUE(context.startsWith(QString::fromUtf8("中文")) || context.startsWith(QString::fromUtf8("文")));
  // 中 is stored as D6 D0. A cut between the two would leave a lone D6, which decodes to the escape
  // U+DCD6.
  EXPECT_FALSE(context.contains(QChar(0xDCD6)));
  EXPECT_EQ(Utf8(std::string_view(hit.context).substr(hit.contextMatch, 6)), "诸葛亮");
}

TEST_F(LibrarySearchTest, SnapshotTakenInSlicesEqualsOneTakenAtOnce) {
  Generate(500, 50);
  LibraryStore store(nullptr, FPaths);
  ASSERT_TRUE(store.OpenReadOnly().IsOk());
  const Outline& outline = store.GetOutline();
  const TitleSnapshot whole = TitleSnapshot::Of(outline);
  TitleSnapshot sliced;
  int32_t next = 0;
  int slices = 0;
  while (next < outline.Count()) {
    // AddFrom takes at most 37 titles and returns the number to go on from.
    next = sliced.AddFrom(outline, next, 37);
    ++slices;
  }
  // Rounds up: 536 / 37 gives 14, that is 13 full slices of 37 and a last one of 19.
  EXPECT_EQ(slices, (500 + 36) / 37);
  ASSERT_EQ(sliced.Count(), whole.Count());
  for (size_t i = 0; i < whole.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sliced.Title(i), whole.Title(i));
    EXPECT_EQ(sliced.Offset(i), whole.Offset(i));
    EXPECT_EQ(sliced.Token(i), whole.Token(i));
    EXPECT_EQ(sliced.Path(i), whole.Path(i));
  }
}

TEST_F(LibrarySearchTest, MissingDataFileIsAnErrorNamingIt) {
  WriteSample();
  const TitleSnapshot titles = Load();
  std::filesystem::remove(FPaths.data);
  CollectingSink sink;
  const Status s = SearchLibrary(titles, PatternMatcher(Gb("林冲"), {}), SearchScope::kTexts,
                                 FPaths.data, sink);
  EXPECT_FALSE(s.IsOk());
  EXPECT_THAT(s.Message(), ::testing::HasSubstr(FPaths.data.string()));
}

// The data file is read through the Env it is given, like every other reader of the library:
// an in-memory one holds it here, the disk does not.
TEST_F(LibrarySearchTest, DataFileIsReadThroughTheEnv) {
  WriteSample();
  const TitleSnapshot titles = Load();
  std::ifstream in(FPaths.data, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the removal, since some platforms refuse to delete an open file.
  in.close();
  std::filesystem::remove(FPaths.data);
  MemEnv env;
  std::unique_ptr<WritableFile> file;
  // The same path names the file in memory, so a search that went to the disk would find nothing.
  ASSERT_TRUE(env.NewWritableFile(FPaths.data, &file).IsOk());
  ASSERT_TRUE(file->Append(bytes).IsOk());
  ASSERT_TRUE(file->Close().IsOk());
  CollectingSink sink;
  SearchSummary summary;
  ASSERT_TRUE(SearchLibrary(titles, PatternMatcher(Gb("诸葛亮"), {}), SearchScope::kTexts, FPaths.data,
                            sink, nullptr, &summary, &env)
                  .IsOk());
  EXPECT_EQ(Places(sink.hits), (std::vector<std::pair<size_t, int32_t>>{{0, 2}, {1, 1}, {1, 3}}));
  EXPECT_TRUE(sink.damaged.empty());
}

// A read that fails reports the title with the file's name and the system's reason.
TEST_F(LibrarySearchTest, FailedReadIsReportedWithTheSystemsReason) {
  class FailingFile : public RandomRWFile {
   public:
    explicit FailingFile(std::unique_ptr<RandomRWFile> file, std::string name)
        : FFile(std::move(file)), FName(std::move(name)) {}
    // Fails on each call, while Size and the rest pass through, so the file opens normally and the
    // error first comes up when a record is read.
    Status Read(uint64_t, size_t, char*, size_t*) const override {
      return Status::IOError("Cannot read file " + FName, std::strerror(EIO));
    }
    Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
      return FFile->Write(offset, pieces);
    }
    Status Sync() override { return FFile->Sync(); }
    Status Truncate(uint64_t size) override { return FFile->Truncate(size); }
    Status Size(uint64_t* size) const override { return FFile->Size(size); }

   private:
    std::unique_ptr<RandomRWFile> FFile;
    std::string FName;
  };
  class FailingReads : public EnvWrapper {
   public:
    FailingReads() : EnvWrapper(Env::Default()) {}
    Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                                 std::unique_ptr<RandomRWFile>* result) override {
      Status s = Target()->NewReadOnlyRandomFile(file, result);
      if (s.IsOk()) *result = std::make_unique<FailingFile>(std::move(*result), file.string());
      return s;
    }
  } env;
  WriteSample();
  const TitleSnapshot titles = Load();
  CollectingSink sink;
  // OK although no record could be read: failed reads are reported per title, like damage.
  ASSERT_TRUE(SearchLibrary(titles, PatternMatcher(Gb("诸葛亮"), {}), SearchScope::kTexts, FPaths.data,
                            sink, nullptr, nullptr, &env)
                  .IsOk());
  EXPECT_TRUE(sink.hits.empty());
  ASSERT_FALSE(sink.damaged.empty());
  EXPECT_THAT(sink.damaged[0].second, ::testing::HasSubstr("Cannot read file " + FPaths.data.string()));
  // Both sides ask strerror, so the check holds whatever wording the system uses.
  EXPECT_THAT(sink.damaged[0].second, ::testing::HasSubstr(std::strerror(EIO)));
}

}  // namespace
}  // namespace veltrane::search
