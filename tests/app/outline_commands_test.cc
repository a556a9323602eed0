// The outline's commands as a part of their own, without the main window: a frame holding an
// outline view and an editor, a store on a library of its own, and a Window whose callbacks
// record what the part asks of the window.
#include "app/outline_commands/outline_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/command_table.h"
#include "app/message_boxes.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

// Runs the outline's commands by their menu ids and checks the titles, the history, the questions
// asked, the calls made to the window and the stored bytes. The fixture opens a store on a
// temporary directory, fills the model from it and hands OutlineCommands a Window whose callbacks
// mostly append their name to one list. Commands then enter through the CommandTable, as they do
// from a menu, and the tests read the results back from the model, the store and that list. Focus
// decides which side Undo and Redo act on, so the frame must be the active window before a command
// runs.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutlineCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    store = std::make_unique<LibraryStore>(
        nullptr, LibraryPaths::FromBase(std::filesystem::path(dir.path().toStdString()) / "lib"));
    model = new TitleModel(store.get(), &frame);
    auto* layout = new QVBoxLayout(&frame);
    layout->setMenuBar(bar);
    auto* panes = new QHBoxLayout;
    layout->addLayout(panes);
    view->setModel(model);
    panes->addWidget(view);
    panes->addWidget(editor);
    Status opened;
    // The store is opened inside the callback given to ResetFromStore. The callback returns
    // nothing, so the status comes out through the captured variable and is checked afterwards.
    model->ResetFromStore([&] { opened = store->Open(); });
    ASSERT_TRUE(opened.IsOk()) << opened.ToString();

    // Both libraryOpen and messages look at the fixture's members at each call, so a test closes
    // the library or changes the answer just by setting a member. The saving and settling
    // callbacks report success each time, and storeOk passes on the status it was given.
    part = std::make_unique<OutlineCommands>(OutlineCommands::Window{
        .frame = &frame,
        .outline = view,
        .editor = editor,
        .store = store.get(),
        .model = model,
        .messages = [this]() -> MessageBoxes& { return messages; },
        .libraryOpen = [this] { return open; },
        .autoSave = [] { return true; },
        .storeOk = [this](const Status& s) { calls.push_back("storeOk"); return s.IsOk(); },
        .saveEditorText = [this] { calls.push_back("saveEditorText"); return true; },
        .settlePendingText = [this] { calls.push_back("settlePendingText"); return true; },
        .loadTitleText = [this] { calls.push_back("loadTitleText"); },
        .showRecordCount = [this] { calls.push_back("showRecordCount"); },
        .offerSave = [this] { calls.push_back("offerSave"); },
    });
    // The part registers its commands first; the menus built below refer to them by id.
    part->AddCommands(table);
    table.BuildMenu("menu.edit", "编辑(&E)", bar, {"edit.undo", "edit.redo"});
    table.BuildMenu("menu.operate", "操作(&O)", bar,
                    {"title.add", "title.add_child", "title.edit", "title.delete", "-",
                     "title.move_up", "title.move_down", "title.outdent", "title.indent", "-",
                     "title.expand", "title.expand_all", "title.collapse", "title.collapse_all",
                     "-", "title.chapter_split"});
    frame.show();
    frame.activateWindow();
    // Qt gives a widget the keyboard focus only once its window is active, and the tests depend on
    // which pane has it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  }
  void TearDown() override {
    part.reset();  // before the store, as the window holds it
  }

  // The Undo entry as the Edit menu shows it when it opens: "!" in front when it is off.
  QString UndoEntry() {
    // Without a refresh the action could still carry the text and state of an earlier focus.
    table.Refresh("menu.edit");
    QAction* entry = table.Entry("edit.undo");
    return (entry->isEnabled() ? QString() : QStringLiteral("!")) + entry->text();
  }
  // Joins the top-level titles only: a title with one child gives one name, and an empty outline
  // gives an empty string. Tests that add children therefore compare TitleCount as well.
  QString Names() const {
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
      names << model->data(model->index(row, 0)).toString();
    }
    return names.join(QLatin1Char(' '));
  }
  // "新建标题" with "新建子标题" below it, added by the commands from the outline.
  void AddTitleWithAChild() {
    FocusAndSettle(view);
    for (const char* id : {"title.add", "title.add_child"}) {
      // A failed ASSERT leaves only this helper, not the test, which is why callers wrap it in
      // ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(table.Run(id));
      view->FinishEdit();
    }
    ASSERT_EQ(model->TitleCount(), 2);
  }
  void FocusAndSettle(QWidget* widget) {
    widget->setFocus();
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir;
  // Declared before the widgets and the table, whose initializers take its address. As their
  // parent it also deletes the widgets, so the raw pointers below need no delete.
  QWidget frame;
  QMenuBar* bar = new QMenuBar(&frame);
  TitleView* view = new TitleView(&frame);
  QPlainTextEdit* editor = new QPlainTextEdit(&frame);
  CommandTable table{&frame};
  std::unique_ptr<LibraryStore> store;
  TitleModel* model = nullptr;
  RecordingMessages messages;
  bool open = true;
  // Names of the callbacks in the order they were called. Tests clear it just before the step they
  // look at.
  std::vector<std::string> calls;
  std::unique_ptr<OutlineCommands> part;
};

TEST_F(OutlineCommandsTest, UndoActsOnTheSideThatHadTheFocusWhenTheEditMenuOpened) {
  FocusAndSettle(view);
  ASSERT_TRUE(table.Run("title.add"));
  view->FinishEdit();
  FocusAndSettle(editor);
  QTest::keyClicks(editor, QStringLiteral("ab"));
  ASSERT_EQ(Names(), U("新建标题"));

  // The editor has the focus: Undo is the editor's, unnamed, and leaves the outline alone.
  EXPECT_EQ(UndoEntry(), U("撤消(&U)\tCtrl+Z"));
  calls.clear();
  ASSERT_TRUE(table.Run("edit.undo"));
  // The two keystrokes make one undo step in the editor, so a single undo empties it.
  EXPECT_EQ(editor->toPlainText(), QString());
  EXPECT_EQ(Names(), U("新建标题"));
  EXPECT_TRUE(calls.empty()) << "the editor's own undo asks nothing of the window";
  EXPECT_EQ(UndoEntry(), U("!撤消(&U)\tCtrl+Z")) << "the editor has nothing left to undo";

  // The outline has the focus: Undo names the outline's step and takes it back, the pending
  // text settled first and Save offered after.
  FocusAndSettle(view);
  EXPECT_EQ(UndoEntry(), U("撤消新增标题(&U)\tCtrl+Z"));
  ASSERT_TRUE(table.Run("edit.undo"));
  EXPECT_EQ(Names(), QString());
  // The list was still empty after the editor's undo, so its first two names belong to the
  // outline's undo. The size is asserted first because calls[1] is read below.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "settlePendingText");
  EXPECT_EQ(calls[1], "offerSave");
  EXPECT_EQ(part->History().Done(), 0);

  // A menu opened from the keyboard gives the menu bar the focus: the entries keep the side
  // that had it before (both sides can redo now; only the outline's names its step).
  QAction* redo = table.Entry("edit.redo");
  // The outline must come last: the checks after the loop expect Redo to keep the side that had
  // the focus before the menu bar.
  for (QWidget* side : {static_cast<QWidget*>(editor), static_cast<QWidget*>(view)}) {
    FocusAndSettle(side);
    table.Refresh("menu.edit");
    const QString caption = redo->text();
    FocusAndSettle(bar);
    table.Refresh("menu.edit");
    EXPECT_EQ(redo->text(), caption);
    EXPECT_TRUE(redo->isEnabled());
  }
  EXPECT_EQ(redo->text(), U("重做新增标题(&R)\tCtrl+Y"));
  ASSERT_TRUE(table.Run("edit.redo"));
  EXPECT_EQ(Names(), U("新建标题")) << "the outline's step, not the editor's";
  EXPECT_EQ(editor->toPlainText(), QString());
}

TEST_F(OutlineCommandsTest, WithTheLibraryClosed_NoCommandChangesTheOutlineOrAsksTheWindow) {
  ASSERT_NO_FATAL_FAILURE(AddTitleWithAChild());
  const QString before = Names();
  const int steps = part->History().Count();
  // The menu is refreshed while the library is still open, which leaves Undo enabled.
  // QAction::trigger does nothing on a disabled action, so a disabled entry would pass the checks
  // below without reaching its command.
  table.Refresh("menu.edit");
  ASSERT_TRUE(table.Entry("edit.undo")->isEnabled());
  open = false;
  calls.clear();
  for (const char* id : {"title.add", "title.add_child", "title.edit", "title.delete",
                         "title.move_up", "title.move_down", "title.outdent", "title.indent",
                         "title.expand", "title.expand_all", "title.collapse",
                         "title.collapse_all", "title.chapter_split", "edit.undo", "edit.redo"}) {
    SCOPED_TRACE(id);
    table.Entry(id)->trigger();
  }
  // Lets queued work run, so that a delayed change would show up in the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(model->TitleCount(), 2);
  EXPECT_EQ(part->History().Count(), steps);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(messages.questions.empty());
  EXPECT_FALSE(table.IsEnabled("edit.undo")) << "the outline's steps wait for the library";
}

TEST_F(OutlineCommandsTest, DeletingATitleWithChildren_AsksThroughTheWindowAndStaysOnNo) {
  ASSERT_NO_FATAL_FAILURE(AddTitleWithAChild());
  view->SelectTitle(model->index(0, 0));
  calls.clear();
  messages.answer = MessageBoxes::Answer::kCancel;
  ASSERT_TRUE(table.Run("title.delete"));
  ASSERT_EQ(messages.questions.size(), 1u);
  // The number counts the title itself and its child: 1 + 1 = 2.
  EXPECT_EQ(messages.questions[0], U("是否删除该标题下的所有标题？\n将删除 2 个标题及其正文"));
  EXPECT_EQ(model->TitleCount(), 2);
  // Comparing the whole list also shows that a refused deletion neither settles the text nor
  // updates the record count.
  EXPECT_EQ(calls, std::vector<std::string>{"offerSave"}) << "Save is offered all the same";

  messages.answer = MessageBoxes::Answer::kOk;
  ASSERT_TRUE(table.Run("title.delete"));
  EXPECT_EQ(model->TitleCount(), 0);
  EXPECT_EQ(calls.back(), "showRecordCount");
  EXPECT_TRUE(store->OutlineChanged());
}

TEST_F(OutlineCommandsTest, RandomCommandsAllUndone_LeaveEveryStoredByteAsItWas) {
  // A library of titles with texts, stored; the history starts after it.
  for (const char* name : {"甲", "乙", "丙", "丁"}) {
    const QModelIndex title = model->InsertTitleBefore({}, U(name));
    store->SetCurrentNode(model->NodeOf(title));
    // SaveTitleText takes no node: the text goes to the current one, so SetCurrentNode has to come
    // first.
    ASSERT_TRUE(store->SaveTitleText(text::EncodeStored(U(name) + U("的正文\r\n第二行"))).IsOk());
  }
  // The child gets no text, so the snapshot also covers a title without one.
  model->AppendChildTitle(model->index(0, 0), U("子"));
  store->SetCurrentNode(nullptr);
  ASSERT_TRUE(store->SaveOutline().IsOk());
  const LibraryPaths& paths = store->Paths();
  const std::string outlineBytes = FileBytes(paths.outline);
  const std::string indexBytes = FileBytes(paths.index);
  const std::string dataBytes = FileBytes(paths.data);
  const auto texts = [this] {
    std::vector<std::string> all;
    const Outline& outline = store->GetOutline();
    for (Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
      std::string text;
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
      // returns a value.
      EXPECT_TRUE(store->LoadTitleText(node, &text).IsOk());
      all.push_back(std::string(outline.Title(node)) + "=" + text);
    }
    return all;
  };
  const std::vector<std::string> before = texts();
  // Forgets the steps that built the library, so undoing everything stops at the stored state and
  // not at an empty outline.
  part->History().Clear();
  // Deleting a title with children asks first; this answer lets the walk delete whole branches.
  messages.answer = MessageBoxes::Answer::kOk;

  // One entry in ten is drawn at a time: seven edit the outline, two undo and one redoes. Undo is
  // listed twice so that it comes up more often than redo.
  const char* const ids[] = {"title.add", "title.add_child", "title.delete", "title.move_up",
                             "title.move_down", "title.outdent", "title.indent", "edit.undo",
                             "edit.undo", "edit.redo"};
  // Fixed seeds make a failing walk repeatable. The history is not cleared between them, so a walk
  // may redo steps that the one before it undid.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    FocusAndSettle(view);
    int most = 0;  // steps done at once: the walk did change the outline
    for (int step = 0; step < 120; ++step) {
      const int count = model->TitleCount();
      if (count > 0) {
        // Any title, also one inside a collapsed parent.
        const Outline& outline = store->GetOutline();
        Outline::Node* node = outline.First();
        // With 5 titles and a draw of 3, this goes from the first title three steps on to the
        // fourth. The draw is at most count - 1, so the walk stays inside the outline, and the
        // check for count > 0 avoids a remainder by zero.
        for (int k = int(random() % unsigned(count)); k > 0; --k) node = outline.Next(node);
        view->SelectTitle(model->IndexOf(node));
      }
      const char* id = ids[random() % std::size(ids)];
      SCOPED_TRACE(id);
      // The result is ignored on purpose: a random command need not apply to the selected title,
      // such as moving up the first one.
      table.Run(id);
      view->FinishEdit();
      QCoreApplication::processEvents();
      ASSERT_EQ(model->TitleCount(), store->GetOutline().Count());
      most = std::max(most, part->History().Done());
      if (part->History().Done() == 0) {
        ASSERT_EQ(texts(), before) << "with nothing done the titles and texts are the first ones";
      }
    }
    // Guards against an empty proof: a walk that hardly changed the outline would pass the
    // comparisons below without testing undo.
    EXPECT_GT(most, 10);
    while (part->History().CanUndo()) ASSERT_TRUE(table.Run("edit.undo"));
    EXPECT_EQ(texts(), before);
    // The outline has to be written again before its files can be compared with the bytes read at
    // the start.
    ASSERT_TRUE(store->SaveOutline().IsOk());
    EXPECT_EQ(FileBytes(paths.outline), outlineBytes);
    EXPECT_EQ(FileBytes(paths.index), indexBytes);
    EXPECT_EQ(FileBytes(paths.data), dataBytes) << "no command of the outline writes a text";
  }
}

}  // namespace
}  // namespace veltrane::testing
