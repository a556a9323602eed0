// The selection transforms in the window: the Edit menu's entries, the editor's popup entries
// and the shortcut keys, the replacement of the selection and its undo.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/window_settings/window_settings.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

using MainFormTransformsTest = MainFormTest;

// How a command is chosen: as the user does it, so that the enabling rules run first.
enum class Route { kEditMenu, kPopup, kKey };

// Positions count characters of the editor's document, where a line break is one character
// although `text` writes it as CR LF. So "一\r\n二\r\n三" is selected whole by 0 to 5: three
// characters and two breaks.
struct TransformCase {
  const char* name;
  const char* text;  // the title's text (UTF-8, CR LF between lines)
  int anchor, position;  // the selection before the command
  int lineCount;  // FLineCount
  Route route;
  const char* command;  // "compress", "merge" or "split"
  const char* expected;  // the editor's text afterwards, "\n" between lines
  int caret;  // where the caret stands afterwards
};

// An `anchor` behind `position` makes a backwards selection, and equal values leave a bare caret
// with nothing selected. textCursor() hands out a copy, so the selection takes effect only through
// setTextCursor().
void SetSelection(QPlainTextEdit* edit, int anchor, int position) {
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

// The alphabet repeats without spaces or breaks, one byte per letter, so a line's length in bytes
// equals its length in characters and a cut at the wrong place shows in the text.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(char('a' + i % 26));
  return s;
}

// Any name other than "compress" and "merge" is taken as split. The function has to return void
// because a failing ASSERT_ returns from it; that leaves only this function, and the caller goes
// on to its own expectations.
void Choose(TMainForm& form, Route route, const std::string& command) {
  struct Entry {
    QAction* menu;
    QAction* popup;
    QKeyCombination key;
  };
  // All three ways are looked up whichever route is taken. Split has no popup entry, so its null
  // pointer is allowed here and stopped by the assertion in the popup branch.
  const Entry entry = command == "compress" ? Entry{form.Commands().Entry("edit.compress_spaces"), form.Commands().Entry("edit.compress_spaces", CommandPlace::kPopup),
                                                     QKeyCombination(Qt::Key_F2)}
                      : command == "merge"
                          ? Entry{form.Commands().Entry("edit.join_lines"), form.Commands().Entry("edit.join_lines", CommandPlace::kPopup),
                                  QKeyCombination(Qt::CTRL, Qt::Key_P)}
                          : Entry{form.Commands().Entry("edit.split_paragraphs"), nullptr, QKeyCombination(Qt::CTRL, Qt::Key_Q)};
  switch (route) {
    case Route::kEditMenu:
      // Brings the entries' enabled state up to date for the new selection before it is read.
      // Triggering a disabled action does nothing, so without the check a wrong rule would show
      // only as unchanged text.
      form.Commands().Refresh("menu.edit");
      ASSERT_TRUE(entry.menu->isEnabled());
      entry.menu->trigger();
      break;
    case Route::kPopup:
      ASSERT_NE(entry.popup, nullptr) << "the popup has no entry for " << command;
      form.Commands().Refresh("popup.editor");
      ASSERT_TRUE(entry.popup->isEnabled());
      entry.popup->trigger();
      break;
    case Route::kKey:
      QTest::keyClick(EditorOf(form), entry.key.key(), entry.key.keyboardModifiers());
      break;
  }
}

TEST_F(MainFormTransformsTest, EachRoute_ReplacesTheSelectionWithItsTransform) {
  // Both strings must outlive `cases`, which keeps only their c_str() pointers.
  const std::string letters = Letters(200);
  // A line count of W gives pieces of W + 1 bytes: with 70, the 200 letters fall into 71, 71 and
  // 58. The two added breaks put the caret at 202.
  const std::string split = letters.substr(0, 71) + "\n" + letters.substr(71, 71) + "\n" +
                            letters.substr(142);
  // The caret ends at the selection's start plus the length of the result: the popup merge starts
  // at 2 and leaves "c d", hence 5. For split, a Chinese character counts as two bytes, so at
  // width 3 "中文" fills the 4 bytes of a piece. A piece filled exactly still gets its break, even
  // at the end of the selection, as "x中文y" with its 6 bytes at width 5 shows.
  const TransformCase cases[] = {
      {"compress, Edit menu", "中   文 a b", 0, 9, 70, Route::kEditMenu, "compress",
       "中  文a b", 7},
      {"compress, popup, selection starting with a space", "中 中 文", 1, 5, 70, Route::kPopup,
       "compress", "中 中文", 4},
      {"compress, F2", "甲 乙", 0, 3, 70, Route::kKey, "compress", "甲乙", 2},
      {"merge, Edit menu, three lines", "一\r\n二\r\n三", 0, 5, 70, Route::kEditMenu, "merge",
       "一二三", 3},
      {"merge, popup, part of the text", "ab\r\nc d\r\nef", 2, 7, 70, Route::kPopup, "merge",
       "abc def", 5},
      {"merge, Ctrl+P", "一\r\n二", 0, 3, 70, Route::kKey, "merge", "一二", 2},
      {"split, Ctrl+Q, 200 letters", letters.c_str(), 0, 200, 70, Route::kKey, "split",
       split.c_str(), 202},
      {"split, Edit menu, width from the settings, a character across the limit", "中文字", 0, 3,
       3, Route::kEditMenu, "split", "中文\n字", 4},
      {"split, Ctrl+Q, backwards selection of exactly W + 1 bytes", "x中文y", 4, 0, 5,
       Route::kKey, "split", "x中文y\n", 5},
      {"split, Edit menu, a line break counts as two bytes", "ab\r\ncd", 0, 5, 3,
       Route::kEditMenu, "split", "ab\n\ncd", 6},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary({{0, "甲", c.text}});
    Open();
    Select(0);
    form->Settings().SetLineCount(c.lineCount);
    EditorOf(*form)->setFocus();
    SetSelection(EditorOf(*form), c.anchor, c.position);
    Choose(*form, c.route, c.command);

    EXPECT_EQ(EditorText(), QString::fromUtf8(c.expected));
    const QTextCursor cursor = EditorOf(*form)->textCursor();
    EXPECT_FALSE(cursor.hasSelection());
    EXPECT_EQ(cursor.position(), c.caret);
    EXPECT_TRUE(form->Session().EditorModified());
    EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled()) << "the change handler ran";
    EXPECT_FALSE(form->Commands().Entry("edit.cut", CommandPlace::kToolBar)->isEnabled()) << "nothing is selected any more";
    EditorOf(*form)->document()->setModified(false);  // do not store the case's text
    ASSERT_TRUE(Close());
  }
}

// A transform over a selection makes the lines of its result anew: they end in CR LF as lines
// the user breaks do, whatever the line above the selection ends in, and the lines around the
// selection keep their stored ends.
TEST_F(MainFormTransformsTest, LinesATransformMakes_EndInCrLfAndTheLinesAroundKeepTheirEnds) {
  // The 100 letters split into 71 and 29. In the second case 4 to 10 covers "a", four breaks and
  // "b"; the four become two, and the break after "b" lies outside the selection and stays a lone
  // LF.
  const std::string letters = Letters(100);
  const struct {
    const char* name;
    std::string text;  // lone LF ends
    int anchor, position;
    const char* command;  // a command id
    std::string stored;  // what a save stores afterwards
  } cases[] = {
      {"split", "top\n" + letters + "\nend", 4, 104, "edit.split_paragraphs",
       "top\n" + letters.substr(0, 71) + "\r\n" + letters.substr(71) + "\nend"},
      {"collapse blank lines", "top\na\n\n\n\nb\nend", 4, 10, "tidy.collapse_blank_lines",
       "top\na\r\n\r\nb\nend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary({{0, "甲", c.text}});
    Open();
    Select(0);
    // The lone LF ends must have survived loading, or the comparisons below would prove nothing
    // about keeping them.
    ASSERT_EQ(form->Session().EditorStoredText(), c.text);
    form->Settings().SetLineCount(70);
    EditorOf(*form)->setFocus();
    SetSelection(EditorOf(*form), c.anchor, c.position);
    // Run by id because Choose knows only three commands and would take this collapse for a split.
    ASSERT_TRUE(form->Commands().Run(c.command));
    // Compares the stored form, since EditorText() shows "\n" for CR LF too and would hide the
    // difference.
    EXPECT_EQ(form->Session().EditorStoredText(), c.stored);
    QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->Session().EditorStoredText(), c.text) << "undo gives the stored ends back";
    EditorOf(*form)->document()->setModified(false);
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormTransformsTest, Undo_RestoresTheSelectionInOneStep) {
  WriteLibrary({{0, "甲", "第一行\r\n第二行\r\n第三行"}});
  Open();
  Select(0);
  // Puts a separate edit on the undo stack first, so that a merge joined to the typing would be
  // noticed at the first undo.
  Type(QStringLiteral("x"));
  const QString typed = EditorText();
  // The size comes from the editor's own text, where each break is one character, so it reaches
  // exactly to the end: 12 here.
  SetSelection(EditorOf(*form), 0, int(typed.size()));
  QTest::keyClick(EditorOf(*form), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(EditorText(), QString::fromUtf8("x第一行第二行第三行"));

  QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), typed) << "one undo takes the whole merge back";
  QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), QString::fromUtf8("第一行\n第二行\n第三行"))
      << "the next undo takes back the typing before it";
}

TEST_F(MainFormTransformsTest, WithoutSelection_CompressAndMergeKeysDoNothingAndSplitChangesNothing) {
  WriteLibrary({{0, "甲", "中 文\r\n字"}});
  Open();
  Select(0);
  EditorOf(*form)->setFocus();
  SetSelection(EditorOf(*form), 1, 1);
  // Created after loading and placing the caret, so it counts only what the keys cause. It also
  // catches a replacement by identical text, which comparing the text would miss.
  QSignalSpy changes(EditorOf(*form), &QPlainTextEdit::textChanged);
  QTest::keyClick(EditorOf(*form), Qt::Key_F2);
  QTest::keyClick(EditorOf(*form), Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(form->Commands().Entry("edit.compress_spaces")->isEnabled());
  EXPECT_FALSE(form->Commands().Entry("edit.join_lines")->isEnabled());
  QTest::keyClick(EditorOf(*form), Qt::Key_Q, Qt::ControlModifier);
  // Unlike the other two, split stays enabled without a selection, so its key may reach the
  // command, which must then leave text, modified state and caret as they were.
  EXPECT_TRUE(form->Commands().Entry("edit.split_paragraphs")->isEnabled());
  EXPECT_EQ(EditorText(), QString::fromUtf8("中 文\n字"));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_EQ(EditorOf(*form)->textCursor().position(), 1);
}

TEST_F(MainFormTransformsTest, WithoutCurrentTitle_TheReadOnlyEditorIsLeftAlone) {
  WriteLibrary({});
  Open();
  ASSERT_TRUE(EditorOf(*form)->isReadOnly());
  // Being read-only stops the user's input but not setPlainText(). The text has a space between
  // two Chinese characters, which compressing removes in the cases above, and it is all selected,
  // so a missing selection cannot be why nothing changes.
  EditorOf(*form)->setPlainText(QString::fromUtf8("中 文"));
  EditorOf(*form)->selectAll();
  // Calls the handlers directly, past the enabled state of the entries, so the handlers themselves
  // must leave the text alone.
  form->EditorPart().DelSpaceMenuItemClick();
  form->EditorPart().SplitMenuItemClick();
  EXPECT_EQ(EditorText(), QString::fromUtf8("中 文"));
}

}  // namespace
}  // namespace veltrane::testing
