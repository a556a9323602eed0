// Splitting a title into parts and taking it back, through the store.
#include "library/title_split.h"

#include <gtest/gtest.h>

#include "library/library_store.h"
#include "tests/library/fault_env.h"
#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

class TitleSplitTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeLibrary("A\r\n\tA1\r\nB\r\n", {"a", "a1", "book"});
  }

  // Splits B (position 2) into two parts.
  Status Split(LibraryStore& store, SplitPlacement placement, TitleSplit* split) {
    Status s = StoreSplitTexts(store, store.GetOutline().AtPosition(2), "pre",
                               {{"C1", "one"}, {"C2", ""}}, placement, split);
    return s.IsOk() ? SplitTitle(store, *split) : s;
  }
};

TEST_F(TitleSplitTest, ChildrenOrSiblings_StoredAsOneCommitAndTakenBack) {
  const LibraryState before = Snapshot();
  const struct {
    SplitPlacement placement;
    const char* outline;
  } cases[] = {
      {SplitPlacement::kChildren, "A\r\n\tA1\r\nB\r\n\tC1\r\n\tC2\r\n"},
      {SplitPlacement::kSiblings, "A\r\n\tA1\r\nB\r\nC1\r\nC2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outline);
    TitleSplit split;
    {
      LibraryStore store(nullptr, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      store.SetCurrentNode(store.GetOutline().AtPosition(2));
      ASSERT_TRUE(Split(store, c.placement, &split).IsOk());
      EXPECT_FALSE(store.OutlineChanged());
      EXPECT_EQ(store.CurrentNode(), split.title);
    }
    const LibraryState after = Snapshot();
    EXPECT_EQ(after.outline, c.outline);
    EXPECT_EQ(after.texts, (std::vector<std::string>{"a", "a1", "pre", "one", ""}));

    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    // The split's titles are found again by position after reopening.
    Outline& outline = store.GetOutline();
    split.title = outline.AtPosition(2);
    split.parts[0].node = outline.AtPosition(3);
    split.parts[1].node = outline.AtPosition(4);
    store.SetCurrentNode(split.parts[0].node);
    ASSERT_TRUE(UnsplitTitle(store, split).IsOk());
    EXPECT_EQ(store.CurrentNode(), nullptr);
    store.Close();
    EXPECT_EQ(Snapshot(), before);
  }
}

// A split refused on a nearly full disk (room for the records, none for the new index) leaves
// the outline and the data file as they were, wherever before the commit point it failed.
TEST_F(TitleSplitTest, FailedCommit_PutsTheOutlineAndTheDataFileBack) {
  const std::string outline = ReadBytes(Paths().outline), index = ReadBytes(Paths().index),
                    data = ReadBytes(Paths().data);
  for (int k = 0;; ++k) {
    SCOPED_TRACE("failure at step " + std::to_string(k));
    WriteLibraryFiles(outline, index, data);
    std::filesystem::remove(Paths().commit);
    FaultEnv env;
    LibraryStore store(&env, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    const LibraryState before = StateOf(store);
    TitleSplit split;
    ASSERT_TRUE(StoreSplitTexts(store, store.GetOutline().AtPosition(2), "pre",
                                {{"C1", "one"}, {"C2", ""}}, SplitPlacement::kChildren, &split)
                    .IsOk());
    env.StartCounting();
    env.FailAt(k, ENOSPC);
    const Status s = SplitTitle(store, split);
    if (s.IsOk()) break;  // past the last step
    if (!store.IsOpen()) continue;  // past the commit point: the split is decided
    EXPECT_EQ(StateOf(store), before);
    EXPECT_FALSE(split.inserted);
    EXPECT_EQ(store.DataFileSize(), int64_t(data.size()));
    EXPECT_EQ(ReadBytes(Paths().data), data);
  }
}

TEST_F(TitleSplitTest, FailedAppend_LeavesDataFileAndOutline) {
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  const int64_t size = store.DataFileSize();
  TitleSplit split;
  env.StartCounting();
  env.FailAt(1, ENOSPC);  // the second record: the first one must be cut off again
  EXPECT_FALSE(Split(store, SplitPlacement::kChildren, &split).IsOk());
  EXPECT_EQ(store.DataFileSize(), size);
  EXPECT_EQ(split.title, nullptr);
  EXPECT_EQ(store.GetOutline().Count(), 3);
}

}  // namespace
}  // namespace veltrane
