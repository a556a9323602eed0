// The outline's undo history against a plain record of every state the outline went through,
// on a real library in a temporary folder: random changes with undo and redo in between,
// texts and compaction, and the library as it comes back after a restart.
#include "outline/outline_undo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QString>
#include <QStringList>

#include "library/library_paths.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

using Node = Outline::Node;

// Global because a Qt message handler is a plain function and can carry no state of its own.
QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << message;
}

// Each test gets its own folder and library, and fails in TearDown on a Qt warning even if its own
// checks passed.
class OutlineUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, the counter the tests within
    // one process.
    static std::atomic<int> counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("outline_undo_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    gWarnings.clear();
    // Installed before OpenLibrary, because the model tester made there starts checking at once
    // and reports through Qt's messages.
    FPrevious = qInstallMessageHandler(CollectWarnings);
    OpenLibrary();
  }
  void TearDown() override {
    // Closed while the handler is still in place, so that warnings given during destruction are
    // collected too and count in the check below.
    CloseLibrary();
    qInstallMessageHandler(FPrevious);
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  // The window's arrangement: the history listens to the model and keeps the store's records.
  void OpenLibrary() {
    store = std::make_unique<LibraryStore>(nullptr, LibraryPaths::FromBase(FDir / "lib"));
    const Status status = store->Open();
    // A fatal failure here during SetUp makes gtest skip the test body; CloseLibrary then only
    // resets null pointers.
    ASSERT_TRUE(status.IsOk()) << status.ToString();
    model = std::make_unique<TitleModel>(store.get());
    // In Warning mode the tester logs a broken model rule instead of aborting, so the complaint
    // ends up in gWarnings with its text.
    tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    undo = std::make_unique<OutlineUndo>(model.get(), store.get());
    // Both callbacks look up undo when they are called, so they follow the history made by a
    // Restart. None may run between undo.reset() and store.reset() in CloseLibrary, when the
    // pointer is null.
    store->SetKeptRecords({[this] { return undo->KeptRecords(); },
                           [this](const std::vector<int32_t>& moved) { undo->RecordsMoved(moved); }});
  }
  void CloseLibrary() {
    // Reverse order of creation: the history points to the model and the store, the tester to the
    // model, and the model to the store.
    undo.reset();
    tester.reset();
    model.reset();
    store.reset();
  }
  // Saves the outline and opens the library again from its files.
  void Restart() {
    // Replaces all four objects. Nodes and indexes taken earlier belong to the old library and
    // must be looked up again.
    ASSERT_TRUE(store->SaveOutline().IsOk());
    CloseLibrary();
    OpenLibrary();
  }

  Outline& GetOutline() { return store->GetOutline(); }
  std::vector<Node*> Titles() {
    std::vector<Node*> titles;
    for (Node* n = GetOutline().First(); n != nullptr; n = GetOutline().Next(n)) titles.push_back(n);
    return titles;
  }
  // "a(b c) d": titles in pre-order, children in parentheses, read through the model.
  std::string Shape(const QModelIndex& parent = {}) {
    // Every level starts with an empty string, so the space goes only between siblings. For "a(b
    // c) d" the call for a's children returns "b c", which is put in parentheses before " d"
    // follows.
    std::string s;
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex title = model->index(row, 0, parent);
      if (!s.empty()) s += ' ';
      s += model->data(title).toString().toStdString();
      if (model->rowCount(title) > 0) s += "(" + Shape(title) + ")";
    }
    return s;
  }
  std::string Text(Node* node) {
    std::string text;
    const Status status = store->LoadTitleText(node, &text);
    EXPECT_TRUE(status.IsOk()) << status.ToString();
    return text;
  }
  void SaveText(Node* node, const std::string& text) {
    // SaveTitleText takes no node but writes to the current one. The node stays current
    // afterwards, which is why some tests reset it before they delete.
    store->SetCurrentNode(node);
    const Status status = store->SaveTitleText(text);
    ASSERT_TRUE(status.IsOk()) << status.ToString();
  }
  // Returns the first match, so a test that uses it should keep its titles distinct. A miss marks
  // the test as failed but lets it run on with a null node.
  Node* Find(const char* title) {
    for (Node* n : Titles()) {
      if (GetOutline().Title(n) == title) return n;
    }
    ADD_FAILURE() << "no title " << title;
    return nullptr;
  }
  void Build(const std::vector<std::pair<int, std::string>>& titles) {
    model->ResetFromStore([&] {
      std::vector<Node*> parents{nullptr};
      for (const auto& [depth, title] : titles) {
        // parents[d] is the parent for a title of depth d, and parents[0] is null for the top
        // level. After ch2.1 at depth 2 the list is null, book, ch2, ch2.1; z at depth 0 cuts it
        // back to null alone. A depth may exceed the one before it by at most one, or the resize
        // fills the gap with nulls and the title lands at the top level.
        parents.resize(size_t(depth) + 1);
        parents.push_back(GetOutline().Append(parents[size_t(depth)], title));
      }
    });
  }
  void Compact() {
    const Status status = store->CompactLibrary();
    ASSERT_TRUE(status.IsOk()) << status.ToString();
  }

  std::unique_ptr<LibraryStore> store;
  std::unique_ptr<TitleModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
  std::unique_ptr<OutlineUndo> undo;

 private:
  std::filesystem::path FDir;
  QtMessageHandler FPrevious = nullptr;
};

TEST_F(OutlineUndoTest, RandomChangesWithUndoAndRedo_MatchEveryEarlierStateAndSurviveARestart) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Done() serves as the index into states below, so the history has to be empty when states
    // gets its first entry.
    undo->Clear();
    Build({{0, "a"}, {1, "b"}, {1, "c"}, {0, "d"}});
    std::mt19937 random(seed);
    // n must be above zero. With no titles left, some stays invalid and the kinds that pick
    // another title are turned into an insert below.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // states[i]: the outline's shape after i done steps; texts: what each title must show.
    std::vector<std::string> states{Shape()};
    std::map<Node*, std::string> texts;
    int names = 0;
    for (int op = 0; op < 400; ++op) {
      const std::vector<Node*> titles = Titles();
      const QModelIndex some = titles.empty() ? QModelIndex() : model->IndexOf(titles[size_t(pick(int(titles.size())))]);
      const int done = undo->Done();
      int kind = pick(10);
      if (kind >= 2 && kind <= 6 && !some.isValid()) kind = 0;  // nothing to act on yet
      if (kind == 0) {
        model->InsertTitleBefore(some, QString::number(++names));
      } else if (kind == 1) {
        model->AppendChildTitle(some, QString::number(++names));
      } else if (kind == 2) {
        model->setData(some, QStringLiteral("r") + QString::number(++names));
      } else if (kind == 3) {
        model->RemoveTitle(some);
      } else if (kind == 4) {
        const QModelIndex target = model->IndexOf(titles[size_t(pick(int(titles.size())))]);
        model->MoveTitleBefore(some, target);
      } else if (kind == 5) {
        // One time in four the target is the top level. The parent may also be the title itself or
        // lie inside it, and the position may be past the last child; a refused move adds no step
        // and must leave the shape alone.
        Node* parent = pick(4) == 0 ? nullptr : titles[size_t(pick(int(titles.size())))];
        model->MoveTitleTo(some, parent, pick(4));
      } else if (kind == 6) {
        // A stored text is no step: it follows its title through every undo and redo.
        const std::string text = "text " + std::to_string(op);
        SaveText(model->NodeOf(some), text);
        // Keyed by node, not by name, because renames change the name. A deleted title that undo
        // brings back must therefore be the same node, or its text would be expected to be empty.
        texts[model->NodeOf(some)] = text;
      } else if (kind == 7 && pick(5) == 0) {
        // About one operation in fifty; the other sevens join the eights as undo, so undo comes up
        // more often than redo.
        Compact();
      } else if (kind == 8 || kind == 7) {
        undo->Undo();
      } else {
        undo->Redo();
      }
      const bool change = kind <= 5;
      // Refused or empty changes leave Done() as it was and add no state. The check for done + 1
      // also needs a run to stay below kMaxSteps, where old steps start to drop out.
      if (change && undo->Done() != done) {
        ASSERT_EQ(undo->Done(), done + 1);
        ASSERT_EQ(undo->Count(), undo->Done()) << "a new step drops the undone ones";
        // Forgets the undone states, as the history does. With done = 3 and six states, four
        // remain, and the new shape becomes states[4], matching Done() = 4.
        states.resize(size_t(done) + 1);
        states.push_back(Shape());
      }
      // Runs after texts, compaction, undo and redo as well: whatever happened, Done() alone tells
      // which shape must be showing.
      ASSERT_EQ(Shape(), states[size_t(undo->Done())]) << "after operation " << op;
      ASSERT_EQ(GetOutline().Count(), int32_t(Titles().size()));
      // Checked here as well as in TearDown, so that the run stops at the operation that caused
      // the warning.
      ASSERT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
    }
    std::vector<std::string> expected;
    for (Node* n : Titles()) {
      expected.push_back(texts.count(n) ? texts[n] : std::string());
      ASSERT_EQ(Text(n), expected.back()) << GetOutline().Title(n);
    }
    const std::string shape = Shape();
    Restart();
    EXPECT_EQ(Shape(), shape);
    std::vector<std::string> reloaded;
    // The nodes are new after the restart, so texts are compared by their place in the walk rather
    // than through the map.
    for (Node* n : Titles()) reloaded.push_back(Text(n));
    EXPECT_EQ(reloaded, expected);
    EXPECT_FALSE(undo->CanUndo()) << "the history ends with the program";
  }
}

TEST_F(OutlineUndoTest, DeleteUndoneAfterCompaction_BringsBackEveryText) {
  Build({{0, "a"}, {0, "book"}, {1, "ch1"}, {1, "ch2"}, {2, "ch2.1"}, {0, "z"}});
  for (const char* title : {"a", "book", "ch1", "ch2", "ch2.1", "z"}) {
    SaveText(Find(title), std::string(title) + " 的正文");
  }
  // The last SaveText left z current; the delete and both compactions run with no current title.
  store->SetCurrentNode(nullptr);
  model->RemoveTitle(model->IndexOf(Find("book")));
  EXPECT_EQ(undo->UndoName(), QString::fromUtf8("删除标题"));
  Compact();
  const auto compacted = std::filesystem::file_size(store->Paths().data);
  Compact();  // the kept records are kept again, not lost on a second pass
  // A smaller file would mean that the second pass dropped the deleted texts, which by now only
  // the history refers to.
  EXPECT_EQ(std::filesystem::file_size(store->Paths().data), compacted);

  Node* book = undo->Undo();
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(Shape(), "a book(ch1 ch2(ch2.1)) z");
  for (const char* title : {"a", "book", "ch1", "ch2", "ch2.1", "z"}) {
    // Includes a and z, which were never deleted but whose records compaction may have moved.
    EXPECT_EQ(Text(Find(title)), std::string(title) + " 的正文") << title;
  }
  EXPECT_TRUE(store->OutlineChanged());
  Restart();
  EXPECT_EQ(Text(Find("ch2.1")), "ch2.1 的正文");
}

TEST_F(OutlineUndoTest, CompactionWithoutPendingSteps_DropsTheDeletedTexts) {
  Build({{0, "a"}, {0, "b"}});
  SaveText(Find("a"), std::string(1000, 'x'));
  SaveText(Find("b"), "b");
  store->SetCurrentNode(nullptr);
  model->RemoveTitle(model->IndexOf(Find("a")));
  Compact();
  const auto kept = std::filesystem::file_size(store->Paths().data);
  undo->Clear();
  Compact();
  // The delete step kept a's 1000 bytes through the first pass; once the history is cleared they
  // must go. Adding 1000 on the left avoids an unsigned subtraction that could wrap below zero.
  EXPECT_LE(std::filesystem::file_size(store->Paths().data) + 1000, kept);
}

TEST_F(OutlineUndoTest, UndoneAddAndReplacedRecord_AreKeptThroughCompaction) {
  Build({{0, "a"}});
  Node* a = Find("a");
  SaveText(a, "old");
  {
    // As a command of its own would make it: a new title and a replaced record, one step.
    OutlineUndo::Group group(*undo, QStringLiteral("split"));
    const QModelIndex part = model->AppendChildTitle(model->IndexOf(a), QStringLiteral("part"));
    SaveText(model->NodeOf(part), "part text");
    // Read before the save, because afterwards the title points to its new record and the old
    // offset could no longer be recorded.
    const int32_t old = GetOutline().TextOffset(a);
    SaveText(a, "new");
    undo->RecordTextOffset(a, old);
  }
  ASSERT_EQ(undo->Count(), 1);
  EXPECT_EQ(undo->UndoName(), QStringLiteral("split"));
  EXPECT_EQ(undo->Undo(), a);
  EXPECT_TRUE(undo->LastChangedTexts());
  EXPECT_EQ(Shape(), "a");
  EXPECT_EQ(Text(a), "old");
  // With the step undone, "new" and "part text" belong to no title in the outline. Only the redo
  // still needs them, so compaction has to ask the history for them.
  Compact();
  EXPECT_EQ(undo->Redo(), a);
  EXPECT_EQ(Shape(), "a(part)");
  EXPECT_EQ(Text(a), "new");
  EXPECT_EQ(Text(Find("part")), "part text");
  // The opposite case: now "old" is the record that only the undo refers to.
  Compact();
  undo->Undo();
  EXPECT_EQ(Text(a), "old");
}

TEST_F(OutlineUndoTest, Names_SayWhatEachStepTakesBack) {
  Build({{0, "a"}, {0, "b"}});
  const QModelIndex added = model->InsertTitleBefore(model->IndexOf(Find("a")), QStringLiteral("n"));
  model->AppendChildTitle(added, QStringLiteral("c"));
  model->setData(model->IndexOf(Find("b")), QStringLiteral("b2"));
  model->setData(model->IndexOf(Find("b2")), QStringLiteral("b2"));  // unchanged: no step
  model->MoveTitleTo(model->IndexOf(Find("b2")), nullptr, 0);
  model->RemoveTitle(model->IndexOf(Find("a")));
  // Last change first, as undo meets them: delete, move, edit, new child title, new title. Six
  // calls give five names because the repeated rename adds no step.
  const char* expected[] = {"删除标题", "移动", "编辑标题", "新增子标题", "新增标题"};
  for (const char* name : expected) {
    EXPECT_EQ(undo->UndoName(), QString::fromUtf8(name));
    undo->Undo();
  }
  EXPECT_FALSE(undo->CanUndo());
  EXPECT_EQ(Shape(), "a b");
  // The step undone last is the first one made, and it is the next to redo.
  EXPECT_EQ(undo->RedoName(), QString::fromUtf8("新增标题"));
}

TEST_F(OutlineUndoTest, History_KeepsItsLastStepsAndRefusesOnAReadOnlyModel) {
  Build({{0, "a"}, {0, "b"}});
  for (int i = 0; i < OutlineUndo::kMaxSteps + 50; ++i) {
    // i = 0 asks for row 1 and i = 1 for row 0, so a and b change places every time. A move that
    // changed nothing would add no step and spoil the count.
    model->MoveTitleTo(model->IndexOf(Find("a")), nullptr, 1 - i % 2);
  }
  EXPECT_EQ(undo->Count(), OutlineUndo::kMaxSteps);
  model->SetReadOnly(true);
  EXPECT_FALSE(undo->CanUndo());
  // A refused undo must not use up its step: the loop below still finds all kMaxSteps of them.
  EXPECT_EQ(undo->Undo(), nullptr);
  model->SetReadOnly(false);
  int undone = 0;
  while (undo->Undo() != nullptr) ++undone;
  EXPECT_EQ(undone, OutlineUndo::kMaxSteps);
}

TEST_F(OutlineUndoTest, UndoingTheCurrentTitlesAdd_LeavesNoCurrentTitle) {
  Build({{0, "a"}});
  const QModelIndex added = model->AppendChildTitle(model->IndexOf(Find("a")), QStringLiteral("n"));
  // Undo takes this very title out of the outline, so the store must let go of it as the current
  // one.
  store->SetCurrentNode(model->NodeOf(added));
  undo->Undo();
  EXPECT_EQ(store->CurrentNode(), nullptr);
  EXPECT_EQ(Shape(), "a");
}

}  // namespace
}  // namespace veltrane::testing
