// The editor's commands as a part of their own: a bare editor and a command table, with the
// window's side given as callbacks. The toolbar's Cut and Copy follow the selection by their
// rule, F3 hands on to the library search's results, the status read-out and the split width
// come from the window.
#include "app/editor_commands/editor_commands.h"

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>

#include "app/command_table.h"
#include "dialogs/find_dialog.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

// Runs EditorCommands on a plain text editor, with lambdas over the fixture's fields standing in
// for the main window. Calls going out land in panels, lengthShown and follows; width, writable
// and followed are the answers coming back, read at each call, so a test sets a field and then
// acts. The part adds its commands to the table first, and the menus, popup and toolbar are then
// built from their ids. window has to be declared ahead of editor and table, since both are
// constructed with its address.
struct PartFixture {
  QMainWindow window;
  QPlainTextEdit* editor = new QPlainTextEdit(&window);
  CommandTable table{&window};
  RecordingMessages messages;
  std::map<int, QString> panels;
  int lengthShown = 0;
  int width = 4;
  bool writable = true;
  bool followed = false;  // what the library search answers for F3
  std::vector<std::pair<QString, bool>> follows;
  EditorCommands* part = nullptr;

  PartFixture() {
    window.setCentralWidget(editor);
    part = new EditorCommands(
        {.frame = &window, .editor = editor, .messages = &messages,
         .setStatusPanel = [this](int panel, const QString& text) { panels[panel] = text; },
         .showTextLength = [this] { ++lengthShown; },
         .lineCount = [this] { return width; },
         .followFind =
             [this](const QString& what, bool found) {
               follows.emplace_back(what, found);
               return followed;
             }},
        &window);
    part->AddCommands(table);
    table.SetWritable([this] { return writable; });
    table.BuildMenu("menu.edit", "编辑(&E)", nullptr, {"edit.cut", "edit.copy", "edit.paste"});
    table.BuildMenu("menu.tidy", "文本整理(&T)", nullptr, {"tidy.half_width"});
    table.BuildPopup("popup.editor", {"edit.cut", "edit.copy", "edit.paste"});
    auto* bar = new QToolBar(&window);
    table.AddToolButtons(bar, {"edit.copy", "edit.cut", "edit.paste"}, 23);
  }

  QAction* Button(const char* id) { return table.Entry(id, CommandPlace::kToolBar); }
  // from becomes the anchor and to the caret, so equal values clear the selection and leave just a
  // caret.
  void SelectChars(int from, int to) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  }
};

TEST(EditorCommandsTest, ToolbarCutAndCopyFollowTheSelectionAndCutIsOffWhileReadOnly) {
  PartFixture f;
  f.editor->setPlainText(QString::fromUtf8("中文字"));
  EXPECT_FALSE(f.Button("edit.cut")->isEnabled()) << "made before anything was selected";
  EXPECT_FALSE(f.Button("edit.copy")->isEnabled());
  EXPECT_TRUE(f.Button("edit.paste")->isEnabled());
  f.SelectChars(0, 2);
  // No Refresh is called between selecting and checking: the toolbar buttons have to follow the
  // editor's selection by themselves.
  EXPECT_TRUE(f.Button("edit.cut")->isEnabled());
  EXPECT_TRUE(f.Button("edit.copy")->isEnabled());
  EXPECT_TRUE(f.table.IsEnabled("edit.cut"));
  // A selection that goes away by a keyboard move, not by a command of the table.
  f.SelectChars(1, 1);
  EXPECT_FALSE(f.Button("edit.cut")->isEnabled());
  EXPECT_FALSE(f.Button("edit.copy")->isEnabled());
  // Another title's text replaces a selected one.
  f.SelectChars(0, 2);
  f.editor->setPlainText(QString::fromUtf8("别的"));
  EXPECT_FALSE(f.Button("edit.cut")->isEnabled());

  f.writable = false;
  // Setting writable notifies nobody. The new text left nothing selected, so this selection is a
  // real change, and after it the buttons show the read-only state, Paste included, though its
  // rule does not depend on the selection.
  f.SelectChars(0, 2);
  EXPECT_FALSE(f.Button("edit.cut")->isEnabled()) << "cutting would change the library";
  EXPECT_FALSE(f.Button("edit.paste")->isEnabled());
  EXPECT_TRUE(f.Button("edit.copy")->isEnabled());
  // The menu's own entries are checked only after a refresh, as happens when a menu opens.
  f.table.Refresh("menu.edit");
  EXPECT_TRUE(f.table.Entry("edit.copy")->isEnabled()) << "copying out of it is reading";
  EXPECT_FALSE(f.table.Entry("edit.cut")->isEnabled());
}

TEST(EditorCommandsTest, FindNextHandsOnToTheSearchResultsOrSaysNotFound) {
  PartFixture f;
  f.editor->setPlainText(QString::fromUtf8("甲乙甲"));
  f.part->SetFindText(QString::fromUtf8("甲"), /*matchCase=*/false, /*wholeWord=*/false);
  ASSERT_NE(FindDialogOf(f.window), nullptr) << "the dialog belongs to the window";
  f.part->FindNextMenuItemClick();
  EXPECT_EQ(f.editor->textCursor().selectionStart(), 0);
  // The search goes on from the last match: the text has 甲 at 0 and 2, so the first two calls find
  // those and the third finds nothing, without wrapping to the start.
  f.part->FindNextMenuItemClick();
  EXPECT_EQ(f.editor->textCursor().selectionStart(), 2);
  f.followed = true;
  f.part->FindNextMenuItemClick();
  EXPECT_TRUE(f.messages.informations.empty()) << "the results took F3 on";
  f.followed = false;
  f.part->FindNextMenuItemClick();
  ASSERT_EQ(f.messages.informations.size(), 1u);
  EXPECT_EQ(f.messages.informations[0], QString::fromUtf8("找不到甲"));
  // The callback is asked on all four calls, even when the editor itself found a match; the flag
  // tells it which case it is. The not-found message appears only when the flag and the answer are
  // both false.
  EXPECT_EQ(f.follows, (std::vector<std::pair<QString, bool>>{{QString::fromUtf8("甲"), true},
                                                              {QString::fromUtf8("甲"), true},
                                                              {QString::fromUtf8("甲"), false},
                                                              {QString::fromUtf8("甲"), false}}));
}

TEST(EditorCommandsTest, CaretStatusAndSplitWidthComeFromTheWindow) {
  PartFixture f;
  f.editor->setPlainText(QStringLiteral("abcdefghij\nxy"));
  f.SelectChars(12, 13);
  f.part->UpdateCaretStatus();
  // The second line starts at position 11, so the selection is the y between 12 and 13. Column 2
  // fits both the caret's offset, 13 - 11, and a start counted from one, 12 - 11 + 1.
  EXPECT_EQ(f.panels[0], QString::fromUtf8("行：2"));
  EXPECT_EQ(f.panels[1], QString::fromUtf8("列：2"));
  EXPECT_EQ(f.lengthShown, 1);

  f.SelectChars(0, 10);
  f.table.Entry("edit.split_paragraphs")->trigger();
  // Ten selected letters at 4 + 1 bytes a line give two pieces, each followed by a line break. The
  // original break at position 10 lies outside the selection and stays, which makes the empty line
  // before xy.
  EXPECT_EQ(f.editor->toPlainText(), QStringLiteral("abcde\nfghij\n\nxy"))
      << "lines of width + 1 bytes at the window's width of 4";
  f.editor->undo();
  EXPECT_EQ(f.editor->toPlainText(), QStringLiteral("abcdefghij\nxy")) << "one undo step";
}

}  // namespace
}  // namespace veltrane::testing
