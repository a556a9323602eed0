// Undo and redo of the Edit menu (outline or editor, by the focus) and the keyboard moves of the
// selected title, driven through the main window's keys and entries.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

#include "app/command_table.h"
#include "app/file_commands/file_commands.h"
#include "app/file_commands/file_dialogs.h"
#include "app/library_session/library_session.h"
#include "app/outline_commands/outline_commands.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_outline_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class MainFormUndoTest : public MainFormOutlineFixture {
 protected:
  void KeyInOutline(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), key, modifiers);
    QCoreApplication::processEvents();
  }
  // Opens the Edit menu and chooses the entry, as the user would.
  void Choose(QAction* entry) {
    form->Commands().Refresh("menu.edit");
    entry->trigger();
    QCoreApplication::processEvents();
  }
  // The Undo and Redo entries as the Edit menu shows them when it opens.
  QString UndoEntry() {
    form->Commands().Refresh("menu.edit");
    return (form->Commands().Entry("edit.undo")->isEnabled() ? QString() : QStringLiteral("!")) +
           form->Commands().Entry("edit.undo")->text();
  }
  QString RedoEntry() {
    form->Commands().Refresh("menu.edit");
    return (form->Commands().Entry("edit.redo")->isEnabled() ? QString() : QStringLiteral("!")) +
           form->Commands().Entry("edit.redo")->text();
  }
};

TEST_F(MainFormUndoTest, KeyboardMoves_MoveTheSelectedTitleOrAtTheEndsDoNothing) {
  const struct {
    const char* selected;
    Qt::Key key;
    const char* shape;  // nullptr: nothing moves
  } cases[] = {
      {"B", Qt::Key_Up, "B A[A1 A2] C"},
      {"B", Qt::Key_Down, "A[A1 A2] C B"},
      {"A2", Qt::Key_Up, "A[A2 A1] B C"},
      {"A1", Qt::Key_Left, "A[A2] A1 B C"},
      {"B", Qt::Key_Right, "A[A1 A2 B] C"},
      {"A2", Qt::Key_Right, "A[A1[A2]] B C"},
      // The ends of a sibling list.
      {"A", Qt::Key_Up, nullptr},
      {"A1", Qt::Key_Up, nullptr},
      {"C", Qt::Key_Down, nullptr},
      {"A2", Qt::Key_Down, nullptr},
      {"B", Qt::Key_Left, nullptr},
      {"A1", Qt::Key_Right, nullptr},
      {"A", Qt::Key_Right, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selected) + " " + QKeySequence(c.key).toString().toStdString());
    WriteLibrary({{0, "A", "甲"}, {1, "A1", "一"}, {1, "A2", "二"}, {0, "B", "乙"}, {0, "C", ""}});
    Open();
    Select(c.selected);
    Outline::Node* current = form->Session().Store().CurrentNode();
    KeyInOutline(c.key);
    EXPECT_EQ(Shape(), U(c.shape ? c.shape : "A[A1 A2] B C"));
    EXPECT_EQ(form->Session().Store().OutlineChanged(), c.shape != nullptr);
    EXPECT_EQ(form->OutlinePart().History().Count(), c.shape ? 1 : 0);
    EXPECT_EQ(Selected(), U(c.selected));
    EXPECT_EQ(form->Session().Store().CurrentNode(), current) << "a move is no title switch";
    EXPECT_TRUE(OutlineOf(*form)->isVisible() &&
                OutlineOf(*form)->visualRect(OutlineOf(*form)->CurrentTitle()).isValid())
        << "the moved title stays in sight";
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormUndoTest, MovesFromTheMenus_AndUndoRedoKeysInTheOutline) {
  WriteLibrary({{0, "A", ""}, {0, "B", ""}, {0, "C", ""}});
  Open();
  Select("C");
  form->Commands().Entry("title.move_up")->trigger();
  form->Commands().Entry("title.indent", CommandPlace::kPopup)->trigger();
  EXPECT_EQ(Shape(), U("A[C] B"));
  EXPECT_EQ(UndoEntry(), U("撤消移动(&U)\tCtrl+Z"));
  EXPECT_EQ(RedoEntry(), U("!重做(&R)\tCtrl+Y"));
  KeyInOutline(Qt::Key_Z);
  EXPECT_EQ(Shape(), U("A C B"));
  EXPECT_EQ(Selected(), U("C"));
  KeyInOutline(Qt::Key_Z);
  EXPECT_EQ(Shape(), U("A B C"));
  EXPECT_EQ(UndoEntry(), U("!撤消(&U)\tCtrl+Z"));
  KeyInOutline(Qt::Key_Y);
  EXPECT_EQ(Shape(), U("A C B"));
  KeyInOutline(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Shape(), U("A[C] B"));
  EXPECT_EQ(RedoEntry(), U("!重做(&R)\tCtrl+Y"));

  // The next close stores the outline as the last undo or redo left it.
  KeyInOutline(Qt::Key_Z);
  Reopen();
  EXPECT_EQ(Shape(), U("A C B"));
  EXPECT_EQ(UndoEntry(), U("!撤消(&U)\tCtrl+Z")) << "the history ends with the program";
}

TEST_F(MainFormUndoTest, DeletedBookUndone_ComesBackSelectedWithItsTextsAndIsSaved) {
  WriteLibrary({{0, "A", "甲"}, {0, "书", "序"}, {1, "第一章", "一"}, {1, "第二章", "二"},
                {2, "第一节", "节"}, {1, "第三章", ""}, {2, "第二节", ""}, {0, "C", "丙"}});
  Open();
  messages->answer = MessageBoxes::Answer::kOk;
  OutlineOf(*form)->expand(Find("书"));
  OutlineOf(*form)->expand(Find("第二章"));
  Select("书");
  form->Commands().Entry("title.delete")->trigger();
  ASSERT_EQ(Shape(), U("A C"));
  EXPECT_EQ(UndoEntry(), U("撤消删除标题(&U)\tCtrl+Z"));
  AgeLibraryFiles();
  form->Session().CompressMenuItemClick();  // the deleted texts stay for the undo
  ASSERT_FALSE(LibraryFilesUntouched()) << "no compaction ran";
  OutlineOf(*form)->setFocus();
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(Shape(), U("A 书[第一章 第二章[第一节] 第三章[第二节]] C"));
  EXPECT_EQ(Selected(), U("书"));
  EXPECT_EQ(EditorText(), U("序"));
  EXPECT_EQ(form->StatusPanelText(3), U("总记录数：8"));
  // Shown as it was: the expanded titles expanded again, the others not.
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("书")));
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("第二章")));
  EXPECT_FALSE(OutlineOf(*form)->isExpanded(Find("第三章")));
  Choose(form->Commands().Entry("edit.redo"));
  ASSERT_EQ(Shape(), U("A C"));
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("第二章"))) << "kept through a redo and undo";
  EXPECT_FALSE(OutlineOf(*form)->isExpanded(Find("第三章")));
  EXPECT_EQ(RedoEntry(), U("重做删除标题(&R)\tCtrl+Y"));
  Reopen();
  EXPECT_EQ(Shape(), U("A 书[第一章 第二章[第一节] 第三章[第二节]] C"));
  Select("第二章");
  EXPECT_EQ(EditorText(), U("二"));
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormUndoTest, EditorUndoAndOutlineUndo_AreIndependent) {
  WriteLibrary({{0, "A", "甲"}, {0, "B", "乙"}, {0, "C", "丙"}});
  Open();
  Select("B");
  form->Commands().Entry("title.delete")->trigger();
  ASSERT_EQ(Selected(), U("C"));
  Type(U("添"));
  ASSERT_EQ(EditorText(), U("添丙"));

  // The editor has the focus: the entries and the keys act on the typing only.
  EXPECT_EQ(UndoEntry(), U("撤消(&U)\tCtrl+Z"));
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(EditorText(), U("丙"));
  EXPECT_EQ(Shape(), U("A C"));
  QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(EditorText(), U("添丙"));
  QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), U("丙"));
  QTest::keyClick(EditorOf(*form), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), U("添丙"));
  EXPECT_EQ(Shape(), U("A C"));
  EXPECT_EQ(form->OutlinePart().History().Done(), 1);

  // The outline has the focus: the delete is taken back; the typing is stored, not lost.
  OutlineOf(*form)->setFocus();
  EXPECT_EQ(UndoEntry(), U("撤消删除标题(&U)\tCtrl+Z"));
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(Shape(), U("A B C"));
  EXPECT_EQ(Selected(), U("B"));
  EXPECT_EQ(EditorText(), U("乙"));
  Select("C");
  EXPECT_EQ(EditorText(), U("添丙"));
  // And editing text leaves the outline's history alone.
  Type(U("又"));
  EditorOf(*form)->undo();
  EXPECT_EQ(form->OutlinePart().History().Done(), 0);
  EXPECT_EQ(form->OutlinePart().History().Count(), 1);
}

TEST_F(MainFormUndoTest, RenameAndAdd_UndoneFromTheOutline) {
  WriteLibrary({{0, "A", ""}, {0, "B", ""}});
  Open();
  Select("B");
  form->Commands().Entry("title.add_child")->trigger();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps the default name
  EXPECT_EQ(Shape(), U("A B[新建子标题]"));
  EXPECT_EQ(UndoEntry(), U("撤消新增子标题(&U)\tCtrl+Z"));
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(Shape(), U("A B"));
  Select("A");
  OutlineOf(*form)->EditTitle(Find("A"));
  QWidget* label = QApplication::focusWidget();
  ASSERT_NE(label, OutlineOf(*form));
  QTest::keyClicks(label, QStringLiteral("X"));
  QTest::keyClick(label, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shape(), U("X B"));
  EXPECT_EQ(UndoEntry(), U("撤消编辑标题(&U)\tCtrl+Z"));
  KeyInOutline(Qt::Key_Z);
  EXPECT_EQ(Shape(), U("A B"));
  EXPECT_TRUE(form->Session().Store().OutlineChanged());
}

TEST_F(MainFormUndoTest, Drag_IsOneStepTakenBackWithCtrlZ) {
  WriteLibrary({{0, "A", ""}, {0, "B", ""}, {0, "C", ""}});
  Open();
  Select("C");
  QWidget* viewport = OutlineOf(*form)->viewport();
  const QPoint start = OutlineOf(*form)->visualRect(Find("C")).center();
  const QPoint end = OutlineOf(*form)->visualRect(Find("A")).center();
  QTest::mousePress(viewport, Qt::LeftButton, {}, start);
  QTest::mouseMove(viewport, start + QPoint(0, -(QApplication::startDragDistance() + 1)));
  QTest::mouseMove(viewport, end);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
  QCoreApplication::processEvents();
  ASSERT_EQ(Shape(), U("C A B"));
  EXPECT_EQ(UndoEntry(), U("撤消移动(&U)\tCtrl+Z"));
  KeyInOutline(Qt::Key_Z);
  EXPECT_EQ(Shape(), U("A B C"));
  EXPECT_EQ(Selected(), U("C"));

  // While a title is being dragged, undo and the move keys change nothing under it.
  KeyInOutline(Qt::Key_Y);
  ASSERT_EQ(Shape(), U("C A B"));
  const QPoint from = OutlineOf(*form)->visualRect(Find("B")).center();
  Select("B");
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  QTest::mouseMove(viewport, from + QPoint(0, -(QApplication::startDragDistance() + 1)));
  ASSERT_TRUE(OutlineOf(*form)->IsDragging());
  QTest::keyClick(OutlineOf(*form), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(OutlineOf(*form), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Shape(), U("C A B"));
  const QPoint onC = OutlineOf(*form)->visualRect(Find("C")).center();
  QTest::mouseMove(viewport, onC);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, onC);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shape(), U("B C A"));
}

class OneFileDialog : public FileDialogs {
 public:
  QStringList GetOpenFileNames(const QString&) override { return open; }
  QString GetSaveFileName(const QString&) override { return {}; }
  QStringList open;
};

TEST_F(MainFormUndoTest, AppendedTitles_AreOneStep) {
  WriteLibrary({{0, "T", "t"}});
  Open();
  OneFileDialog dialogs;
  form->Files().SetFileDialogs(&dialogs);
  for (const char* name : {"x.txt", "y.txt"}) {
    QFile file(FDir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name);
    dialogs.open << file.fileName();
  }
  Select("T");
  form->Files().AppendMenuItemClick();
  ASSERT_EQ(Shape(), U("x y T"));
  OutlineOf(*form)->setFocus();
  EXPECT_EQ(UndoEntry(), U("撤消添加(&U)\tCtrl+Z"));
  Choose(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(Shape(), U("T"));
  Choose(form->Commands().Entry("edit.redo"));
  EXPECT_EQ(Shape(), U("x y T"));
  Select("y");
  EXPECT_EQ(EditorText(), U("y.txt")) << "the last file's text was stored before the undo";
  form->Files().SetFileDialogs(nullptr);
}

// Alt+E opens the menu from the keyboard, which gives the menu bar the focus while the menu is
// open: the entry must still act on the side that had the focus, as its caption says.
TEST_F(MainFormUndoTest, EditMenuOpenedFromTheKeyboard_UndoesTheSideThatHadTheFocus) {
  WriteLibrary({{0, "A", "甲"}, {0, "B", "乙"}});
  Open();
  Select("B");
  form->Commands().Entry("title.delete")->trigger();
  ASSERT_EQ(Shape(), U("A"));
  Select("A");
  EditorOf(*form)->setFocus();
  Type(U("添"));
  ASSERT_EQ(EditorText(), U("添甲"));
  // The entry runs while the open menu still holds the focus (as on X11, where the menu bar
  // gives it back only later).
  const auto chooseFromTheKeyboard = [&](QAction* entry) {
    QTest::keyClick(form.get(), Qt::Key_E, Qt::AltModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->Commands().Menu("menu.edit")->isVisible()) << "Alt+E did not open the Edit menu";
    ASSERT_FALSE(EditorOf(*form)->hasFocus());
    entry->trigger();
    form->Commands().Menu("menu.edit")->hide();
    QCoreApplication::processEvents();
  };
  chooseFromTheKeyboard(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(EditorText(), U("甲"));
  EXPECT_EQ(Shape(), U("A")) << "the outline's delete was taken back instead of the typing";
  chooseFromTheKeyboard(form->Commands().Entry("edit.redo"));
  EXPECT_EQ(EditorText(), U("添甲"));
  EXPECT_EQ(Shape(), U("A"));

  OutlineOf(*form)->setFocus();
  chooseFromTheKeyboard(form->Commands().Entry("edit.undo"));
  EXPECT_EQ(Shape(), U("A B"));
  Select("A");
  EXPECT_EQ(EditorText(), U("添甲"));
}

// A child title brought back by an undo is selected, so it must be in sight inside its parent,
// which was laid out as a title without children once its last child went.
TEST_F(MainFormUndoTest, UndoneDeleteOfALastChild_ShowsItInsideItsParent) {
  for (const bool withTexts : {true, false}) {
    SCOPED_TRACE(withTexts ? "with texts" : "without texts");
    WriteLibrary({{0, "P", withTexts ? "甲" : ""}, {0, "C", withTexts ? "一" : ""}});
    Open();
    Select("C");
    KeyInOutline(Qt::Key_Right);
    ASSERT_EQ(Shape(), U("P[C]"));
    ASSERT_TRUE(OutlineOf(*form)->isExpanded(Find("P")));
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), Qt::Key_F7);
    QTest::qWait(50);  // the view lays itself out again, as between two keys of a user
    ASSERT_EQ(Shape(), U("P"));
    KeyInOutline(Qt::Key_Z);
    ASSERT_EQ(Shape(), U("P[C]"));
    EXPECT_EQ(Selected(), U("C"));
    EXPECT_TRUE(OutlineOf(*form)->isExpanded(Find("P")));
    EXPECT_FALSE(OutlineOf(*form)->visualRect(Find("C")).isEmpty()) << "the selected title is hidden";
    // The same parent emptied again, then a title moved into it from the keyboard.
    QTest::keyClick(OutlineOf(*form), Qt::Key_F7);
    QTest::qWait(50);
    OutlineOf(*form)->setFocus();
    Select("P");
    KeyInOutline(Qt::Key_F4, Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // keeps the default name
    KeyInOutline(Qt::Key_Down, Qt::ControlModifier);
    KeyInOutline(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(Model().rowCount(Find("P")), 1);
    EXPECT_FALSE(OutlineOf(*form)->visualRect(Model().index(0, 0, Find("P"))).isEmpty())
        << "the title moved in is hidden";
    ASSERT_TRUE(Close());
  }
}

}  // namespace
}  // namespace veltrane::testing
