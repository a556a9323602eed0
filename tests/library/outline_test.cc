/*
 * Tests Outline, an ordered tree of titles that also keeps figures derived from its shape, such as
 * subtree sizes, positions and a sum of depths. After a change, Describe turns the tree into a
 * short string to compare its shape, and CheckDerived recomputes the figures by walking the
 * children and compares them with what the outline reports. Many tests start from a small sample
 * built by the fixture, while RandomOutline makes the same random changes to an Outline and to a
 * plain tree and compares the two after each step. Bulk loading, title storage under heavy
 * renaming and detached subtrees have tests of their own.
 */
#include "library/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/outline_file.h"

namespace veltrane {
namespace {

using Node = Outline::Node;

// "a(b c(d)) e": titles in pre-order, children in parentheses.
std::string Describe(const Outline& o, const Node* parent = nullptr) {
  // A null parent stands for the top level, as it does in the outline's own calls, so the
  // recursion needs no special case for its start.
  std::string s;
  for (int32_t r = 0; r < o.ChildCount(parent); ++r) {
    const Node* c = o.ChildAt(parent, r);
    if (!s.empty()) s += ' ';
    s += o.Title(c);
    if (o.ChildCount(c)) s += "(" + Describe(o, c) + ")";
  }
  return s;
}

// Walks the outline through ChildAt alone and checks every derived figure against it.
void CheckDerived(const Outline& o) {
  std::vector<std::pair<const Node*, int32_t>> order;  // pre-order with depth
  struct Walk {
    const Outline& o;
    std::vector<std::pair<const Node*, int32_t>>& order;
    // Returns how many titles lie below parent, so a child's subtree is one more than the result
    // for that child. In a(b c(d)) this gives d 1, c 2, b 1 and a 4.
    int32_t Visit(const Node* parent, int32_t depth) {
      int32_t size = 0;
      for (int32_t r = 0; r < o.ChildCount(parent); ++r) {
        const Node* c = o.ChildAt(parent, r);
        EXPECT_EQ(o.Row(c), r);
        EXPECT_EQ(o.Parent(c), parent);
        // Recorded before the children are visited, which makes the list pre-order.
        order.emplace_back(c, depth);
        int32_t sub = 1 + Visit(c, depth + 1);
        EXPECT_EQ(o.SubtreeSize(c), sub);
        size += sub;
      }
      return size;
    }
  } walk{o, order};
  walk.Visit(nullptr, 0);
  // This stops the check early, since the comparisons that follow use the walked list as the
  // measure for the whole outline.
  ASSERT_EQ(o.Count(), static_cast<int32_t>(order.size()));
  int64_t depths = 0, titleBytes = 0;
  for (auto [node, depth] : order) {
    depths += depth;
    titleBytes += int64_t(o.Title(node).size());
  }
  EXPECT_EQ(o.DepthSum(), depths);
  EXPECT_EQ(o.TitleBytes(), titleBytes);
  std::vector<std::pair<const Node*, int32_t>> visited;
  o.ForEach([&](Node* node, int32_t depth) { visited.emplace_back(node, depth); });
  EXPECT_EQ(visited, order);
  EXPECT_EQ(o.SubtreeSize(nullptr), o.Count());
  const Node* n = o.First();
  int32_t depth = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    // A wrong or null node must not be passed on to the calls below, hence ASSERT and not EXPECT.
    ASSERT_EQ(n, order[i].first) << "Next at " << i;
    EXPECT_EQ(depth, order[i].second);
    EXPECT_EQ(o.Depth(n), order[i].second);
    EXPECT_EQ(o.PositionOf(n), static_cast<int32_t>(i));
    EXPECT_EQ(o.AtPosition(static_cast<int32_t>(i)), n);
    // Next adjusts the depth it is given, so the value has to be carried from one call to the
    // next, starting at 0 for the first title.
    n = o.Next(n, &depth);
  }
  EXPECT_EQ(n, nullptr);
  // Positions just outside the outline give null at both ends. For an empty outline the second
  // check asks for position 0.
  EXPECT_EQ(o.AtPosition(-1), nullptr);
  EXPECT_EQ(o.AtPosition(o.Count()), nullptr);
}

class OutlineTest : public ::testing::Test {
 protected:
  // a(b c(d)) e
  void BuildSample() {
    // The offsets differ from title to title so that a test can tell whether each one travelled
    // with its node. Nothing is cleared first: a second call adds another sample and points the
    // five members at the new nodes.
    a = o.Append(nullptr, "a", 10);
    b = o.Append(a, "b", 11);
    c = o.Append(a, "c", 12);
    d = o.Append(c, "d", 13);
    e = o.Append(nullptr, "e", 14);
  }
  Outline o;
  Node *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
};

TEST_F(OutlineTest, EmptyOutline_HasNoTitles) {
  EXPECT_TRUE(o.Empty());
  EXPECT_EQ(o.First(), nullptr);
  // Asking for a row that does not exist gives null, even when the list has no rows.
  EXPECT_EQ(o.ChildAt(nullptr, 0), nullptr);
  CheckDerived(o);
}

TEST_F(OutlineTest, InsertAppendAndInsertBefore_PlaceTitlesWhereAsked) {
  BuildSample();
  EXPECT_EQ(Describe(o), "a(b c(d)) e");
  o.InsertBefore(c, "x");
  o.Insert(nullptr, 0, "first", 7);
  o.Insert(d, 0, "leaf");
  EXPECT_EQ(Describe(o), "first a(b x c(d(leaf))) e");
  EXPECT_EQ(o.TextOffset(o.First()), 7);
  // A title inserted without an offset is marked as having no text.
  EXPECT_EQ(o.TextOffset(o.ChildAt(a, 1)), Outline::kNoText);
  CheckDerived(o);
}

TEST_F(OutlineTest, Remove_DropsWholeSubtreeAndKeepsOtherPointers) {
  BuildSample();
  // The result counts the whole subtree, here c and d. Their pointers must not be used afterwards,
  // while those to b and e stay good.
  EXPECT_EQ(o.Remove(c), 2);
  EXPECT_EQ(Describe(o), "a(b) e");
  EXPECT_EQ(o.Title(e), "e");
  EXPECT_EQ(o.TextOffset(b), 11);
  EXPECT_EQ(o.Remove(b), 1);
  EXPECT_EQ(o.ChildCount(a), 0);
  CheckDerived(o);
}

TEST_F(OutlineTest, MoveBefore_CarriesSubtreeAndOffsets) {
  BuildSample();
  ASSERT_TRUE(o.MoveBefore(c, a));  // before its own ancestor
  EXPECT_EQ(Describe(o), "c(d) a(b) e");
  EXPECT_EQ(o.TextOffset(d), 13);
  ASSERT_TRUE(o.MoveBefore(e, b));  // top-level title into a subtree
  EXPECT_EQ(Describe(o), "c(d) a(e b)");
  // Here c is row 0 of the top level and the target's parent a is row 1. Taking c out moves a up
  // to row 0, and the target must still be found.
  ASSERT_TRUE(o.MoveBefore(c, b));  // a later sibling's subtree
  EXPECT_EQ(Describe(o), "a(e c(d) b)");
  CheckDerived(o);
}

TEST_F(OutlineTest, MoveBeforeItselfOrInsideOwnSubtree_ChangesNothing) {
  BuildSample();
  // The target may be neither the moved title nor anything below it, since the subtree would then
  // have to hang inside itself. The move reports false and leaves the outline as it was.
  EXPECT_FALSE(o.MoveBefore(a, a));
  EXPECT_FALSE(o.MoveBefore(a, b));
  EXPECT_FALSE(o.MoveBefore(a, d));
  EXPECT_EQ(Describe(o), "a(b c(d)) e");
  CheckDerived(o);
}

TEST_F(OutlineTest, Titles_KeepBytesButNeverLineBreaks) {
  BuildSample();
  o.SetTitle(b, std::string("\xD6\xD0\xCE\xC4", 4));
  EXPECT_EQ(o.Title(b), "\xD6\xD0\xCE\xC4");
  o.SetTitle(b, "x");  // shorter: may reuse the bytes
  EXPECT_EQ(o.Title(b), "x");
  o.SetTitle(b, std::string(300, 'y'));  // longer: needs a wider length prefix
  EXPECT_EQ(o.Title(b), std::string(300, 'y'));
  o.SetTitle(b, "");
  EXPECT_EQ(o.Title(b), "");
  // The argument points into the outline's own title storage, so the bytes must be read correctly
  // even if storing the new title makes that storage grow or move.
  o.SetTitle(c, o.Title(a));  // from another title's own bytes
  EXPECT_EQ(o.Title(c), "a");
  // CR, LF and NUL each become one space, so the length stays at 8 and the CR LF leaves two
  // spaces.
  o.SetTitle(d, std::string("l1\r\nl2\0z", 8));
  EXPECT_EQ(o.Title(d), "l1  l2 z");
  Node* big = o.Append(nullptr, std::string(100000, 'q'));
  EXPECT_EQ(o.Title(big).size(), 100000u);
  EXPECT_EQ(o.Title(e), "e");
}

// The outline file reads leading TABs and SPACEs as levels: a title that kept them would come
// back at another level, or make the file unreadable.
TEST_F(OutlineTest, LeadingSpacesAndTabs_AreDroppedFromEveryTitleSoTheFileReadsBack) {
  BuildSample();
  const std::string fullWidth = "\xA1\xA1\xC8\xAB";  // U+3000 then a character: not blank
  struct Case {
    const char* given;
    std::string kept;
  } cases[] = {{"  two spaces", "two spaces"},
               {"\tlead", "lead"},
               {" \t \t mixed", "mixed"},
               {"\r\nbreak first", "break first"},
               {"   ", ""},
               {"inner  spaces ", "inner  spaces "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Setting and inserting must follow the same rule. Leading line breaks count as blanks as
    // well: turned into spaces and kept, the two before "break first" would be read back as two
    // levels. Inner and trailing spaces stay.
    o.SetTitle(d, c.given);  // a child two levels down
    EXPECT_EQ(o.Title(d), c.kept);
    Node* added = o.Insert(a, 0, c.given);
    EXPECT_EQ(o.Title(added), c.kept);
    Outline back;
    ASSERT_TRUE(ParseOutline(FormatOutline(o), &back).IsOk());
    EXPECT_EQ(Describe(back, nullptr), Describe(o, nullptr));
    // Takes the extra title out again so that each case starts from the sample's shape.
    o.Remove(added);
  }
  o.SetTitle(b, fullWidth);
  EXPECT_EQ(o.Title(b), fullWidth);
}

TEST_F(OutlineTest, ManyRenames_TitlesSurviveCompaction) {
  BuildSample();
  // About 2.5 MB of titles pass through here while just five are live, so the storage has to drop
  // dead bytes and copy the live ones, including a and e, which are never renamed.
  for (int i = 0; i < 40000; ++i) o.SetTitle(i % 2 ? b : d, std::string(60 + i % 7, 'a' + i % 26));
  EXPECT_EQ(o.Title(a), "a");
  EXPECT_EQ(o.Title(e), "e");
  // The last even step is 39998, which gives 60 letters 'k': 39998 is divisible by 7 and leaves 10
  // when divided by 26.
  EXPECT_EQ(o.Title(d), std::string(60 + 39998 % 7, 'a' + 39998 % 26));
}

TEST_F(OutlineTest, DeepChain_PositionsRemoveAndClearWork) {
  Node* n = nullptr;
  // Appending at depth d costs O(d), so the chain stays modest.
  for (int i = 0; i < 20000; ++i) n = o.Append(n, "t");
  EXPECT_EQ(o.Depth(n), 19999);
  EXPECT_EQ(o.PositionOf(n), 19999);
  EXPECT_EQ(o.AtPosition(19999), n);
  // Everything below the first title goes in one call; work that recursed per level would be
  // nearly 20000 calls deep here.
  EXPECT_EQ(o.Remove(o.ChildAt(o.First(), 0)), 19999);
  EXPECT_EQ(o.Count(), 1);
  for (int i = 0; i < 1000; ++i) n = o.Append(o.First(), "u");
  o.Clear();
  EXPECT_TRUE(o.Empty());
  EXPECT_EQ(o.First(), nullptr);
}

TEST_F(OutlineTest, BulkLoad_GivesTheSameOutlineAsAppend) {
  // Starting a load must drop this title.
  o.Append(nullptr, "gone");
  o.BeginLoad();
  // Titles are given in pre-order by depth alone, and the parent follows from what came before: t4
  // at depth 1 closes t1's branch and becomes the second child of t0.
  const int32_t depths[] = {0, 1, 2, 2, 1, 0, 1, 2, 3, 0, 0, 1};
  for (size_t i = 0; i < std::size(depths); ++i) {
    ASSERT_NE(o.LoadNext(depths[i], "t" + std::to_string(i), int32_t(i)), nullptr);
  }
  // The last title loaded has depth 1, so 2 is the deepest allowed now. A refused title adds
  // nothing, and the load can still be ended normally.
  EXPECT_EQ(o.LoadNext(3, "too deep", 0), nullptr);
  EXPECT_EQ(o.LoadNext(-1, "negative", 0), nullptr);
  o.EndLoad();
  EXPECT_EQ(Describe(o), "t0(t1(t2 t3) t4) t5(t6(t7(t8))) t9 t10(t11)");
  EXPECT_EQ(o.TextOffset(o.AtPosition(8)), 8);
  CheckDerived(o);
  // A loaded outline takes changes like any other.
  o.MoveBefore(o.AtPosition(6), o.First());
  o.Remove(o.AtPosition(7));  // t4
  o.Insert(o.AtPosition(0), 1, "new");
  EXPECT_EQ(Describe(o), "t6(t7(t8) new) t0(t1(t2 t3)) t5 t9 t10(t11)");
  CheckDerived(o);
}

TEST_F(OutlineTest, LoadAgain_GivesTheNewOutlineWhateverTheOldOneHeld) {
  // The first outline has long lists (more than 64 children), nesting and changes made to it;
  // loading again reuses its memory.
  std::string big;
  for (int i = 0; i < 300; ++i) big += "top" + std::to_string(i) + "\r\n\tchild\r\n\t\tleaf\r\n";
  // These lines hang below the last top-level title, which already has one child, so its list
  // reaches 201 entries.
  for (int i = 0; i < 200; ++i) big += "\twide" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(ParseOutline(big, &o).IsOk());
  CheckDerived(o);
  Node* wide = o.ChildAt(nullptr, 299);
  o.Insert(wide, 0, "new");
  o.Remove(o.ChildAt(nullptr, 3));
  o.SetTitle(o.First(), "renamed");
  ASSERT_TRUE(o.MoveBefore(o.ChildAt(wide, 150), o.First()));
  CheckDerived(o);

  // A small outline loaded over a large one: no child, count or title of the old one may show
  // through.
  ASSERT_TRUE(ParseOutline("x\r\n\ty\r\n\t\tz\r\nw\r\n", &o).IsOk());
  EXPECT_EQ(Describe(o), "x(y(z)) w");
  CheckDerived(o);
  o.Append(o.First(), "more");
  o.Remove(o.ChildAt(nullptr, 1));
  EXPECT_EQ(Describe(o), "x(y(z) more)");
  CheckDerived(o);

  // The used outline is compared with a fresh one loaded from the same bytes, so the result cannot
  // depend on what the memory held before.
  ASSERT_TRUE(ParseOutline(big, &o).IsOk());
  Outline fresh;
  ASSERT_TRUE(ParseOutline(big, &fresh).IsOk());
  EXPECT_EQ(Describe(o), Describe(fresh));
  CheckDerived(o);
}

TEST_F(OutlineTest, BulkLoad_FirstTitleMustBeTopLevel) {
  o.BeginLoad();
  // Depth 1 needs a title above it and there is none yet. Unlike the parser, which puts an
  // indented first line at the top level, LoadNext refuses it.
  EXPECT_EQ(o.LoadNext(1, "x", 0), nullptr);
  o.EndLoad();
  EXPECT_TRUE(o.Empty());
}

TEST_F(OutlineTest, TitleBytesAndDepthSum_FollowEveryChange) {
  BuildSample();
  EXPECT_EQ(o.TitleBytes(), 5);
  // The depths are listed in the order a, b, c, d, e.
  EXPECT_EQ(o.DepthSum(), 0 + 1 + 1 + 2 + 0);
  o.SetTitle(b, "longer");
  o.SetTitle(c, "");
  // Three titles of one byte, a, d and e, plus the six of "longer"; c is now empty.
  EXPECT_EQ(o.TitleBytes(), 3 + 6);
  ASSERT_TRUE(o.MoveBefore(c, b));  // a(c(d) b) e: same depths
  EXPECT_EQ(o.DepthSum(), 4);
  ASSERT_FALSE(o.MoveBefore(a, d));  // inside a's own subtree
  EXPECT_EQ(o.DepthSum(), 4);
  ASSERT_TRUE(o.MoveBefore(c, a));  // c(d) a(b) e
  // Moving c up one level also lifts d, so the sum falls by 2, from 4 to 2.
  EXPECT_EQ(o.DepthSum(), 0 + 1 + 0 + 1 + 0);
  o.Remove(a);  // a, b
  // Of the remaining titles c is empty, so the two bytes are those of d and e.
  EXPECT_EQ(o.TitleBytes(), 1 + 1);
  EXPECT_EQ(o.DepthSum(), 1);
}

TEST_F(OutlineTest, Changes_GoUpWithEveryChangeOfTitlesOrNesting) {
  BuildSample();
  // The changes run in this order on one outline, each on what the last left behind. Loading
  // replaces the outline and ends the use of the sample's pointers, so it must come after the
  // steps that use them.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"insert", [&] { o.InsertBefore(b, "x"); }},
      {"set title", [&] { o.SetTitle(b, "b2"); }},
      {"move", [&] { ASSERT_TRUE(o.MoveBefore(e, a)); }},
      {"remove", [&] { o.Remove(d); }},
      {"load", [&] {
         o.BeginLoad();
         o.LoadNext(0, "t", 0);
         o.EndLoad();
       }},
      {"clear", [&] { o.Clear(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const uint64_t before = o.Changes();
    change();
    // The counter may grow by more than one for a change; just the increase is promised.
    EXPECT_GT(o.Changes(), before);
  }
  BuildSample();
  const uint64_t before = o.Changes();
  // Neither a text offset, a refused move nor giving back memory alters titles or nesting, so the
  // counter must stand still across these three.
  o.SetTextOffset(a, 99);
  EXPECT_FALSE(o.MoveBefore(a, d));
  o.ShrinkToFit();
  EXPECT_EQ(o.Changes(), before);
}

TEST_F(OutlineTest, ShrinkToFit_KeepsEveryTitle) {
  BuildSample();
  for (int i = 0; i < 300; ++i) o.Append(c, "x" + std::to_string(i));
  while (o.ChildCount(c) > 5) o.Remove(o.ChildAt(c, 1));
  // The list of c grew to 301 entries and was cut down from row 1, which leaves d and the last
  // four added. Shrinking now has far more room than titles to deal with.
  o.ShrinkToFit();
  EXPECT_EQ(Describe(o), "a(b c(d x296 x297 x298 x299)) e");
  // After shrinking, the list must still be able to grow.
  o.Append(c, "more");
  EXPECT_EQ(o.ChildCount(c), 6);
  CheckDerived(o);
}

// A plain tree kept beside the outline, changed by the same random operations.
struct RefNode {
  std::string title;
  // The root for a title at the top level, never null there; the outline uses null for the same
  // place, and InsertRandom translates between the two.
  RefNode* parent = nullptr;
  // Order matters here: an entry's index is its row in the outline.
  std::vector<RefNode*> kids;
  // The matching title in the outline, filled in by the caller of Make. It stays null for the
  // root.
  Node* node = nullptr;
};

// Each operation first settles on its random choices and then applies them to both trees. The seed
// fixes the whole sequence, so a failing seed can be run again.
class RandomOutline {
 public:
  explicit RandomOutline(unsigned seed) : FRandom(seed) {}

  void Step() {
    // With no titles left the only choice is to insert, because the other operations need an
    // existing title to work on.
    switch (Pick(FAll.empty() ? 1 : 6)) {
      case 0: InsertRandom(); break;
      case 1: InsertRandom(); break;
      case 2: RemoveRandom(); break;
      case 3: MoveRandom(); break;
      case 4: InsertBeforeRandom(); break;
      default: {
        RefNode* r = Any();
        r->title = NewTitle();
        FOutline.SetTitle(r->node, r->title);
        break;
      }
    }
  }

  void Check() {
    ASSERT_EQ(Describe(FOutline), DescribeRef(&FRoot));
    CheckDerived(FOutline);
    // Looks the titles up by the stored pointers, which catches a node that lost its identity
    // although the outline as a whole looks right.
    for (RefNode* r : FAll) ASSERT_EQ(FOutline.Title(r->node), r->title);
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1; for Any this means that FAll must not be empty.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
  RefNode* Any() { return FAll[size_t(Pick(int(FAll.size())))]; }
  // A random parent, the root included.
  RefNode* AnyParent() { return FAll.empty() || Pick(4) == 0 ? &FRoot : Any(); }
  // A running number keeps titles distinct, so two swapped nodes cannot look alike.
  std::string NewTitle() { return "t" + std::to_string(FNext++); }

  // Must use exactly the format of Describe, since the two strings are compared as they are.
  static std::string DescribeRef(const RefNode* parent) {
    std::string s;
    for (const RefNode* c : parent->kids) {
      if (!s.empty()) s += ' ';
      s += c->title;
      if (!c->kids.empty()) s += "(" + DescribeRef(c) + ")";
    }
    return s;
  }

  // Changes the plain tree alone. The caller must make the same insertion in the outline and store
  // the node it returns.
  RefNode* Make(RefNode* parent, size_t row) {
    FStorage.push_back(std::make_unique<RefNode>());
    RefNode* r = FStorage.back().get();
    r->title = NewTitle();
    r->parent = parent;
    parent->kids.insert(parent->kids.begin() + long(row), r);
    FAll.push_back(r);
    return r;
  }

  void InsertRandom() {
    RefNode* p = AnyParent();
    // One row more than there are children, so that adding at the end is also tried.
    size_t row = size_t(Pick(int(p->kids.size()) + 1));
    RefNode* r = Make(p, row);
    r->node = FOutline.Insert(p == &FRoot ? nullptr : p->node, int32_t(row), r->title);
  }

  void InsertBeforeRandom() {
    RefNode* t = Any();
    // The row is looked up before the new entry goes in, since it is the new title that takes over
    // that row.
    auto it = std::find(t->parent->kids.begin(), t->parent->kids.end(), t);
    RefNode* r = Make(t->parent, size_t(it - t->parent->kids.begin()));
    r->node = FOutline.InsertBefore(t->node, r->title);
  }

  void RemoveRandom() {
    if (Pick(3)) return;  // keep the outline growing on the whole
    RefNode* r = Any();
    // The list grows while it is walked, collecting the subtree level by level. Indexing is needed
    // because inserting may move the elements and spoil an iterator.
    std::vector<RefNode*> gone{r};
    for (size_t i = 0; i < gone.size(); ++i) {
      gone.insert(gone.end(), gone[i]->kids.begin(), gone[i]->kids.end());
    }
    auto& kids = r->parent->kids;
    kids.erase(std::find(kids.begin(), kids.end(), r));
    // Removed titles must leave FAll, or Any could later pick one whose outline node is gone. The
    // entries themselves stay in FStorage, so r can still be read below.
    for (RefNode* g : gone) FAll.erase(std::find(FAll.begin(), FAll.end(), g));
    ASSERT_EQ(FOutline.Remove(r->node), int32_t(gone.size()));
  }

  void MoveRandom() {
    RefNode* s = Any();
    RefNode* t = Any();
    bool inside = false;
    // Climbs from the target to the root, whose parent is null. Meeting s on the way, at t itself
    // or above it, means the move has to be refused.
    for (RefNode* x = t; x; x = x->parent) inside |= x == s;
    ASSERT_EQ(FOutline.MoveBefore(s->node, t->node), !inside);
    if (inside) return;
    auto& from = s->parent->kids;
    // Taken out before the target's place is looked up: when both are in one list, removing s can
    // shift t by a row.
    from.erase(std::find(from.begin(), from.end(), s));
    auto& to = t->parent->kids;
    to.insert(std::find(to.begin(), to.end(), t), s);
    s->parent = t->parent;
  }

  std::mt19937 FRandom;
  Outline FOutline;
  RefNode FRoot;
  // Owns the entries until the object ends; the other pointers just refer to them.
  std::vector<std::unique_ptr<RefNode>> FStorage;
  std::vector<RefNode*> FAll;
  int FNext = 0;
};

TEST(OutlineRandomTest, RandomChanges_MatchPlainTree) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomOutline r(seed);
    for (int step = 0; step < 600; ++step) {
      r.Step();
      r.Check();
      // A failed ASSERT inside Step or Check leaves just that function. Without this test the loop
      // would carry on with two trees that no longer match.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}


// --- Detached subtrees and MoveTo --------------------------------------------------------

TEST_F(OutlineTest, DetachAndAttach_BringBackTheSameNodesWithTitlesAndOffsets) {
  BuildSample();
  o.Detach(c);
  EXPECT_EQ(Describe(o), "a(b) e");
  EXPECT_TRUE(o.IsDetached(c));
  EXPECT_FALSE(o.IsDetached(d));  // only the top of a detached subtree
  // The outline's counts must leave out the detached c and d.
  CheckDerived(o);
  // Elsewhere, at another depth: the counts follow the new place.
  o.Attach(c, e, 0);
  EXPECT_EQ(Describe(o), "a(b) e(c(d))");
  EXPECT_FALSE(o.IsDetached(c));
  // The links inside the subtree were kept, so d still hangs below c.
  EXPECT_EQ(o.Parent(d), c);
  EXPECT_EQ(o.TextOffset(c), 12);
  EXPECT_EQ(o.TextOffset(d), 13);
  CheckDerived(o);
  o.Attach(c, nullptr, 0);  // not detached: nothing happens
  EXPECT_EQ(Describe(o), "a(b) e(c(d))");
}

TEST_F(OutlineTest, DetachedTitles_SurviveTitleCompactionAndDiscardFreesThem) {
  BuildSample();
  // Once detached, this title can no longer be reached from the top level, yet the copying of live
  // titles below has to include it.
  o.SetTitle(d, std::string(50, 'd'));
  o.Detach(c);
  // Enough renames to make the title store copy its live titles out of the old blocks.
  for (int i = 0; i < 40000; ++i) o.SetTitle(b, std::string(60 + i % 7, 'a' + i % 26));
  o.Attach(c, a, 1);
  EXPECT_EQ(o.Title(c), "c");
  EXPECT_EQ(o.Title(d), std::string(50, 'd'));
  CheckDerived(o);

  o.Detach(a);
  // Ends the detached subtree for good, with b, c and d inside it, so a is no longer known as
  // detached.
  o.Discard(a);
  EXPECT_FALSE(o.IsDetached(a));
  EXPECT_EQ(Describe(o), "e");
  CheckDerived(o);
  o.Discard(e);  // an attached title is not discarded
  EXPECT_EQ(Describe(o), "e");
}

TEST_F(OutlineTest, ClearAndLoad_ForgetDetachedSubtrees) {
  BuildSample();
  o.Detach(c);
  o.Clear();
  // The subtree went with the rest of the outline, so from here on c is an unknown pointer, which
  // both IsDetached and Discard must accept.
  EXPECT_FALSE(o.IsDetached(c));
  o.Discard(c);  // names nothing any more
  BuildSample();
  o.Detach(b);
  o.BeginLoad();
  o.LoadNext(0, "x", -1);
  o.EndLoad();
  EXPECT_FALSE(o.IsDetached(b));
  EXPECT_EQ(Describe(o), "x");
  CheckDerived(o);
}

TEST_F(OutlineTest, MoveTo_PutsTheSubtreeAtTheRowOfTheListWithoutIt) {
  // The row counts in the target list after the moved title has been taken out. Moving b to row 1
  // of a leaves the list (c), so row 1 is behind c; counted with b still there, the move would
  // change nothing.
  const struct {
    const char* node;
    const char* parent;  // nullptr: top level
    int32_t row;
    bool moved;
    const char* expected;
  } cases[] = {
      {"b", nullptr, 2, true, "a(c(d)) e b"},
      {"b", "a", 1, true, "a(c(d) b) e"},    // same list, later row
      {"c", "a", 0, true, "a(c(d) b) e"},    // same list, earlier row
      {"e", "d", 0, true, "a(b c(d(e)))"},   // deeper
      {"a", nullptr, 99, true, "e a(b c(d))"},  // row clamped
      {"a", "d", 0, false, "a(b c(d)) e"},   // into its own subtree
      {"c", "c", 0, false, "a(b c(d)) e"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.node) + " -> " + (t.parent ? t.parent : "top"));
    o.Clear();
    BuildSample();
    // Built anew for each case, after BuildSample, because clearing the outline ends the use of
    // the previous five pointers.
    const std::map<std::string, Node*> named{{"a", a}, {"b", b}, {"c", c}, {"d", d}, {"e", e}};
    EXPECT_EQ(o.MoveTo(named.at(t.node), t.parent ? named.at(t.parent) : nullptr, t.row), t.moved);
    EXPECT_EQ(Describe(o), t.expected);
    CheckDerived(o);
  }
}

}  // namespace
}  // namespace veltrane
