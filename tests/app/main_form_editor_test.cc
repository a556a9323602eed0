// The editor's commands in the window: caret read-out, clipboard commands, find and find next,
// font size, and scrolling by dragging with the right button.
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/font_points.h"
#include "dialogs/find_dialog.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

// Also records the caption and icon of each information box.
class InformationMessages : public RecordingMessages {
 public:
  // The base class records the same box first, so entry i of informations, captions and icons
  // belongs to one box.
  void Information(const QString& caption, const QString& text, Icon icon) override {
    RecordingMessages::Information(caption, text, icon);
    captions.push_back(caption);
    icons.push_back(icon);
  }
  std::vector<QString> captions;
  std::vector<Icon> icons;
};

class MainFormEditorTest : public MainFormTest {
 protected:
  // A shown window with title 0 current, holding text (UTF-8, CR LF between lines).
  void OpenOn(const std::string& text) {
    WriteLibrary({{0, "甲", text}});
    // The form is opened here with boxes as its message recorder, so these tests look at boxes for
    // what the user was told.
    form = OpenForm(&boxes);
    form->activateWindow();
    // Key clicks and shortcuts need the active window. A failure here returns from OpenOn alone,
    // not from the test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Select(0);
    EditorOf(*form)->setFocus();
  }
  void SetSelection(int anchor, int position) {
    // Positions count UTF-16 units, with one for a line break. The anchor may lie after the
    // position, which makes a backward selection with the caret at its start; equal values give a
    // bare caret.
    QTextCursor cursor = EditorOf(*form)->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    EditorOf(*form)->setTextCursor(cursor);
  }
  QString Status(int panel) const { return form->StatusPanelText(panel); }
  // Qt puts U+2029 in place of a line break inside a selection, so the tests compare selections
  // that stay within one line.
  QString Selected() const { return EditorOf(*form)->textCursor().selectedText(); }
  // The text area of a scrolling editor receives the mouse, so simulated clicks go to the viewport
  // and use its coordinates.
  QWidget* Viewport() const { return EditorOf(*form)->viewport(); }

  // Closes whatever a test left open. The form is tested for null because a failed set-up reaches
  // this point too.
  void TearDown() override {
    if (form && FindDialogOf(*form) != nullptr) FindDialogOf(*form)->hide();
    if (form) form->Commands().Menu("popup.editor")->hide();
    // Clearing the modified flag keeps the closing window from treating the test's edits as
    // unsaved text.
    if (form) EditorOf(*form)->document()->setModified(false);
    MainFormTest::TearDown();
  }

  InformationMessages boxes;
};

TEST_F(MainFormEditorTest, CaretStatus_CountsLinesOfTheTextAndCharacters) {
  // A line long enough to wrap, then a line with a character outside the BMP.
  const std::string longLine(400, 'w');
  // The literal is split before the last letter because a is a hexadecimal digit and would be read
  // as part of the escape \x80.
  OpenOn(longLine + "\r\n\xF0\xA0\x80\x80" "a");
  form->EditorPart().UpdateCaretStatus();
  EXPECT_EQ(Status(0), QString::fromUtf8("行：1"));
  EXPECT_EQ(Status(1), QString::fromUtf8("列：1"));

  SetSelection(350, 350);  // on a row that word wrap made of line 1
  // Moving the caret from code is followed by a harmless Shift key, which gives the window a key
  // event to refresh the read-out on without changing the text.
  QTest::keyClick(EditorOf(*form), Qt::Key_Shift);
  EXPECT_EQ(Status(0), QString::fromUtf8("行：1"));
  // Position 350 in a line of 400 characters is column 351, although word wrap shows it on a later
  // row.
  EXPECT_EQ(Status(1), QString::fromUtf8("列：351"));

  EditorOf(*form)->moveCursor(QTextCursor::End);
  QTest::keyClick(EditorOf(*form), Qt::Key_Shift);
  EXPECT_EQ(Status(0), QString::fromUtf8("行：2"));
  // Two characters precede the caret, so the column is 3. Counted in UTF-16 units it would be 4.
  EXPECT_EQ(Status(1), QString::fromUtf8("列：3")) << "the pair of surrogates is one character";
  EXPECT_EQ(Status(2), QString::fromUtf8("总长：407")) << "400 + CR LF + 4 + 1 stored bytes";
}

TEST_F(MainFormEditorTest, CaretStatus_OfASelectionAcrossLinesCanComeOutBelowOne) {
  OpenOn("a\xF0\xA0\x80\x80" "c\r\ndef");  // a, a character outside the BMP, c
  SetSelection(1, 6);  // from that character, caret after d on the second line
  QTest::keyClick(EditorOf(*form), Qt::Key_Shift);
  EXPECT_EQ(Status(0), QString::fromUtf8("行：1"));
  // The column is that of the selection's start, counted from the start of the caret's line. From
  // 5 back to 1 lie the line break, c and the pair, three characters, so -3 + 1 = -2.
  EXPECT_EQ(Status(1), QString::fromUtf8("列：-2")) << "three characters back, plus one";
  SetSelection(6, 1);  // the same selection made backwards: the caret is on line 1
  QTest::keyClick(EditorOf(*form), Qt::Key_Shift);
  // Now caret and selection start are both at 1, on the line that starts at 0: one character
  // before it, so column 2.
  EXPECT_EQ(Status(1), QString::fromUtf8("列：2"));
}

TEST_F(MainFormEditorTest, CaretStatus_FollowsALeftClickButNotARightClick) {
  OpenOn("abc\r\ndef\r\nghi");
  // Block numbers start at 0, so block 2 is the third line; its caret rectangle gives a point to
  // click on.
  const QRect line3 =
      EditorOf(*form)->cursorRect(QTextCursor(EditorOf(*form)->document()->findBlockByNumber(2)));
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, line3.center());
  // The popup is hidden so that it does not take the left click that follows.
  form->Commands().Menu("popup.editor")->hide();
  // Pending events are handled before the check, so a late update of the read-out would be
  // noticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(Status(0), QString::fromUtf8("行：1")) << "a right click reads nothing out";
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, line3.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(Status(0), QString::fromUtf8("行：3"));
}

TEST_F(MainFormEditorTest, ClipboardCommands_CutCopyPastePlainTextAndClearWithoutClipboard) {
  OpenOn("一二三");
  QClipboard* clipboard = QApplication::clipboard();
  SetSelection(0, 1);
  form->Commands().Entry("edit.copy")->trigger();
  EXPECT_EQ(clipboard->text(), QString::fromUtf8("一"));
  SetSelection(1, 2);
  // The commands are triggered from different places, here the toolbar and below the popup, so
  // that the entries of one command are covered as well as its effect.
  form->Commands().Entry("edit.cut", CommandPlace::kToolBar)->trigger();
  EXPECT_EQ(clipboard->text(), QString::fromUtf8("二"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("一三"));

  // The clipboard takes ownership of the mime data, so nothing here deletes it. It offers both
  // HTML and plain text, which leaves the editor a choice.
  auto* rich = new QMimeData;
  rich->setHtml(QStringLiteral("<b>粗</b>"));
  rich->setText(QString::fromUtf8("粗"));
  clipboard->setMimeData(rich);
  SetSelection(2, 2);
  form->Commands().Entry("edit.paste", CommandPlace::kPopup)->trigger();
  EXPECT_EQ(EditorText(), QString::fromUtf8("一三粗"));
  // Bold text would show up as a font weight in the document's HTML.
  EXPECT_FALSE(EditorOf(*form)->document()->toHtml().contains(QStringLiteral("font-weight:700")))
      << "pasted as plain text";

  SetSelection(0, 1);
  form->Commands().Entry("edit.delete")->trigger();
  EXPECT_EQ(EditorText(), QString::fromUtf8("三粗"));
  // The clipboard still holds what was pasted before; a cut would have replaced it with 一.
  EXPECT_EQ(clipboard->text(), QString::fromUtf8("粗")) << "Clear leaves the clipboard alone";

  form->Commands().Entry("edit.select_all", CommandPlace::kPopup)->trigger();
  EXPECT_EQ(Selected(), QString::fromUtf8("三粗"));
  EXPECT_TRUE(form->Session().EditorModified());
}

TEST_F(MainFormEditorTest, Find_SelectsTheNextMatchFromTheEndOfTheSelection) {
  // Offsets used below: 苹果 and a blank take 0 to 2, apple starts at 3, APPLE at 9, the second 苹果
  // at 15, and the line break is one unit at 17, so the last apple starts at 18.
  OpenOn("苹果 apple APPLE 苹果\r\napple");
  form->Commands().Entry("edit.find")->trigger();
  ASSERT_NE(FindDialogOf(*form), nullptr);
  EXPECT_TRUE(FindDialogOf(*form)->isVisible());
  FindDialogOf(*form)->FindEdit->setText(QStringLiteral("apple"));
  QTest::mouseClick(FindDialogOf(*form)->FindNextButton, Qt::LeftButton);
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(), 3);
  EXPECT_EQ(Selected(), QStringLiteral("apple"));
  // After a hit the focus is back in the editor, so the user can type or search on at once.
  EXPECT_EQ(form->focusWidget(), EditorOf(*form));

  form->EditorPart().FindNextMenuItemClick();  // without match case: "APPLE" is next
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(), 9);
  FindDialogOf(*form)->MatchCaseCheckBox->setChecked(true);
  // The find dialog may be the active window by now, and F3 has to arrive in the main window.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);  // then the one on the next line
  // The search starts behind APPLE, so this hit alone does not show the effect of match case; it
  // shows that the search crosses the line end.
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(), 18);
  EXPECT_EQ(Selected(), QStringLiteral("apple"));
  EXPECT_TRUE(boxes.informations.empty());
}

TEST_F(MainFormEditorTest, Find_WholeWordSkipsPartsOfWords) {
  OpenOn("hello_world hello");
  form->EditorPart().FindMenuItemClick();
  FindDialogOf(*form)->FindEdit->setText(QStringLiteral("hello"));
  FindDialogOf(*form)->WholeWordCheckBox->setChecked(true);
  form->EditorPart().FindDialogFind();
  // The underscore counts as part of a word, so the hello at 0 is passed over. hello_world and the
  // blank take 12 units, which puts the match at 12.
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(), 12);
}

TEST_F(MainFormEditorTest, FailedSearch_PutsTheCaretAtTheEndOfTheSelectionAndSaysSo) {
  OpenOn("目标在前面，后面没有");
  form->EditorPart().FindMenuItemClick();
  FindDialogOf(*form)->FindEdit->setText(QString::fromUtf8("目标"));
  // 目标 stands at 0, before this selection. The search runs forward from 6 and so cannot find it.
  SetSelection(3, 6);
  form->EditorPart().FindDialogFind();
  const QTextCursor cursor = EditorOf(*form)->textCursor();
  EXPECT_FALSE(cursor.hasSelection());
  EXPECT_EQ(cursor.position(), 6) << "the end of the former selection";
  ASSERT_EQ(boxes.informations.size(), 1u);
  EXPECT_EQ(boxes.informations[0], QString::fromUtf8("找不到目标"));
  EXPECT_EQ(boxes.captions[0], QString::fromUtf8("查找失败"));
  EXPECT_EQ(boxes.icons[0], MessageBoxes::Icon::kNone);
  // The caret stays at 6 after the failure, so searching again must fail again and show a second
  // box.
  form->EditorPart().FindDialogFind();
  EXPECT_EQ(boxes.informations.size(), 2u) << "the search never wraps around";
}

TEST_F(MainFormEditorTest, FindNext_WithoutSearchTextOpensTheDialogWhichKeepsItsText) {
  OpenOn("文字");
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  ASSERT_NE(FindDialogOf(*form), nullptr);
  EXPECT_TRUE(FindDialogOf(*form)->isVisible());
  EXPECT_TRUE(boxes.informations.empty()) << "no search ran";

  FindDialogOf(*form)->FindEdit->setText(QString::fromUtf8("字"));
  FindDialogOf(*form)->CancelButton->click();
  EXPECT_FALSE(FindDialogOf(*form)->isVisible());
  // Cancel hides the dialog without destroying it; the pointer is kept to show that Find brings up
  // the same object with its text.
  TFindDialog* dialog = FindDialogOf(*form);
  form->Commands().Entry("edit.find_next", CommandPlace::kToolBar)->trigger();  // the toolbar's Find runs Find next
  // With a search text present the command searches at once, from the caret at the start, and
  // leaves the dialog hidden.
  EXPECT_EQ(Selected(), QString::fromUtf8("字"));
  EXPECT_FALSE(dialog->isVisible());
  form->EditorPart().FindMenuItemClick();
  EXPECT_EQ(FindDialogOf(*form), dialog);
  EXPECT_EQ(dialog->FindText(), QString::fromUtf8("字"));
}

TEST_F(MainFormEditorTest, FontCommands_StepByOnePointWithinTheBounds) {
  OpenOn("文字");
  const int start = FontPoints(EditorOf(*form));
  form->Commands().Entry("view.bigger_font")->trigger();
  EXPECT_EQ(FontPoints(EditorOf(*form)), start + 1);
  form->Commands().Entry("view.smaller_font", CommandPlace::kToolBar)->trigger();
  EXPECT_EQ(FontPoints(EditorOf(*form)), start);
  // The hundred steps have to reach the bound and then be held there. If the bounds are ever set
  // further apart than that, this count must grow with them.
  for (int i = 0; i < 100; ++i) form->Commands().Entry("view.bigger_font", CommandPlace::kToolBar)->trigger();
  EXPECT_EQ(FontPoints(EditorOf(*form)), EditorCommands::kMaxFontSize);
  for (int i = 0; i < 100; ++i) form->Commands().Entry("view.smaller_font")->trigger();
  EXPECT_EQ(FontPoints(EditorOf(*form)), EditorCommands::kMinFontSize);
  EXPECT_FALSE(form->Session().EditorModified()) << "the font is not part of the text";
  // The save button follows the modified flag, so it must still be off after all these changes of
  // font.
  EXPECT_FALSE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
}

// Counts the context menu requests that reach a widget (seen before the window's own filter).
class MenuRequests : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu) ++count;
    // False lets the event go on to the window's own handling; true would swallow the request and
    // change what is tested.
    return false;
  }
  int count = 0;
};

class MainFormDragTest : public MainFormEditorTest {
 protected:
  void SetUp() override {
    MainFormEditorTest::SetUp();
    std::string lines;
    // Three hundred lines overfill the window, and the scroll bar then has the range that the drag
    // tests need.
    for (int i = 0; i < 300; ++i) lines += "第" + std::to_string(i) + "行\r\n";
    OpenOn(lines);
    ASSERT_GT(Bar()->maximum(), 10);
  }
  QScrollBar* Bar() const { return EditorOf(*form)->verticalScrollBar(); }
  QMenu* Popup() const { return form->Commands().Menu("popup.editor"); }
};

TEST_F(MainFormDragTest, RightClickWithoutMoving_OpensThePopup) {
  const QPoint at(40, 100);
  QTest::mousePress(Viewport(), Qt::RightButton, {}, at);
  EXPECT_FALSE(Popup()->isVisible()) << "not before the release";
  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, at);
  EXPECT_TRUE(Popup()->isVisible());
  // A click without movement must not scroll, even by a single line.
  EXPECT_EQ(Bar()->value(), 0);
}

TEST_F(MainFormDragTest, DraggingUp_ScrollsLineByLineAndOpensNoPopup) {
  QTest::mousePress(Viewport(), Qt::RightButton, {}, QPoint(40, 150));
  // Moving from 150 to 140 scrolls one line forward and from 140 to 130 another, so the bar stands
  // at 2 before the level move takes it back to 1.
  QTest::mouseMove(Viewport(), QPoint(40, 140));
  EXPECT_EQ(Bar()->value(), 1) << "up: one line further into the text";
  // The hand is an application-wide override cursor. The release has to take it off again,
  // otherwise it would stay over every window.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  QTest::mouseMove(Viewport(), QPoint(40, 130));
  QTest::mouseMove(Viewport(), QPoint(40, 130));  // level: back one line
  EXPECT_EQ(Bar()->value(), 1);
  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, QPoint(40, 130));
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  QTest::mouseMove(Viewport(), QPoint(40, 100));  // no button held
  // The release ended the drag, so a plain move leaves the bar where it was.
  EXPECT_EQ(Bar()->value(), 1);
  // The next plain right click opens the popup again.
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, QPoint(40, 100));
  EXPECT_TRUE(Popup()->isVisible());
}

TEST_F(MainFormDragTest, PlatformMenuRequestOfTheMouse_IsLeftToTheRelease) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows itself asks for the menu with the release, not with the press";
#endif
  // Through the window, as the platform delivers the button: here the menu request comes
  // with the press.
  QWindow* window = form->windowHandle();
  // Events sent to the native window need its coordinates, so the viewport point is mapped to the
  // form.
  const QPoint at = Viewport()->mapTo(form.get(), QPoint(40, 150));
  MenuRequests requests;
  Viewport()->installEventFilter(&requests);
  QTest::mousePress(window, Qt::RightButton, {}, at);
  // This proves that the request really came with the press. Without it the next check would pass
  // for the wrong reason.
  EXPECT_EQ(requests.count, 1);
  EXPECT_FALSE(Popup()->isVisible());
  QTest::mouseMove(window, at - QPoint(0, 10));
  QTest::mouseRelease(window, Qt::RightButton, {}, at - QPoint(0, 10));
  EXPECT_EQ(Bar()->value(), 1);
  EXPECT_FALSE(Popup()->isVisible()) << "a drag opens no menu";
  // The keyboard's request opens it at once.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                        EditorOf(*form)->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(EditorOf(*form), &key);
  EXPECT_TRUE(Popup()->isVisible());
}

}  // namespace
}  // namespace veltrane::testing
