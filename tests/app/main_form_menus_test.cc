// Menus, toolbar and popups: their entries, the enabling rules and the shortcut rule.
#include <QAction>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

using MainFormMenusTest = MainFormTest;

// Entries of a menu as "caption" lines, "-" for a separator, hidden entries in brackets and
// disabled ones with a leading '!'.
QString Entries(const QMenu* menu) {
  QStringList lines;
  for (const QAction* a : menu->actions()) {
    // The text holds the key after a tab, so the comparison covers the shortcut shown in the
    // caption too.
    QString line = a->isSeparator() ? QStringLiteral("-") : a->text();
    // Brackets go on before the '!', so an entry both hidden and disabled reads "![...]", as Open
    // does in the library menu.
    if (!a->isVisible()) line = QLatin1Char('[') + line + QLatin1Char(']');
    if (!a->isEnabled()) line.prepend(QLatin1Char('!'));
    lines << line;
  }
  return lines.join(QLatin1Char('|'));
}

TEST_F(MainFormMenusTest, MenusHoldTheirEntriesInOrderWithKeys) {
  Open();
  QStringList titles;
  for (const QAction* a : form->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles.join(QLatin1Char('|')),
            QString::fromUtf8("文件(&F)|编辑(&E)|查看(&V)|操作(&O)|数据库(&D)|帮助(&H)"));
  // These are the states right after the window opens with no library written and no Refresh
  // called. That is why Print and Export stand enabled in the File menu here, while the toolbar's
  // Print button is already off in the next test.
  const struct {
    QMenu* menu;
    const char* entries;
  } cases[] = {
      {form->Commands().Menu("menu.file"), "添加(&A)|引入(&I)...\tCtrl+I|导出(&E)...|导出为电子书(&B)...\tCtrl+Shift+E|-|打印(&P)|-|退出(&X)\tAlt+F4"},
      {form->Commands().Menu("menu.edit"),
       "!撤消(&U)\tCtrl+Z|!重做(&R)\tCtrl+Y|-|剪切(&X)|拷贝(&C)|粘贴(&V)|清除(&D)|全选(&A)|-|查找(&F)...\tCtrl+F|查找下一个\tF3|-|"
       "压缩空格\tF2|合并成段\tCtrl+P|分割段落\tCtrl+Q|-|文本整理(&T)"},
      {form->Commands().Menu("menu.view"),
       "工具栏(&T)|状态栏(&S)|字体放大(&B)|字体缩小(&K)|-|后退\tAlt+Left|前进\tAlt+Right|-|阅读模式(&R)\tF11|-|选项(&O)..."},
      {form->Commands().Menu("menu.operate"),
       "新增标题\tF4|新增子标题\tF5|编辑当前标题\tF6|删除当前标题\tF7|-|上移标题\tCtrl+Up|"
       "下移标题\tCtrl+Down|左移标题\tCtrl+Left|右移标题\tCtrl+Right|-|展开当前标题|"
       "展开所有标题|合并当前标题|合并所有标题|-|按章节拆分...\tCtrl+Shift+D"},
      {form->Commands().Menu("menu.library"), "![打开(&O)\tCtrl+O]|!保存(&S)\tCtrl+S|压缩(&C)|!导出成HTML...|-|"
                           "在资料库中查找\tCtrl+Shift+F|下一个查找结果\tCtrl+F3"},
      {form->Commands().Menu("menu.help"), "使用说明...\tF1|-|关于...(&A)|关于Merrowby"},
      {form->Commands().Menu("popup.editor"), "剪切|复制|粘贴|清除|全选|-|压缩空格|合并成段|-|文本整理(&T)"},
      {form->Commands().Menu("popup.title"), "新增标题|新增子标题|-|删除标题|编辑标题|-|按章节拆分...|导出为电子书...|-|"
                                  "上移标题\tCtrl+Up|下移标题\tCtrl+Down|左移标题\tCtrl+Left|"
                                  "右移标题\tCtrl+Right"},
      {form->Commands().Menu("menu.tidy"),
       "简体 → 繁體(&F)\tCtrl+Shift+T|繁體 → 简体(&J)\tCtrl+Shift+J|简体 → 繁體（台湾用字）(&W)|"
       "繁體（台湾用字）→ 简体(&Y)|-|全角 → 半角(&B)\tCtrl+Shift+H|半角 → 全角(&Q)|-|删除空行(&D)|"
       "合并连续空行(&M)|重排段落(&R)\tCtrl+Shift+P|-|段首缩进两格(&I)|删除段首缩进(&U)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Entries(c.menu), QString::fromUtf8(c.entries));
  EXPECT_TRUE(form->Commands().Entry("view.toolbar")->isChecked());
  EXPECT_TRUE(form->Commands().Entry("view.status_bar")->isChecked());
}

TEST_F(MainFormMenusTest, ToolbarButtonsHaveHintsIconsAndStartingStates) {
  Open();
  QStringList buttons;
  for (QAction* a : ToolBarOf(*form)->actions()) {
    if (qobject_cast<QWidgetAction*>(a) != nullptr) continue;  // the fixed-width gaps
    // Every button draws its picture, on a build without SVG support too.
    EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
    // A QIcon can be non-null and still have nothing to draw, for instance when its image cannot
    // be loaded, so a pixmap is rendered as well.
    EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->toolTip().toStdString();
    // The tooltip identifies the button, with the same leading '!' for a disabled one as in
    // Entries.
    buttons << (a->isEnabled() ? QString() : QStringLiteral("!")) + a->toolTip();
  }
  EXPECT_EQ(buttons.join(QLatin1Char('|')),
            QString::fromUtf8("!保存数据库|!打印|!复制|!剪切|粘贴|查找|在资料库中查找|添加标题|添加子标题|"
                              "编辑标题|删除标题|放大字体|缩小字体|阅读模式|全部展开|全部折叠|退出"));
}

TEST_F(MainFormMenusTest, SelectAll_FollowsTextAndSelection) {
  WriteLibrary({{0, "甲", "两行\r\n文字"}, {0, "乙", ""}});
  Open();
  Select(1);
  // Refresh applies the menu's enabling rules without popping the menu up. It has to be repeated
  // after a change of title or selection, before the entries are read.
  form->Commands().Refresh("menu.edit");
  EXPECT_FALSE(form->Commands().Entry("edit.select_all")->isEnabled()) << "nothing to select in an empty editor";
  Select(0);
  form->Commands().Refresh("menu.edit");
  EXPECT_TRUE(form->Commands().Entry("edit.select_all")->isEnabled());
  EditorOf(*form)->selectAll();
  form->Commands().Refresh("menu.edit");
  // The popup holds its own action for the same command, so it is refreshed and checked apart from
  // the menu's.
  form->Commands().Refresh("popup.editor");
  EXPECT_FALSE(form->Commands().Entry("edit.select_all")->isEnabled()) << "everything is selected already";
  EXPECT_FALSE(form->Commands().Entry("edit.select_all", CommandPlace::kPopup)->isEnabled());
}

TEST_F(MainFormMenusTest, SelectionCommands_FollowTheSelection) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  form->Commands().Refresh("menu.edit");
  for (QAction* a : {form->Commands().Entry("edit.cut"), form->Commands().Entry("edit.copy"), form->Commands().Entry("edit.delete"),
                     form->Commands().Entry("edit.compress_spaces"), form->Commands().Entry("edit.join_lines")}) {
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  }
  // Paste and paragraph splitting need no selection, so they stay available where the five
  // commands above are off.
  EXPECT_TRUE(form->Commands().Entry("edit.paste")->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("edit.split_paragraphs")->isEnabled());
  // textCursor() returns a copy, so the selection takes effect only through setTextCursor. Keeping
  // the anchor at the start and moving to position 1 selects the first character, "文".
  QTextCursor cursor = EditorOf(*form)->textCursor();
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  EditorOf(*form)->setTextCursor(cursor);
  // The toolbar buttons are read before any Refresh: they must follow the selection by themselves,
  // while the menu and popup entries below are refreshed first.
  EXPECT_TRUE(form->Commands().Entry("edit.cut", CommandPlace::kToolBar)->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("edit.copy", CommandPlace::kToolBar)->isEnabled());
  form->Commands().Refresh("menu.edit");
  form->Commands().Refresh("popup.editor");
  for (QAction* a : {form->Commands().Entry("edit.cut"), form->Commands().Entry("edit.copy"), form->Commands().Entry("edit.delete"),
                     form->Commands().Entry("edit.compress_spaces"), form->Commands().Entry("edit.join_lines"), form->Commands().Entry("edit.cut", CommandPlace::kPopup),
                     form->Commands().Entry("edit.copy", CommandPlace::kPopup), form->Commands().Entry("edit.delete", CommandPlace::kPopup), form->Commands().Entry("edit.compress_spaces", CommandPlace::kPopup),
                     form->Commands().Entry("edit.join_lines", CommandPlace::kPopup)}) {
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }
}

TEST_F(MainFormMenusTest, PrintAndSaveButtons_FollowTheText) {
  WriteLibrary({{0, "甲", "文"}});
  Open();
  Select(0);
  EXPECT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  EditorOf(*form)->selectAll();
  // Backspace over the full selection empties the text. That leaves nothing to print or export but
  // something to save, so Print and Save must move in opposite directions.
  QTest::keyClick(EditorOf(*form), Qt::Key_Backspace);
  EXPECT_FALSE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  form->Commands().Refresh("menu.file");
  EXPECT_FALSE(form->Commands().Entry("file.print")->isEnabled());
  EXPECT_FALSE(form->Commands().Entry("file.export")->isEnabled());
  // Save sits in the library menu, which is not refreshed here; its entry has to follow the edit
  // without that.
  EXPECT_TRUE(form->Commands().Entry("library.save")->isEnabled());
  Type(QStringLiteral("x"));
  EXPECT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  form->Commands().Refresh("menu.file");
  EXPECT_TRUE(form->Commands().Entry("file.print")->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("file.export")->isEnabled());
}

// The Save entry and Ctrl+S are the Save button's twins: opening the File menu before an edit
// must not leave them off once there is something to save.
TEST_F(MainFormMenusTest, SaveEntryAndCtrlS_FollowTheSaveButtonAtAllTimes) {
  WriteLibrary({{0, "甲", "文字"}, {0, "乙", "字"}});
  Open();
  Select(0);
  EXPECT_FALSE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_FALSE(form->Commands().Entry("library.save")->isEnabled()) << "nothing to save yet";
  form->Commands().Refresh("menu.file");
  Type(QString::fromUtf8("新"));
  EXPECT_TRUE(form->Commands().Entry("library.save")->isEnabled());
  // The text grows from "文字" to "新文字", and the larger data file shows that Ctrl+S reached the disk
  // and did not merely clear the modified flag.
  const int64_t dataBefore = FileSize(Paths().data);
  QTest::keyClick(EditorOf(*form), Qt::Key_S, Qt::ControlModifier);
  EXPECT_GT(FileSize(Paths().data), dataBefore);
  EXPECT_FALSE(form->Session().EditorModified());

  // A rename alone is work to save too; Ctrl+S commits it.
  Reopen();
  Select(1);
  // Applies the menu rules while nothing is pending, so that the rename below has to switch the
  // entry back on without another Refresh.
  form->Commands().Refresh("menu.file");
  EXPECT_FALSE(form->Commands().Entry("library.save")->isEnabled());
  OutlineOf(*form)->setFocus();
  form->Commands().Entry("title.edit")->trigger();
  QLineEdit* label = nullptr;
  // The inline editor is a child of the outline's viewport and has to be searched for. Hidden line
  // edits are passed over, so that one left from an earlier edit is not picked up.
  for (QLineEdit* editor : OutlineOf(*form)->viewport()->findChildren<QLineEdit*>()) {
    if (editor->isVisible()) label = editor;
  }
  ASSERT_NE(label, nullptr);
  label->setText(QString::fromUtf8("丙"));
  QTest::keyClick(label, Qt::Key_Return);
  // Qt's standard item delegates commit on Return through a queued call, so events must run before
  // the store can be expected to know the new title.
  QCoreApplication::processEvents();
  ASSERT_TRUE(form->Session().Store().OutlineChanged());
  EXPECT_TRUE(form->Commands().Entry("library.save")->isEnabled());
  // The key goes to the outline this time, so the shortcut is shown to work with the focus outside
  // the editor as well.
  QTest::keyClick(OutlineOf(*form), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  // The outline file holds titles in the stored encoding, so the new title is encoded the same way
  // before its bytes are searched for.
  EXPECT_NE(ReadFile(Paths().outline).find(text::EncodeStored(QString::fromUtf8("丙"))),
            std::string::npos);
}

TEST_F(MainFormMenusTest, KeysOfDisabledOrHiddenEntries_AreTakenAndRunNothing) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  // The spies count actual runs of the two commands. A key that is swallowed leaves the count at
  // 0, which a check of the text alone might not tell from a command that found nothing to change.
  QSignalSpy compress(form->Commands().Entry("edit.compress_spaces"), &QAction::triggered);
  QSignalSpy open(form->Commands().Entry("library.open"), &QAction::triggered);

  OutlineOf(*form)->setFocus();
  QTest::keyClick(OutlineOf(*form), Qt::Key_F2);
  EXPECT_EQ(compress.count(), 0) << "F2 ran with no text selected";
  // F2 is also the usual edit key of Qt's item views. Label editing would move the focus into a
  // line edit, so focus still on the outline shows that the key went no further.
  EXPECT_EQ(QApplication::focusWidget(), OutlineOf(*form))
      << "F2 belongs to the menu, not to the outline's label editing";
  // Ctrl+O belongs to an entry that is both hidden and disabled; its key must not run it either.
  QTest::keyClick(OutlineOf(*form), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(open.count(), 0);

  EditorOf(*form)->setFocus();
  EditorOf(*form)->selectAll();
  // No Refresh is called after selecting the text. The key press itself must bring the entry's
  // state up to date, or F2 would still be refused on the state left from before the selection.
  QTest::keyClick(EditorOf(*form), Qt::Key_F2);
  EXPECT_EQ(compress.count(), 1) << "F2 opens the Edit menu's rules first, then runs";
}

TEST_F(MainFormMenusTest, ViewToggles_HideBarsAndFollowWithCheckMarks) {
  Open();
  form->Commands().Entry("view.toolbar")->trigger();
  // isHidden() reports the bar's own hidden state, whereas isVisible() would also depend on the
  // window around it.
  EXPECT_TRUE(ToolBarOf(*form)->isHidden());
  EXPECT_FALSE(form->Commands().Entry("view.toolbar")->isChecked());
  form->Commands().Entry("view.status_bar")->trigger();
  EXPECT_TRUE(form->statusBar()->isHidden());
  EXPECT_FALSE(form->Commands().Entry("view.status_bar")->isChecked());
  // A second trigger must undo the first, with the bar and its check mark changing together.
  form->Commands().Entry("view.toolbar")->trigger();
  EXPECT_FALSE(ToolBarOf(*form)->isHidden());
  EXPECT_TRUE(form->Commands().Entry("view.toolbar")->isChecked());
}

TEST_F(MainFormMenusTest, Exit_ClosesTheWindowAndStoresPendingText) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  // No save comes before this, so the typed character can reach the library only through the
  // closing of the window.
  form->Commands().Entry("file.exit")->trigger();
  EXPECT_FALSE(form->isVisible());
  // Destroys the closed form so that the text below is read back from the files and not from a
  // window still in memory.
  form.reset();
  Open();
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("新文字"));
}

TEST_F(MainFormMenusTest, CaretStatus_ShowsLineColumnAndStoredLength) {
  WriteLibrary({{0, "甲", "一二三\r\nab"}});
  Open();
  Select(0);
  EditorOf(*form)->setFocus();
  form->EditorPart().UpdateCaretStatus();
  EXPECT_EQ(form->StatusPanelText(0), QString::fromUtf8("行：1"));
  EXPECT_EQ(form->StatusPanelText(1), QString::fromUtf8("列：1"));
  EditorOf(*form)->moveCursor(QTextCursor::End);
  // Typed at the end of "ab", this makes the last line "abc". The caret then stands behind three
  // characters, which is column 4 as columns count from 1.
  QTest::keyClick(EditorOf(*form), Qt::Key_C);  // the key's release updates the read-out
  EXPECT_EQ(form->StatusPanelText(0), QString::fromUtf8("行：2"));
  EXPECT_EQ(form->StatusPanelText(1), QString::fromUtf8("列：4"));
  // The length is in stored bytes: three Chinese characters of two bytes make 6, the line break
  // adds 2 and "abc" adds 3, giving 11.
  EXPECT_EQ(form->StatusPanelText(2), QString::fromUtf8("总长：11"));
}

// The read-out follows every title switch and the place a title is reopened at, not only keys
// and clicks in the editor.
TEST_F(MainFormMenusTest, CaretStatus_FollowsTitleSwitchesAndRestoredPlaces) {
  std::string manyLines;
  for (int i = 0; i < 30; ++i) manyLines += "行\r\n";
  WriteLibrary({{0, "长", manyLines}, {0, "短", "一\r\n二"}});
  Open();
  Select(0);
  EditorOf(*form)->setFocus();
  EditorOf(*form)->moveCursor(QTextCursor::End);
  QTest::keyClick(EditorOf(*form), Qt::Key_Left);
  ASSERT_EQ(form->StatusPanelText(0), QString::fromUtf8("行：30"));
  // The editor gets no key or click between here and the checks, so the read-out must be updated
  // by the switch itself. The length 6 is two Chinese characters of two bytes and a line break of
  // two.
  Select(1);
  EXPECT_EQ(form->StatusPanelText(0), QString::fromUtf8("行：1"));
  EXPECT_EQ(form->StatusPanelText(1), QString::fromUtf8("列：1"));
  EXPECT_EQ(form->StatusPanelText(2), QString::fromUtf8("总长：6"));
  OutlineOf(*form)->setFocus();
  // Alt+Left is the key of the View menu's Back entry, sent to the outline so that no key release
  // in the editor can refresh the read-out.
  QTest::keyClick(OutlineOf(*form), Qt::Key_Left, Qt::AltModifier);  // back to the long one
  // Makes sure that going back really reached the first title, so a failure of the next check
  // points at the restored place or the read-out.
  ASSERT_EQ(form->Session().Store().CurrentNode(), form->Session().Store().GetOutline().First());
  EXPECT_EQ(form->StatusPanelText(0), QString::fromUtf8("行：30")) << "the place it was left at";
}

TEST_F(MainFormMenusTest, InputMethod_CommitsChineseText) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  EditorOf(*form)->setFocus();
  // Qt passes input method events from the platform only to widgets with this attribute. The
  // events below are sent directly and would not show that it is missing.
  EXPECT_TRUE(EditorOf(*form)->testAttribute(Qt::WA_InputMethodEnabled));
  // Composition text is displayed but is not part of the document. The commit event carries no
  // composition text of its own, so "zhong" must disappear and only "中" be inserted at the caret.
  QInputMethodEvent preedit(QString::fromUtf8("zhong"), {});
  QApplication::sendEvent(EditorOf(*form), &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("中"));
  QApplication::sendEvent(EditorOf(*form), &commit);
  EXPECT_EQ(EditorText(), QString::fromUtf8("中文字"));
  // Committed text arrives without key presses, yet it must count as an edit, or it would not be
  // offered for saving.
  EXPECT_TRUE(form->Session().EditorModified());
}

}  // namespace
}  // namespace veltrane::testing
