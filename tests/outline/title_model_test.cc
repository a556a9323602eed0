// The item model: title commands, moves, text conversion, and consistency under random edits.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/outline/title_fixture.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

using testing::TitleFixture;

// Collects the model tester's complaints so a test can fail on them with their text. The Windows
// platform plugin's note that Wine refused a window's DPI scaling is no complaint about the model.
QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QLatin1String("EnableNonClientDpiScaling() failed"))) return;
  if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << message;
}

// Watches a model for the length of a scope. It only collects: the test has to check gWarnings
// itself. Declare it after the fixture, so that it is destroyed before the model it watches.
class ModelTesterGuard {
 public:
  explicit ModelTesterGuard(QAbstractItemModel* model) {
    gWarnings.clear();
    // The handler goes in before the tester is made and comes out after it is destroyed, so
    // complaints from both moments are caught.
    FPrevious = qInstallMessageHandler(CollectWarnings);
    FTester = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~ModelTesterGuard() {
    FTester.reset();
    qInstallMessageHandler(FPrevious);
  }

 private:
  QtMessageHandler FPrevious = nullptr;
  std::unique_ptr<QAbstractItemModelTester> FTester;
};

// --- Inserting ------------------------------------------------------------------------------

struct InsertCase {
  const char* outline;
  const char* target;  // nullptr: no target
  bool child;          // AppendChildTitle instead of InsertTitleBefore
  const char* expected;
};

// Covers both commands with and without a target. Each row gets a fresh fixture, and the tester
// starts after Build, so it watches the one insert.
TEST(TitleModelTest, NewTitlesLandWhereTheCommandsPutThem) {
  const InsertCase cases[] = {
      {"A B C", "C", false, "A B N C"},
      {"A B C", nullptr, false, "N A B C"},  // no selection: first top-level title
      {"", nullptr, false, "N"},
      {"A[A1 A2] B", "A2", false, "A[A1 N A2] B"},
      {"A[A1] B", "A", true, "A[A1 N] B"},
      {"A[A1] B", "A1", true, "A[A1[N]] B"},
      {"A[A1] B", nullptr, true, "A[A1] B N"},  // no selection: last top-level title
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(std::string(c.outline) + " / " + (c.target ? c.target : "none"));
    TitleFixture f;
    f.Build(c.outline);
    ModelTesterGuard tester(&f.Model());
    const QModelIndex target = c.target ? f.Find(c.target) : QModelIndex();
    const QModelIndex added = c.child ? f.Model().AppendChildTitle(target, "N")
                                      : f.Model().InsertTitleBefore(target, "N");
    EXPECT_EQ(f.Shape(), c.expected);
    ASSERT_TRUE(added.isValid());
    // The index the command returns must be the one a search finds, since callers go on working
    // with it.
    EXPECT_EQ(added, f.Find("N"));
    // N is not in the fixture's offset map, so the mismatch check below also expects it to have no
    // text.
    EXPECT_EQ(f.GetOutline().TextOffset(f.Model().NodeOf(added)), Outline::kNoText);
    EXPECT_EQ(f.OffsetMismatch(), "");
    EXPECT_THAT(gWarnings, ::testing::IsEmpty());
  }
}

TEST(TitleModelTest, AddingBeforeTheNewTitleAgainPutsTheSecondFirst) {
  TitleFixture f;
  f.Build("A B C");
  const QModelIndex first = f.Model().InsertTitleBefore(f.Find("C"), "N1");
  // The index from the first insert is used as the target straight away: "A B N1 C" becomes "A B
  // N2 N1 C".
  f.Model().InsertTitleBefore(first, "N2");
  EXPECT_EQ(f.Shape(), "A B N2 N1 C");
}

// --- Moving ---------------------------------------------------------------------------------

struct MoveCase {
  const char* source;
  const char* target;
  // Success and movement are separate: a title already in place gives true here and false for
  // rowsMove, while a refused move gives false for both.
  bool result;
  bool rowsMove;  // whether views are told of a move
  const char* expected;
};

// A move before itself or before a title in its own subtree must be refused with nothing changed,
// as it would cut the subtree off from the tree.
TEST(TitleModelTest, MoveBeforeTargetKeepsOffsetsAndRefusesOwnSubtree) {
  const char* kOutline = "A[A1 A2[A21]] B[B1 B2] C";
  const MoveCase cases[] = {
      {"A", "B1", true, true, "B[A[A1 A2[A21]] B1 B2] C"},  // onto a first child: first child
      {"A2", "A1", true, true, "A[A2[A21] A1] B[B1 B2] C"},
      {"A21", "B", true, true, "A[A1 A2] A21 B[B1 B2] C"},
      {"C", "A", true, true, "C A[A1 A2[A21]] B[B1 B2]"},
      {"B2", "A21", true, true, "A[A1 A2[B2 A21]] B[B1] C"},
      {"A1", "C", true, true, "A[A2[A21]] B[B1 B2] A1 C"},
      {"A", "B", true, false, kOutline},  // already in place
      {"A", "A", false, false, kOutline},
      {"A", "A2", false, false, kOutline},
      {"A", "A21", false, false, kOutline},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " before " + c.target);
    TitleFixture f;
    f.Build(kOutline);
    ModelTesterGuard tester(&f.Model());
    // Made after Build, so the spies count only the move. It must reach views as a single
    // rowsMoved; a layoutChanged would not tell them which rows moved.
    QSignalSpy moves(&f.Model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&f.Model(), &QAbstractItemModel::layoutChanged);
    EXPECT_EQ(f.Model().MoveTitleBefore(f.Find(c.source), f.Find(c.target)), c.result);
    EXPECT_EQ(f.Shape(), c.expected);
    EXPECT_EQ(f.OffsetMismatch(), "");
    EXPECT_EQ(moves.count(), c.rowsMove ? 1 : 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_THAT(gWarnings, ::testing::IsEmpty());
  }
}

TEST(TitleModelTest, MoveKeepsPersistentIndexesOnTheirTitles) {
  TitleFixture f;
  f.Build("A[A1 A2[A21]] B[B1 B2] C");
  const QPersistentModelIndex a21 = f.Find("A21");
  const QPersistentModelIndex b2 = f.Find("B2");
  // A goes between B1 and B2, which gives B[B1 A[A1 A2[A21]] B2]. B2 therefore slides from row 1
  // to row 2, while A21 keeps its parent A2 although the whole branch moved.
  ASSERT_TRUE(f.Model().MoveTitleBefore(f.Find("A"), f.Find("B2")));
  EXPECT_EQ(f.Model().NodeOf(a21), f.Model().NodeOf(f.Find("A21")));
  EXPECT_EQ(a21.parent(), f.Find("A2"));
  EXPECT_EQ(b2.row(), 2);
}

// --- Titles as text -------------------------------------------------------------------------

TEST(TitleModelTest, EditedTitlesAreStoredAsOneLineInTheStoredCodePage) {
  struct Case {
    QString typed;
    std::string stored;
  };
  // Line breaks are dropped, not turned into spaces, so "a\nb\rc" is stored as "abc". Each Chinese
  // character takes two bytes, and a null string is accepted as an empty title.
  const Case cases[] = {
      {QStringLiteral("新名字"), "\xD0\xC2\xC3\xFB\xD7\xD6"},
      {QStringLiteral("第一\r\n行"), "\xB5\xDA\xD2\xBB\xD0\xD0"},
      {QStringLiteral("a\nb\rc"), "abc"},
      {QString(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    TitleFixture f;
    f.Build("A B");
    QSignalSpy changed(&f.Model(), &QAbstractItemModel::dataChanged);
    const QModelIndex a = f.Find("A");
    Outline::Node* node = f.Model().NodeOf(a);
    const int32_t offset = f.GetOutline().TextOffset(node);
    ASSERT_TRUE(f.Model().setData(a, c.typed, Qt::EditRole));
    EXPECT_EQ(f.GetOutline().Title(node), c.stored);
    // Renaming must leave the offset alone, or the title would lose its text.
    EXPECT_EQ(f.GetOutline().TextOffset(node), offset);
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST(TitleModelTest, TitleBytesOutsideTheCodePageSurviveShowingAndEditing) {
  TitleFixture f;
  f.Build("A");
  Outline::Node* node = f.Model().NodeOf(f.Find("A"));
  const std::string odd = "\x80\xFF\xD6\xD0x";  // two stray bytes, then a valid character
  // Set on the outline directly, since the point is a title whose bytes did not come through the
  // model's own conversion.
  f.GetOutline().SetTitle(node, odd);
  const QModelIndex index = f.Model().IndexOf(node);
  const QString shown = f.Model().data(index, Qt::DisplayRole).toString();
  // Only the valid end is checked; how the two stray bytes are shown is left open.
  EXPECT_TRUE(shown.endsWith(QStringLiteral("中x")));
  // What an editor does when it is opened and accepted without typing: the value of the edit role
  // goes straight back and must give the same bytes.
  ASSERT_TRUE(f.Model().setData(index, f.Model().data(index, Qt::EditRole)));
  EXPECT_EQ(f.GetOutline().Title(node), odd);
}

TEST(TitleModelTest, InvalidIndexesAreRefusedWithoutChanges) {
  TitleFixture f;
  f.Build("A[A1] B");
  EXPECT_FALSE(f.Model().setData(QModelIndex(), "x"));
  // A valid index is refused too when the role is not the edit role.
  EXPECT_FALSE(f.Model().setData(f.Find("A"), "x", Qt::DisplayRole));
  EXPECT_EQ(f.Model().RemoveTitle(QModelIndex()), 0);
  EXPECT_FALSE(f.Model().MoveTitleBefore(QModelIndex(), f.Find("A")));
  EXPECT_FALSE(f.Model().MoveTitleBefore(f.Find("A"), QModelIndex()));
  EXPECT_EQ(f.Model().NodeOf(QModelIndex()), nullptr);
  EXPECT_FALSE(f.Model().IndexOf(nullptr).isValid());
  // The model has one column, so column 1 does not exist. With A and B at the top level, row 2 is
  // just past the end.
  EXPECT_FALSE(f.Model().index(0, 1).isValid());
  EXPECT_FALSE(f.Model().index(2, 0).isValid());
  EXPECT_EQ(f.Shape(), "A[A1] B");
}

// --- Removing and resetting -----------------------------------------------------------------

TEST(TitleModelTest, RemovingASubtreeWithTheCurrentTitleLeavesNoCurrentTitle) {
  TitleFixture f;
  f.Build("A[A1[A11] A2] B");
  ModelTesterGuard tester(&f.Model());
  // The current title sits two levels below the one removed, so the whole subtree has to be
  // considered, not just its top.
  f.Store().SetCurrentNode(f.Model().NodeOf(f.Find("A11")));
  QSignalSpy removed(&f.Model(), &QAbstractItemModel::rowsRemoved);
  // The result counts the subtree: A, A1, A11 and A2. Views still get a single rowsRemoved, for
  // A's row, because the children go with it.
  EXPECT_EQ(f.Model().RemoveTitle(f.Find("A")), 4);
  EXPECT_EQ(f.Shape(), "B");
  EXPECT_EQ(f.Store().CurrentNode(), nullptr);
  EXPECT_TRUE(f.Store().OutlineChanged());
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(f.Model().TitleCount(), 1);
  EXPECT_THAT(gWarnings, ::testing::IsEmpty());
}

TEST(TitleModelTest, ResetFromStoreDropsIndexesOfTheOldOutline) {
  TitleFixture f;
  f.Build("A[A1] B");
  const QPersistentModelIndex a1 = f.Find("A1");
  // Made after the first Build, so only the second reset is counted.
  QSignalSpy resets(&f.Model(), &QAbstractItemModel::modelReset);
  f.Build("X Y[Y1]");  // replaces the outline inside ResetFromStore
  // A persistent index follows its title through moves, but a reset ends it, so no view keeps
  // pointing into the old outline.
  EXPECT_FALSE(a1.isValid());
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(f.Shape(), "X Y[Y1]");
}

// --- Random edits against a plain reference tree ---------------------------------------------

struct RefNode {
  std::string name;
  std::vector<RefNode> kids;
};

// The same edits done in the plainest way, by name on nested vectors, to check the model against.
// Names must be distinct, and apart from the empty name a target has to exist, because the result
// of Locate is used without a check.
class RefTree {
 public:
  std::string Shape() const { return Shape(FRoot.kids); }

  void InsertBefore(const std::string& target, const std::string& name) {
    // An empty name stands for no target and, like an invalid index in the model, means the first
    // top-level place.
    if (target.empty()) {
      FRoot.kids.insert(FRoot.kids.begin(), RefNode{name, {}});
      return;
    }
    auto [siblings, row] = Locate(FRoot, target);
    siblings->insert(siblings->begin() + row, RefNode{name, {}});
  }
  void Append(const std::string& parent, const std::string& name) {
    if (parent.empty()) {
      FRoot.kids.push_back(RefNode{name, {}});
      return;
    }
    auto [siblings, row] = Locate(FRoot, parent);
    (*siblings)[row].kids.push_back(RefNode{name, {}});
  }
  // Returns the names removed.
  std::vector<std::string> Remove(const std::string& name) {
    auto [siblings, row] = Locate(FRoot, name);
    std::vector<std::string> names;
    // The names are gathered before the erase destroys the subtree.
    Collect((*siblings)[row], &names);
    siblings->erase(siblings->begin() + row);
    return names;
  }
  bool MoveBefore(const std::string& source, const std::string& target) {
    auto [siblings, row] = Locate(FRoot, source);
    std::vector<std::string> inside;
    Collect((*siblings)[row], &inside);
    // The list includes the source itself, so a move onto itself is refused like one into its own
    // subtree, before anything has changed.
    for (const std::string& n : inside) {
      if (n == target) return false;
    }
    RefNode moved = std::move((*siblings)[row]);
    siblings->erase(siblings->begin() + row);
    // Looked up only after the erase, which can shift rows. Moving A before C in "A B C": C is at
    // row 2 at first but at row 1 once A is out, and inserting there gives "B A C".
    auto [targetSiblings, targetRow] = Locate(FRoot, target);
    targetSiblings->insert(targetSiblings->begin() + targetRow, std::move(moved));
    return true;
  }

 private:
  static std::string Shape(const std::vector<RefNode>& nodes) {
    std::string out;
    for (const RefNode& n : nodes) {
      if (!out.empty()) out += ' ';
      out += n.name;
      if (!n.kids.empty()) out += "[" + Shape(n.kids) + "]";
    }
    return out;
  }
  // Depth-first search that returns the list holding the name and its row there, which is what an
  // insert or erase needs. The pointer holds only until the tree next changes.
  static std::pair<std::vector<RefNode>*, size_t> Locate(RefNode& parent,
                                                         const std::string& name) {
    for (size_t i = 0; i < parent.kids.size(); ++i) {
      if (parent.kids[i].name == name) return {&parent.kids, i};
      auto found = Locate(parent.kids[i], name);
      if (found.first) return found;
    }
    return {nullptr, 0};
  }
  static void Collect(const RefNode& node, std::vector<std::string>* names) {
    names->push_back(node.name);
    for (const RefNode& kid : node.kids) Collect(kid, names);
  }

  // A nameless root, so top-level titles sit in a list like any others; Shape starts from its
  // children and never shows it.
  RefNode FRoot;
};

TEST(TitleModelTest, RandomEditsMatchAReferenceTreeAndKeepTheModelConsistent) {
  TitleFixture f;
  RefTree ref;
  std::vector<std::string> names;
  const char* kStart = "t0[t1 t2[t3]] t4 t5[t6]";
  f.Build(kStart);
  // A flat list of the titles now in the tree, from which pick draws. It has to follow every
  // insert and removal below.
  for (int i = 0; i <= 6; ++i) names.push_back("t" + std::to_string(i));
  for (const char* n : {"t0", "t4", "t5"}) ref.Append("", n);
  ref.Append("t0", "t1");
  ref.Append("t0", "t2");
  ref.Append("t2", "t3");
  ref.Append("t5", "t6");
  // The two trees are built in different ways, so they are first shown to agree; a later
  // difference then comes from an edit.
  ASSERT_EQ(ref.Shape(), kStart);

  ModelTesterGuard tester(&f.Model());
  // A view on the model takes every change too, expanded and collapsed.
  TitleView view;
  view.setModel(&f.Model());
  view.resize(200, 300);
  view.show();

  // A fixed seed, so a failure comes back at the same step.
  std::mt19937 random(20240611);
  // t0 to t6 are taken. Numbers are not reused after a removal, so an old entry in the offset map
  // never meets a new title.
  int next = 7;
  auto pick = [&]() { return names[random() % names.size()]; };
  for (int step = 0; step < 400; ++step) {
    // 0 inserts before, 1 appends a child, 2 removes and 3 moves. With no titles left only an
    // insert is possible, and pick would divide by zero.
    const int op = names.empty() ? 0 : static_cast<int>(random() % 4);
    std::string trace = "step " + std::to_string(step) + " op " + std::to_string(op);
    SCOPED_TRACE(trace);
    if (op <= 1) {
      // About one time in eight there is no target, which tries the top-level cases of both
      // commands.
      const bool none = names.empty() || random() % 8 == 0;
      const std::string target = none ? std::string() : pick();
      const std::string name = "t" + std::to_string(next++);
      const QModelIndex at = none ? QModelIndex() : f.Find(target);
      const QModelIndex added = op == 0 ? f.Model().InsertTitleBefore(at, QString::fromStdString(name))
                                        : f.Model().AppendChildTitle(at, QString::fromStdString(name));
      // New titles have no text offset; with one of their own, later moves are checked for them as
      // well.
      f.GiveOffset(added);
      op == 0 ? ref.InsertBefore(target, name) : ref.Append(target, name);
      names.push_back(name);
    } else if (op == 2 && names.size() > 8) {
      const std::string victim = pick();
      const std::vector<std::string> gone = ref.Remove(victim);
      // The reference removes first and names what went, which gives the count the model has to
      // report.
      EXPECT_EQ(f.Model().RemoveTitle(f.Find(victim)), static_cast<int32_t>(gone.size()));
      std::erase_if(names, [&](const std::string& n) {
        return std::find(gone.begin(), gone.end(), n) != gone.end();
      });
    } else {
      const std::string source = pick();
      const std::string target = pick();
      // A title already in place counts as success on both sides: the reference takes it out and
      // puts it back in the same spot, then returns true.
      const bool expected = source != target && ref.MoveBefore(source, target);
      EXPECT_EQ(f.Model().MoveTitleBefore(f.Find(source), f.Find(target)), expected);
    }
    // Fatal, because once the trees differ each later step would only repeat the failure.
    ASSERT_EQ(f.Shape(), ref.Shape());
    ASSERT_EQ(f.OffsetMismatch(), "");
    ASSERT_EQ(f.Model().TitleCount(), static_cast<int32_t>(names.size()));
    // The view is expanded at steps 0, 50, 100 and so on and collapsed at 25, 75 and so on, so
    // edits meet it in both states.
    if (step % 50 == 0) view.expandAll();
    if (step % 50 == 25) view.collapseAll();
    // Item views put off part of their layout to the event loop; running it after each step makes
    // the view read the model between edits.
    QCoreApplication::processEvents();
  }
  // Checked once at the end, so it covers the tester's complaints from all the steps.
  EXPECT_THAT(gWarnings, ::testing::IsEmpty());
}

}  // namespace
}  // namespace veltrane
