// The title commands of the main window: add, name, delete, drag, expand and collapse titles,
// and what each leaves in the store, the status bar and the library files.
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "app/command_table.h"
#include "app/outline_commands/outline_commands.h"
#include "app/window_settings/window_settings.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_outline_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

// Records how each question was put, besides its text.
class QuestionLog : public RecordingMessages {
 public:
  // Logs before handing on, so captions[i], icons[i] and buttonSets[i] belong to the same
  // question. The answer still comes from RecordingMessages, which lets a test steer it through
  // messages->answer.
  Answer Question(const QString& caption, const QString& text, Icon icon,
                  Buttons buttons) override {
    captions.push_back(caption);
    icons.push_back(icon);
    buttonSets.push_back(buttons);
    return RecordingMessages::Question(caption, text, icon, buttons);
  }
  std::vector<QString> captions;
  std::vector<Icon> icons;
  std::vector<Buttons> buttonSets;
};

// Adds to the outline fixture what these tests need for label editing and dragging. Steps go
// through actions, keys and mouse events on the real widgets, and Settle follows where later
// events must finish the work.
class MainFormOutlineTest : public MainFormOutlineFixture {
 protected:
  // Opens the form with a QuestionLog for its message boxes.
  TMainForm& OpenLogged() {
    auto log = std::make_unique<QuestionLog>();
    // The raw pointer is taken before the move, because log is null afterwards. The object itself
    // stays where it is, now owned by messages, so questionLog is valid as long as messages holds
    // it.
    questionLog = log.get();
    messages = std::move(log);
    form = OpenForm(messages.get(), &faults);
    form->activateWindow();
    // Activation is asynchronous, and keyboard focus belongs to a widget of the active window, so
    // the form waits for it here. EXPECT rather than ASSERT: a fatal assertion needs a function
    // returning void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return *form;
  }

  // The fourth status panel, counted from 0; its whole text is compared with Count(n).
  QString RecordCount() const { return form->StatusPanelText(3); }

  // Handling one event can post another, so a single pass might return with work still queued;
  // several passes let such chains run out.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The open label editor, nullptr when none is open (a closed one may linger until deleted).
  QLineEdit* LabelEditor() const {
    // Item views make their editors children of the viewport, so the search starts there and not
    // at the view.
    for (QLineEdit* editor : OutlineOf(*form)->viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }
  // Types text into the open label editor and confirms it with Enter.
  void ConfirmLabel(const QString& text) {
    QLineEdit* editor = LabelEditor();
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
    // checks.
    ASSERT_NE(editor, nullptr) << "no label editor open";
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }

  QWidget* Viewport() const { return OutlineOf(*form)->viewport(); }
  // The point is in viewport coordinates. A title under a collapsed parent has no visible
  // rectangle, so tests that drag child titles call expandAll first.
  QPoint Center(const char* name) const { return OutlineOf(*form)->visualRect(Find(name)).center(); }
  // Presses the left button over one title, moves past the drag distance and releases the
  // button over the row of another.
  void Drag(const char* from, const char* to) {
    const QPoint start = Center(from);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    // One pixel more than the limit on both axes: with a start distance of 10 the pointer moves by
    // (11, 11). The drag must already be running after this first move, which the next assertion
    // checks before the target is approached.
    const int beyond = QApplication::startDragDistance() + 1;
    QTest::mouseMove(Viewport(), start + QPoint(beyond, beyond));
    ASSERT_TRUE(OutlineOf(*form)->IsDragging());
    // Looked up after the drag has begun, so the point fits the rows as they are laid out at that
    // moment.
    const QPoint end = Center(to);
    QTest::mouseMove(Viewport(), end);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, end);
    Settle();
  }

  // Not owned. It stays null in tests that use Open, so read it only after OpenLogged.
  QuestionLog* questionLog = nullptr;
};

// The names the program itself gives to titles made by title.add and title.add_child, until the
// user types another.
const QString kNew = QString::fromUtf8("新建标题");
const QString kNewChild = QString::fromUtf8("新建子标题");

// Count(4) gives "总记录数：4", the complete text expected in the status panel.
QString Count(int n) { return QString::fromUtf8("总记录数：") + QString::number(n); }

TEST_F(MainFormOutlineTest, AddTitle_GoesBeforeTheSelectedTitleAndStartsNamingIt) {
  // Each entry is a level, a name and a text; level 0 is the top, and a higher level puts the
  // title below the nearest earlier one of the level above.
  WriteLibrary({{0, "A", "一"}, {0, "B", "二"}, {0, "C", "三"}});
  Open();
  Select("C");
  form->Commands().Entry("title.add")->trigger();
  EXPECT_EQ(Shape(), QString::fromUtf8("A B 新建标题 C"));
  EXPECT_EQ(Selected(), kNew);
  // View and store each keep a current title, and the two must name the same node after a command,
  // or typing would go to a title other than the one shown.
  EXPECT_EQ(form->Session().Store().CurrentNode(),
            Model().NodeOf(OutlineOf(*form)->CurrentTitle()));
  EXPECT_EQ(form->Session().Store().GetOutline().TextOffset(form->Session().Store().CurrentNode()),
            Outline::kNoText);
  // The title switch ran: the new title has no text.
  EXPECT_TRUE(EditorText().isEmpty());
  EXPECT_EQ(form->TitleCaption(), kNew);
  EXPECT_EQ(RecordCount(), Count(4));
  ASSERT_NE(LabelEditor(), nullptr);
  EXPECT_EQ(LabelEditor()->text(), kNew);
  // The mark comes with the confirmed name: NamingANewTitle expects it to be set once the label
  // editor has been closed with Enter.
  EXPECT_FALSE(form->Session().Store().OutlineChanged())
      << "adding alone does not mark the outline";

  // The new title is selected, so the next one goes before it.
  form->Commands().Entry("title.add")->trigger();
  EXPECT_EQ(Shape(), QString::fromUtf8("A B 新建标题 新建标题 C"));
  // Both new titles bear the same name, so the name cannot tell them apart. Row 2 is the later
  // one; the earlier moved down to row 3.
  EXPECT_EQ(OutlineOf(*form)->CurrentTitle().row(), 2);
  EXPECT_EQ(RecordCount(), Count(5));
}

TEST_F(MainFormOutlineTest, NothingSelectedAtStart_TheFirstDownKeySelectsTheFirstTitle) {
  WriteLibrary({{0, "甲", "甲的文字"}, {0, "乙", "乙的文字"}, {0, "丙", ""}});
  Open();
  ASSERT_EQ(QApplication::focusWidget(), OutlineOf(*form));
  EXPECT_FALSE(OutlineOf(*form)->CurrentTitle().isValid()) << "the program selects no title itself";
  EXPECT_TRUE(EditorText().isEmpty());
  // With no current title, Down goes to the first row instead of stepping past it; the second Down
  // then moves on by one.
  QTest::keyClick(OutlineOf(*form), Qt::Key_Down);
  EXPECT_EQ(Selected(), QString::fromUtf8("甲"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲的文字"));
  QTest::keyClick(OutlineOf(*form), Qt::Key_Down);
  EXPECT_EQ(Selected(), QString::fromUtf8("乙"));
}

TEST_F(MainFormOutlineTest, AddTitle_WithoutSelectionPutsItFirstAtTheTop) {
  WriteLibrary({{0, "A", ""}, {1, "A1", ""}, {0, "B", ""}});
  Open();
  ASSERT_FALSE(OutlineOf(*form)->CurrentTitle().isValid());
  form->Commands().Entry("title.add")->trigger();
  // Without a selected title there is nothing to insert before, so the new one takes row 0 of the
  // top level and the other titles move down.
  EXPECT_EQ(Shape(), QString::fromUtf8("新建标题 A[A1] B"));
  EXPECT_EQ(Selected(), kNew);
  EXPECT_FALSE(EditorOf(*form)->isReadOnly()) << "the new title is current and takes text";
}

TEST_F(MainFormOutlineTest, AddTitle_StoresThePreviousTitlesPendingText) {
  WriteLibrary({{0, "A", "旧"}});
  Open();
  Select("A");
  // Selecting a title leaves the caret at the start of its text, so the typed character lands in
  // front and the record becomes "新旧".
  Type(QString::fromUtf8("新"));
  form->Commands().Entry("title.add")->trigger();
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_EQ(RecordAt(form->Session().Store().GetOutline().TextOffset(Model().NodeOf(Find("A")))),
            QString::fromUtf8("新旧"));
}

TEST_F(MainFormOutlineTest, AddTitle_WhenThePendingTextCannotBeStoredStaysOnThatTitle) {
  WriteLibrary({{0, "A", "旧"}});
  Open();
  Select("A");
  Type(QString::fromUtf8("新"));
  // Armed right before the command, so that the write that fails is the one the title switch
  // makes. Armed any earlier, another write could use up the fault.
  faults.FailNext(FaultEnv::Op::kWrite, ENOSPC);  // the record of A's text
  form->Commands().Entry("title.add")->trigger();
  Settle();
  EXPECT_EQ(messages->errors.size(), 1u);
  // The title is inserted although the switch to it fails. Selection, editor text and modified
  // flag remain with A, so the unsaved typing is not lost.
  EXPECT_EQ(Shape(), QString::fromUtf8("新建标题 A"));
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("新旧"));
  EXPECT_TRUE(form->Session().EditorModified());
  EXPECT_EQ(LabelEditor(), nullptr) << "the new title is not the one being written";
}

TEST_F(MainFormOutlineTest, AddChildTitle_AppendsLastChildAndExpandsTheWholeSubtree) {
  WriteLibrary({{0, "A", "一"}, {1, "A1", ""}, {2, "A11", ""}, {0, "B", ""}});
  Open();
  Select("A");
  form->Commands().Entry("title.add_child")->trigger();
  // The new child goes behind A1 and its subtree, as A's last child, not directly below the
  // selected title.
  EXPECT_EQ(Shape(), QString::fromUtf8("A[A1[A11] 新建子标题] B"));
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("A")));
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("A1"))) << "every title below is expanded too";
  EXPECT_EQ(Selected(), kNewChild);
  EXPECT_EQ(form->TitleCaption(), kNewChild);
  EXPECT_TRUE(EditorText().isEmpty());
  EXPECT_EQ(RecordCount(), Count(5));
  ASSERT_NE(LabelEditor(), nullptr);
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
}

TEST_F(MainFormOutlineTest, AddChildTitle_WithoutSelectionAppendsTheLastTopLevelTitle) {
  Open();  // a new, empty library
  form->Commands().Entry("title.add_child")->trigger();
  EXPECT_EQ(Shape(), kNewChild);
  EXPECT_EQ(RecordCount(), Count(1));
  // The first new title became current, and a second title.add_child would go below it. Clearing
  // the selection makes the command append at the top level again.
  OutlineOf(*form)->SelectTitle({});
  form->Commands().Entry("title.add_child")->trigger();
  EXPECT_EQ(Shape(), kNewChild + QLatin1Char(' ') + kNewChild);
  EXPECT_EQ(OutlineOf(*form)->CurrentTitle().row(), 1);
}

TEST_F(MainFormOutlineTest, NamingANewTitle_ShowsTheNameInTheOutlineButNotInTheTitleBar) {
  WriteLibrary({{0, "A", "一"}});
  Open();
  Select("A");
  form->Commands().Entry("title.add")->trigger();
  // Confirming the name sets the outline mark and updates the view, but it is no title switch, so
  // the caption keeps the name the title had when it became current.
  ConfirmLabel(QString::fromUtf8("第一章"));
  EXPECT_EQ(Shape(), QString::fromUtf8("第一章 A"));
  EXPECT_EQ(form->TitleCaption(), kNew) << "the title bar keeps the text of the title switch";
  EXPECT_TRUE(form->Session().Store().OutlineChanged());

  // Saved, the name is in the outline file; the title still has no record.
  form->Commands().Entry("library.save")->trigger();
  Reopen();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_EQ(Shape(), QString::fromUtf8("第一章 A"));
  // The named title is first in the outline, so its entry is the first too; -1 stands for a title
  // without stored text.
  EXPECT_EQ(IndexEntries().at(0), -1);
}

TEST_F(MainFormOutlineTest, ClosingWhileNamingATitle_KeepsTheNameTyped) {
  WriteLibrary({{0, "A", "一"}, {0, "B", "二"}});
  Open();
  Select("B");
  form->Commands().Entry("title.edit")->trigger();
  ASSERT_NE(LabelEditor(), nullptr);
  LabelEditor()->setText(QString::fromUtf8("第二章"));
  // The label is still open and library.save is not run, so closing the window has to take over
  // the typed name and write it.
  Reopen();
  EXPECT_EQ(Shape(), QString::fromUtf8("A 第二章"));
}

TEST_F(MainFormOutlineTest, CancelledLabelEdit_ChangesNothing) {
  WriteLibrary({{0, "A", ""}});
  Open();
  Select("A");
  form->Commands().Entry("title.edit")->trigger();
  ASSERT_NE(LabelEditor(), nullptr);
  // Emptied on purpose: A has no children and the editor is empty, so a confirmed empty label
  // would remove it. Escape must discard the edit before that rule applies.
  LabelEditor()->setText(QString());
  QTest::keyClick(LabelEditor(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Shape(), QStringLiteral("A"));
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
}

TEST_F(MainFormOutlineTest, ConfirmedEmptyLabel_RemovesOnlyAChildlessTitleWithAnEmptyEditor) {
  struct Case {
    const char* name;
    const char* typed;  // typed into the editor before the label is emptied
    const char* edited;
    const char* shape;  // afterwards
    int count;
  };
  // Four titles each time. B is childless and the editor empty, so it goes and three remain. With
  // text in the editor B stays under an empty name, seen as two spaces before C. A has a child and
  // also stays, shown as the bare "[A1]".
  const Case cases[] = {
      {"childless, empty editor", "", "B", "A[A1] C", 3},
      {"editor holds text", "字", "B", "A[A1]  C", 4},
      {"has children", "", "A", "[A1] B C", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary({{0, "A", ""}, {1, "A1", ""}, {0, "B", ""}, {0, "C", ""}});
    Open();
    Select(c.edited);
    if (*c.typed != '\0') Type(QString::fromUtf8(c.typed));
    // Typing and label editing use different widgets, so the outline gets the focus back before
    // the label is opened.
    OutlineOf(*form)->setFocus();
    form->Commands().Entry("title.edit")->trigger();
    ConfirmLabel(QString());
    EXPECT_EQ(Shape(), QString::fromUtf8(c.shape));
    EXPECT_EQ(RecordCount(), Count(c.count));
    EXPECT_TRUE(form->Session().Store().OutlineChanged());
    EXPECT_EQ(LabelEditor(), nullptr);
    // The next round writes a new library, so this form has to be gone first; going on with an
    // open one would mix two cases.
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormOutlineTest, EmptiedNewTitle_IsRemovedAndTheNextTitleBecomesCurrent) {
  WriteLibrary({{0, "A", "一"}, {0, "B", "二"}});
  Open();
  Select("B");
  form->Commands().Entry("title.add")->trigger();
  // The new title sits in row 1 before B. Once it is removed, B moves back into that row and
  // becomes current, with its text loaded.
  ConfirmLabel(QString());
  EXPECT_EQ(Shape(), QStringLiteral("A B"));
  EXPECT_EQ(Selected(), QStringLiteral("B"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("二"));
  EXPECT_EQ(RecordCount(), Count(2));
}

TEST_F(MainFormOutlineTest, DeleteTitle_WithoutChildrenAsksNothing) {
  WriteLibrary({{0, "A", "一"}, {0, "B", "二"}, {0, "C", "三"}});
  OpenLogged();
  Select("B");
  // Starts disabled, so the enabled entries found further down are the work of the delete.
  ASSERT_FALSE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  form->Commands().Entry("title.delete")->trigger();
  EXPECT_TRUE(messages->questions.empty());
  EXPECT_EQ(Shape(), QStringLiteral("A C"));
  EXPECT_EQ(RecordCount(), Count(2));
  EXPECT_TRUE(form->Session().Store().OutlineChanged());
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("library.save")->isEnabled());
  // The title in the deleted one's row is current and shows its own text.
  EXPECT_EQ(Selected(), QStringLiteral("C"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("三"));
}

TEST_F(MainFormOutlineTest, DeleteTitle_WithChildrenAsksAndCancelKeepsEverything) {
  WriteLibrary({{0, "A", "一"}, {1, "A1", "二"}, {2, "A11", ""}, {0, "B", ""}});
  OpenLogged();
  Select("A");
  ASSERT_FALSE(form->Commands().Entry("library.save")->isEnabled());
  // Set before the trigger, because the question is asked and answered while the command runs.
  messages->answer = MessageBoxes::Answer::kCancel;
  form->Commands().Entry("title.delete")->trigger();
  // Fatal, since the lines below index element 0 of this list and of the logs kept beside it.
  ASSERT_EQ(messages->questions.size(), 1u);
  // How much goes: the title itself with every title below it.
  EXPECT_EQ(messages->questions[0],
            QString::fromUtf8("是否删除该标题下的所有标题？\n将删除 3 个标题及其正文"));
  EXPECT_EQ(questionLog->captions[0], QStringLiteral("Veltrane"));
  EXPECT_EQ(questionLog->icons[0], MessageBoxes::Icon::kWarning);
  EXPECT_EQ(questionLog->buttonSets[0], MessageBoxes::Buttons::kOkCancel);
  EXPECT_EQ(Shape(), QStringLiteral("A[A1[A11]] B"));
  // Cancelling leaves the outline unmarked, yet the save entries, disabled before, are enabled:
  // the command enables saving apart from whether anything was deleted.
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("library.save")->isEnabled());

  messages->answer = MessageBoxes::Answer::kOk;
  // A is still selected after the cancelled attempt, so the same command can run again. It takes
  // A, A1 and A11, leaving one title of four.
  form->Commands().Entry("title.delete")->trigger();
  EXPECT_EQ(Shape(), QStringLiteral("B"));
  EXPECT_EQ(RecordCount(), Count(1));
  EXPECT_TRUE(form->Session().Store().OutlineChanged());
  EXPECT_EQ(Selected(), QStringLiteral("B"));
}

TEST_F(MainFormOutlineTest, DeletingTheModifiedCurrentTitle_KeepsItsTypingForUndo) {
  WriteLibrary({{0, "A", "一"}, {0, "B", "二"}, {0, "C", "三"}});
  Open();
  // The expectations below hold for a session with automatic saving switched on.
  ASSERT_TRUE(form->Settings().AutoSave());
  Select("B");
  // Puts the caret behind the stored text, so the typing gives "二未存" and not "未存二".
  EditorOf(*form)->moveCursor(QTextCursor::End);
  Type(QString::fromUtf8("未存"));
  form->Commands().Entry("title.delete")->trigger();
  EXPECT_EQ(Selected(), QStringLiteral("C"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("三"));
  EXPECT_FALSE(form->Session().EditorModified());
  // The delete is undone: B comes back with what was typed into it, not its older text.
  OutlineOf(*form)->setFocus();
  // Sent to the outline and not to the editor: a text editor handles Ctrl+Z itself and would undo
  // typing instead of the delete.
  QTest::keyClick(OutlineOf(*form), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shape(), QStringLiteral("A B C"));
  Select("B");
  EXPECT_EQ(EditorText(), QString::fromUtf8("二未存"));

  // Deleted for good, the other titles keep their texts after a restart.
  form->Commands().Entry("title.delete")->trigger();
  // B was selected again above, so the second delete hits it, and saving then makes that delete
  // permanent.
  form->Commands().Entry("library.save")->trigger();
  Reopen();
  EXPECT_EQ(Shape(), QStringLiteral("A C"));
  for (const char* name : {"A", "C"}) {
    Select(name);
    EXPECT_EQ(EditorText(), QString::fromUtf8(name[0] == 'A' ? "一" : "三")) << name;
  }
}

TEST_F(MainFormOutlineTest, DeletingTheLastTitle_LeavesNoCurrentTitle) {
  WriteLibrary({{0, "A", "一"}});
  Open();
  Select("A");
  Type(QString::fromUtf8("未存"));
  form->Commands().Entry("title.delete")->trigger();
  EXPECT_EQ(Shape(), QString());
  EXPECT_EQ(form->Session().Store().CurrentNode(), nullptr);
  EXPECT_TRUE(EditorText().isEmpty());
  // With no current title there is nowhere to store typing, so the editor refuses it, unlike after
  // adding a title to an outline with no selection.
  EXPECT_TRUE(EditorOf(*form)->isReadOnly());
  EXPECT_EQ(RecordCount(), Count(0));
}

TEST_F(MainFormOutlineTest, WithoutSelection_OnlyDeleteActsAndOnlyBySavingEnabled) {
  WriteLibrary({{0, "A", ""}, {1, "A1", ""}, {0, "B", ""}});
  OpenLogged();
  OutlineOf(*form)->SelectTitle({});
  ASSERT_FALSE(OutlineOf(*form)->CurrentTitle().isValid());
  for (QAction* entry : {form->Commands().Entry("title.edit"), form->Commands().Entry("title.expand"),
                         form->Commands().Entry("title.collapse"), form->Commands().Entry("title.delete")}) {
    entry->trigger();
  }
  Settle();
  EXPECT_EQ(LabelEditor(), nullptr);
  EXPECT_FALSE(OutlineOf(*form)->isExpanded(Find("A")));
  EXPECT_EQ(Shape(), QStringLiteral("A[A1] B"));
  EXPECT_TRUE(messages->questions.empty());
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  // The one trace the four commands leave: title.delete enables saving before it finds that no
  // title is selected.
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_FALSE(OutlineOf(*form)->CurrentTitle().isValid());
}

TEST_F(MainFormOutlineTest, LibraryNotOpen_TitleCommandsDoNothing) {
  WriteOutlineBytes("A\r\n\t\tB\r\n");  // a level that skips one: the library stays closed
  OpenLogged();
  ASSERT_FALSE(form->Session().LibraryOpen());
  // Opening the damaged outline has reported its own error. Cleared here, the list shows at the
  // end whether a command added one.
  messages->errors.clear();
  for (QAction* entry :
       {form->Commands().Entry("title.add"), form->Commands().Entry("title.add_child"), form->Commands().Entry("title.edit"),
        form->Commands().Entry("title.delete"), form->Commands().Entry("title.expand"), form->Commands().Entry("title.expand_all"),
        form->Commands().Entry("title.collapse"), form->Commands().Entry("title.collapse_all")}) {
    entry->trigger();
  }
  // Called directly, because ending a drag must also do nothing on a closed library and no drag is
  // started in this test.
  form->OutlinePart().TreeViewEndDrag(false);
  Settle();
  EXPECT_EQ(Model().TitleCount(), 1) << "the title before the bad line, shown read-only";
  EXPECT_FALSE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(messages->questions.empty());
}

TEST_F(MainFormOutlineTest, DraggingAOntoTheFirstChildOfB_MakesAItsFirstChildWithoutSwitching) {
  WriteLibrary({{0, "A", "甲文"}, {1, "A1", "甲一"}, {0, "B", "乙文"}, {1, "B1", "乙一"},
                {1, "B2", ""}, {0, "C", "丙文"}});
  Open();
  OutlineOf(*form)->expandAll();
  // Starts away from A, so that the press at the beginning of the drag causes a visible title
  // switch.
  Select("C");
  // A dropped title takes the place of the target, with the target's parent: dropped on B1, A
  // lands before it as a child of B and brings A1 along.
  Drag("A", "B1");
  EXPECT_EQ(Shape(), QStringLiteral("B[A[A1] B1 B2] C"));
  // The press selected A (a title switch); the move itself switched nothing.
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  EXPECT_EQ(form->Session().Store().CurrentNode(), Model().NodeOf(Find("A")));
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲文"));
  EXPECT_EQ(form->TitleCaption(), QStringLiteral("A"));
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("B")));
  EXPECT_TRUE(form->Session().Store().OutlineChanged());
  EXPECT_EQ(RecordCount(), Count(6));
}

TEST_F(MainFormOutlineTest, DraggingOntoOwnDescendant_MovesNothingButMarksTheOutline) {
  WriteLibrary({{0, "A", "甲文"}, {1, "A1", ""}, {2, "A11", ""}, {0, "B", ""}});
  Open();
  OutlineOf(*form)->expandAll();
  // A11 lies two levels below A, so the move would put A inside itself. The order stays as it was,
  // but the outline counts as changed all the same.
  Drag("A", "A11");
  EXPECT_EQ(Shape(), QStringLiteral("A[A1[A11]] B"));
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  EXPECT_TRUE(form->Session().Store().OutlineChanged());
}

TEST_F(MainFormOutlineTest, MovedAddedAndDeletedTitles_KeepTheirTextsAcrossARestart) {
  WriteLibrary({{0, "A", "甲的文字"}, {1, "A1", "甲一的文字"}, {0, "B", "乙的文字"},
                {1, "B1", "乙一的文字"}, {0, "C", "丙的文字"}, {0, "D", "丁的文字"}});
  Open();
  OutlineOf(*form)->expandAll();
  Drag("C", "A1");   // C under A, before A1
  Drag("B1", "A");   // B1 to the top, before A
  Select("D");
  form->Commands().Entry("title.add")->trigger();
  ConfirmLabel(QString::fromUtf8("新"));
  // The confirmed title is still current, so this text becomes its first record.
  Type(QString::fromUtf8("新的文字"));
  Select("B");
  // B1 was dragged out earlier, so B has no children and goes without a question. The order before
  // this was B1 A[C A1] B 新 D.
  form->Commands().Entry("title.delete")->trigger();
  const QString shape = QString::fromUtf8("B1 A[C A1] 新 D");
  ASSERT_EQ(Shape(), shape);
  form->Commands().Entry("library.save")->trigger();

  // A new window on the same library.
  ASSERT_TRUE(Close());
  Open();
  EXPECT_EQ(Shape(), shape);
  const struct {
    const char* title;
    const char* text;
  } expected[] = {{"B1", "乙一的文字"}, {"A", "甲的文字"}, {"C", "丙的文字"},
                  {"A1", "甲一的文字"}, {"新", "新的文字"}, {"D", "丁的文字"}};
  // Each text is checked under its title's name, so a record that followed the old row instead of
  // the moved title would show up here.
  for (const auto& e : expected) {
    Select(e.title);
    EXPECT_EQ(EditorText(), QString::fromUtf8(e.text)) << e.title;
  }
}

TEST_F(MainFormOutlineTest, ExpandAndCollapse_CurrentAndAll) {
  WriteLibrary({{0, "A", ""}, {1, "A1", ""}, {2, "A11", ""}, {0, "B", ""}, {1, "B1", ""}});
  Open();
  TitleView& view = *OutlineOf(*form);
  Select("A");
  // Opens A and the titles below it, while B, outside that subtree, keeps its state.
  form->Commands().Entry("title.expand")->trigger();
  EXPECT_TRUE(view.isExpanded(Find("A")));
  EXPECT_TRUE(view.isExpanded(Find("A1")));
  EXPECT_FALSE(view.isExpanded(Find("B")));
  form->Commands().Entry("title.collapse")->trigger();
  EXPECT_FALSE(view.isExpanded(Find("A")));
  // QTreeView's own collapse keeps the state of the children, so this checks that the command
  // closes each level itself.
  EXPECT_FALSE(view.isExpanded(Find("A1"))) << "titles below are collapsed too";

  form->Commands().Entry("title.expand_all", CommandPlace::kToolBar)->trigger();
  // A11 and B1 are left out because they have no children to expand.
  for (const char* name : {"A", "A1", "B"}) EXPECT_TRUE(view.isExpanded(Find(name))) << name;
  form->Commands().Entry("title.collapse_all", CommandPlace::kToolBar)->trigger();
  for (const char* name : {"A", "A1", "B"}) EXPECT_FALSE(view.isExpanded(Find(name))) << name;
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  EXPECT_FALSE(form->Session().Store().OutlineChanged())
      << "expanding and collapsing change no title";
  EXPECT_EQ(RecordCount(), Count(5));
}

TEST_F(MainFormOutlineTest, CollapsingAboveTheCurrentTitle_SelectsTheCollapsedTitleAndStoresText) {
  WriteLibrary({{0, "A", "甲"}, {1, "A1", "旧"}, {0, "B", ""}});
  Open();
  form->Commands().Entry("title.expand_all")->trigger();
  Select("A1");
  Type(QString::fromUtf8("新"));
  // A1 disappears below A, so A takes over the selection. That is a title switch like any other
  // and stores the pending "新旧" for A1 first.
  form->Commands().Entry("title.collapse_all")->trigger();
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲"));
  EXPECT_EQ(RecordAt(form->Session().Store().GetOutline().TextOffset(Model().NodeOf(Find("A1")))),
            QString::fromUtf8("新旧"));
}

TEST_F(MainFormOutlineTest, FunctionKeys_RunTheTitleCommands) {
  WriteLibrary({{0, "A", ""}, {1, "A1", ""}, {0, "B", ""}});
  OpenLogged();
  // The steps share one library and build on each other, so each shape starts from the one above
  // it and their order matters.
  const struct {
    const char* selected;
    Qt::Key key;
    const char* shape;
    const char* label;  // text of the label editor that opened, nullptr for none
  } steps[] = {
      {"B", Qt::Key_F4, "A[A1] 新建标题 B", "新建标题"},
      {"A", Qt::Key_F5, "A[A1 新建子标题] 新建标题 B", "新建子标题"},
      {"B", Qt::Key_F6, "A[A1 新建子标题] 新建标题 B", "B"},
      {"B", Qt::Key_F7, "A[A1 新建子标题] 新建标题", nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
    Select(step.selected);
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), step.key);
    EXPECT_EQ(Shape(), QString::fromUtf8(step.shape));
    QLineEdit* editor = LabelEditor();
    // Compares presence first: an editor that opens on F7, or fails to open on the other keys, is
    // reported before the text is looked at.
    EXPECT_EQ(editor != nullptr, step.label != nullptr);
    if (editor == nullptr) continue;
    EXPECT_EQ(editor->text(), QString::fromUtf8(step.label));
    // Escape closes the label but does not take back the new title, which keeps its default name
    // in the next shapes.
    QTest::keyClick(editor, Qt::Key_Escape);
    Settle();
  }
  // Three titles at first, two added by F4 and F5, one deleted by F7.
  EXPECT_EQ(RecordCount(), Count(4));
}

TEST_F(MainFormOutlineTest, OutlinePopup_OpensWithoutSelectingAndItsEntriesActOnTheSelection) {
  WriteLibrary({{0, "A", ""}, {0, "B", ""}, {0, "C", ""}});
  OpenLogged();
  Select("A");
  const QPoint onC = Center("C");
  QTest::mousePress(Viewport(), Qt::RightButton, {}, onC);
  // QTest's mouse calls on a widget send no context menu event, so one is sent by hand between
  // press and release. It needs the global position as well as the one in the viewport.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, onC, Viewport()->mapToGlobal(onC));
  QApplication::sendEvent(Viewport(), &menu);
  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, onC);
  EXPECT_TRUE(form->Commands().Menu("popup.title")->isVisible());
  // Item views normally select on a right press too; here A must stay selected although the
  // pointer is over C.
  EXPECT_EQ(Selected(), QStringLiteral("A"));
  form->Commands().Menu("popup.title")->hide();

  // Traced from A selected: add puts a title before A, add_child puts one below that and makes it
  // current, edit opens its label, and delete removes it again. Three titles become 4, 5, 5 and 4.
  const struct {
    QAction* entry;
    const char* shape;
    bool editing;
  } steps[] = {
      {form->Commands().Entry("title.add", CommandPlace::kPopup), "新建标题 A B C", true},
      {form->Commands().Entry("title.add_child", CommandPlace::kPopup), "新建标题[新建子标题] A B C", true},
      {form->Commands().Entry("title.edit", CommandPlace::kPopup), "新建标题[新建子标题] A B C", true},
      {form->Commands().Entry("title.delete", CommandPlace::kPopup), "新建标题 A B C", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry->text().toStdString());
    step.entry->trigger();
    EXPECT_EQ(Shape(), QString::fromUtf8(step.shape));
    EXPECT_EQ(LabelEditor() != nullptr, step.editing);
    // Closed before the next step, so an editor found then was opened by that step. Escape leaves
    // the titles as they are.
    if (LabelEditor() != nullptr) QTest::keyClick(LabelEditor(), Qt::Key_Escape);
    Settle();
  }
  EXPECT_EQ(RecordCount(), Count(4));
}

}  // namespace
}  // namespace veltrane::testing
