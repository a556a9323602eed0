// What enters and leaves the editor: paste by every route with nothing to paste, NULs on every
// way in, and line ends and structural characters kept byte for byte through an edit.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "app/command_table.h"
#include "app/editor_control.h"
#include "library/library_store.h"
#include "tests/app/main_form_fixture.h"
#include "text/codepage.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

using namespace std::string_literals;

class EditorControlTest : public MainFormTest {
 protected:
  void OpenOn(const std::vector<TitleSpec>& titles) {
    WriteLibrary(titles);
    form = OpenForm(&boxes);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Select(0);
    EditorOf(*form)->setFocus();
  }
  EditorControl* Editor() const { return static_cast<EditorControl*>(EditorOf(*form)); }
  void PutCaret(int position) { PutSelection(position, position); }
  void PutSelection(int from, int to) {
    QTextCursor cursor = EditorOf(*form)->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    EditorOf(*form)->setTextCursor(cursor);
  }
  // Title 0 loaded afresh from its stored text.
  void ReloadFirst() {
    Select(1);
    Select(0);
  }
  // The stored bytes of the current title's record.
  std::string StoredText() const {
    std::string bytes;
    EXPECT_TRUE(form->Session()
                    .Store()
                    .LoadTitleText(form->Session().Store().CurrentNode(), &bytes)
                    .IsOk());
    return bytes;
  }
  // The length panel, brought up to date (a paste from the menu does not refresh it).
  int64_t ShownLength() const {
    form->ShowTextLength();
    return form->StatusPanelText(2).mid(QString::fromUtf8("总长：").size()).toLongLong();
  }
  void TearDown() override {
    if (form) form->Commands().Menu("popup.editor")->hide();
    if (form) EditorOf(*form)->document()->setModified(false);
    QApplication::clipboard()->clear();
    MainFormTest::TearDown();
  }

  RecordingMessages boxes;
};

// The clipboard of a fresh session holds nothing at all; Qt's own paste crashed on it.
TEST_F(EditorControlTest, EmptyClipboard_PasteByEveryRouteDoesNothing) {
  OpenOn({{0, "甲", "一二"}});
  const std::vector<std::pair<const char*, std::function<void()>>> routes = {
      {"Ctrl+V", [&] { QTest::keyClick(EditorOf(*form), Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [&] { QTest::keyClick(EditorOf(*form), Qt::Key_Insert, Qt::ShiftModifier); }},
      {"Edit menu", [&] { form->Commands().Entry("edit.paste")->trigger(); }},
      {"toolbar", [&] { form->Commands().Entry("edit.paste", CommandPlace::kToolBar)->trigger(); }},
      {"popup", [&] { form->Commands().Entry("edit.paste", CommandPlace::kPopup)->trigger(); }},
  };
  const std::vector<std::pair<const char*, std::function<void()>>> clipboards = {
      {"cleared", [] { QApplication::clipboard()->clear(); }},
      {"no formats", [] { QApplication::clipboard()->setMimeData(new QMimeData); }},
      {"no text", [] {
         auto* data = new QMimeData;
         data->setData(QStringLiteral("application/x-other"), QByteArray("x"));
         QApplication::clipboard()->setMimeData(data);
       }},
  };
  for (const auto& [clipboardName, fill] : clipboards) {
    for (const auto& [routeName, paste] : routes) {
      SCOPED_TRACE(std::string(clipboardName) + " / " + routeName);
      fill();
      PutCaret(1);
      paste();
      EXPECT_EQ(EditorText(), QString::fromUtf8("一二"));
      EXPECT_FALSE(form->Session().EditorModified());
    }
  }
  // A source that is not there at all, as a platform may hand out.
  EXPECT_FALSE(Editor()->canInsertFromMimeData(nullptr));
  Editor()->insertFromMimeData(nullptr);
  EXPECT_EQ(EditorText(), QString::fromUtf8("一二"));
  EXPECT_FALSE(form->Session().EditorModified());
}

// A stored text ends at its first NUL: one let into the editor would cut the text at the next
// load.
TEST_F(EditorControlTest, Nul_IsRemovedFromPasteDropAndInputMethodText) {
  OpenOn({{0, "甲", "一"}});
  const QString withNul = QString::fromUtf16(u"a\0b", 3);

  QApplication::clipboard()->setText(withNul);
  PutCaret(1);
  form->Commands().Entry("edit.paste")->trigger();
  EXPECT_EQ(EditorText(), QString::fromUtf8("一ab"));

  auto* dropped = new QMimeData;
  dropped->setText(QString::fromUtf16(u"c\0d", 3));
  const QPoint at = EditorOf(*form)->cursorRect(EditorOf(*form)->textCursor()).center();
  QDragEnterEvent enter(at, Qt::CopyAction, dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(EditorOf(*form)->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(EditorOf(*form)->viewport(), &move);
  QDropEvent drop(at, Qt::CopyAction, dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(EditorOf(*form)->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(EditorText().size(), 5) << EditorText().toStdString();
  EXPECT_FALSE(EditorText().contains(QChar(u'\0')));
  EXPECT_TRUE(EditorText().contains(QStringLiteral("cd")));
  delete dropped;

  PutCaret(int(EditorText().size()));
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"\u4E8C\0\u4E09", 3));
  QApplication::sendEvent(EditorOf(*form), &commit);
  EXPECT_TRUE(EditorText().endsWith(QString::fromUtf8("二三")));

  form->Commands().Entry("library.save")->trigger();
  const std::string stored = StoredText();
  EXPECT_EQ(text::DecodeStored(stored), EditorText()) << "the whole text is stored";
}

// Each line keeps its own end; only lines the user makes end in CR LF.
TEST_F(EditorControlTest, EditingOneLine_LeavesTheBytesOfEveryOtherLineAsTheyWere) {
  // a CR | b LF | c LF | (empty) CR | d CR | (empty) CR | e CR LF | f, with the four characters
  // a text document takes for structure inside lines.
  const std::string original = "a\rb\nc\n\rd\r\re\r\nf\u2028g\u2029h\uFDD0i\uFDD1j";
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string expected;
  } cases[] = {
      {"type on line e", [this] { PutCaret(10); Type(QStringLiteral("X")); },
       "a\rb\nc\n\rd\r\rXe\r\nf\u2028g\u2029h\uFDD0i\uFDD1j"},
      {"break line b", [this] {
         PutCaret(2);
         QTest::keyClick(EditorOf(*form), Qt::Key_Return);
       }, "a\r\r\nb\nc\n\rd\r\re\r\nf\u2028g\u2029h\uFDD0i\uFDD1j"},
      {"join d to the line above", [this] {
         PutCaret(7);
         QTest::keyClick(EditorOf(*form), Qt::Key_Backspace);
       }, "a\rb\nc\nd\r\re\r\nf\u2028g\u2029h\uFDD0i\uFDD1j"},
      {"paste two lines into line c", [this] {
         QApplication::clipboard()->setText(QStringLiteral("1\n2"));
         PutCaret(5);
         form->Commands().Entry("edit.paste")->trigger();
       }, "a\rb\nc1\r\n2\n\rd\r\re\r\nf\u2028g\u2029h\uFDD0i\uFDD1j"},
      {"bigger font, then type at the end", [this] {
         form->Commands().Entry("view.bigger_font")->trigger();
         EditorOf(*form)->moveCursor(QTextCursor::End);
         Type(QStringLiteral("Z"));
       }, original + "Z"},
  };
  OpenOn({{0, "甲", original}, {0, "乙", "p\rq"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Through another title first: nothing of its line ends may stay behind.
    Select(1);
    Select(0);
    EXPECT_EQ(EditorOf(*form)->document()->blockCount(), 8) << "the four characters break no line";
    EXPECT_EQ(ShownLength(), int64_t(text::EncodeStored(QString::fromStdString(original)).size()));
    c.edit();
    EXPECT_EQ(ShownLength(),
              int64_t(text::EncodeStored(QString::fromStdString(c.expected)).size()));
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(text::DecodeStored(StoredText()), QString::fromStdString(c.expected));
    // Back to the original for the next case.
    EditorOf(*form)->document()->undo();
    EditorOf(*form)->document()->setModified(false);
    ASSERT_TRUE(form->Session()
                    .Store()
                    .SaveTitleText(text::EncodeStored(QString::fromStdString(original)))
                    .IsOk());
  }
}

// Undo gives back the lines an edit removed or joined with their own ends, so that saving after
// typing elsewhere stores them as they were (a lone LF once came back as CR LF).
TEST_F(EditorControlTest, Undo_GivesBackTheLineEndsOfTheLinesItRestores) {
  const std::string original = "A\nB\rC";
  const struct {
    const char* name;
    int from, to;  // the selection, or the caret where from == to
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  } cases[] = {
      {"Backspace joins B to A", 2, 2, Qt::Key_Backspace},
      {"Delete joins B to A", 1, 1, Qt::Key_Delete},
      {"Backspace joins C to B", 4, 4, Qt::Key_Backspace},
      {"delete line A", 0, 2, Qt::Key_Delete},
      {"delete lines A and B", 0, 4, Qt::Key_Delete},
      {"delete from the end of A to the end of B", 1, 3, Qt::Key_Backspace},
      {"cut line B", 2, 4, Qt::Key_X, Qt::ControlModifier},
      {"type over two line ends", 1, 5, Qt::Key_Q},
  };
  OpenOn({{0, "甲", original}, {0, "乙", "p"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReloadFirst();
    PutSelection(c.from, c.to);
    QTest::keyClick(EditorOf(*form), c.key, c.modifiers);
    ASSERT_NE(EditorText().toStdString(), "A\nB\nC") << "the edit changed nothing";
    QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(EditorText().toStdString(), "A\nB\nC");
    EXPECT_EQ(ShownLength(), int64_t(original.size()));
    EditorOf(*form)->moveCursor(QTextCursor::End);
    Type(QStringLiteral("x"));
    EXPECT_EQ(ShownLength(), int64_t(original.size() + 1));
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(StoredText(), original + "x");
    ASSERT_TRUE(form->Session().Store().SaveTitleText(original).IsOk());  // for the next case
  }
}

// Removing a whole line, or the break after an empty one, leaves the line above ending as it
// did, by every route (Qt drops such a line's block, which held the end of the line above).
TEST_F(EditorControlTest, RemovingWholeLines_KeepsTheEndOfTheLineAbove) {
  const struct {
    const char* name;
    std::string original;
    int from, to;
    std::function<void()> edit;
    std::string expected;
  } cases[] = {
      {"Backspace after an empty line", "A\n\rC", 3, 3,
       [this] { QTest::keyClick(EditorOf(*form), Qt::Key_Backspace); }, "A\nC"},
      {"Delete on an empty line", "A\n\rC", 2, 2,
       [this] { QTest::keyClick(EditorOf(*form), Qt::Key_Delete); }, "A\nC"},
      {"Delete menu on line B", "A\nB\rC", 2, 4, [this] { form->Commands().Entry("edit.delete")->trigger(); }, "A\nC"},
      {"Cut menu on line B", "A\nB\rC", 2, 4, [this] { form->Commands().Entry("edit.cut")->trigger(); }, "A\nC"},
      {"Delete key on line B", "A\nB\rC", 2, 4,
       [this] { QTest::keyClick(EditorOf(*form), Qt::Key_Delete); }, "A\nC"},
      {"typing over line B", "A\nB\rC", 2, 4, [this] { Type(QStringLiteral("x")); }, "A\nxC"},
      {"paste over line B", "A\nB\rC", 2, 4,
       [this] {
         QApplication::clipboard()->setText(QStringLiteral("p\nq"));
         form->Commands().Entry("edit.paste")->trigger();
       },
       "A\np\r\nqC"},
  };
  OpenOn({{0, "甲", "x"}, {0, "乙", "p"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(form->Session().Store().SaveTitleText(c.original).IsOk());
    ReloadFirst();
    PutSelection(c.from, c.to);
    c.edit();
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownLength(), int64_t(c.expected.size()));
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(StoredText(), c.expected);
    // One undo step gives the line back, with its end.
    QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ShownLength(), int64_t(c.original.size()));
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(StoredText(), c.original);
  }
}

// Keys that change lines beside a stray byte kept from the stored text, and their undo and
// redo: the editor shows what it stores, and undo gives back the stored bytes (Qt's own key
// handling inside the editor's undo step once crashed here, reading lines it had removed).
TEST_F(EditorControlTest, LineEditsBesideStrayBytes_UndoAndRedoAsStored) {
  const std::string original = "x\xE9\r\nA\nB\n\nC"s;
  const struct {
    const char* name;
    int from, to;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  } cases[] = {
      {"Enter", 3, 3, Qt::Key_Return},
      {"Backspace joins A to the stray byte's line", 3, 3, Qt::Key_Backspace},
      {"Delete joins it to A", 2, 2, Qt::Key_Delete},
      {"typing over the stray byte and two lines", 1, 6, Qt::Key_Q},
      {"Delete over them", 1, 6, Qt::Key_Delete},
      {"cut", 1, 8, Qt::Key_X, Qt::ControlModifier},
  };
  auto command = [this](QKeySequence::StandardKey which) {
    const QKeyCombination first = QKeySequence::keyBindings(which).value(0)[0];
    QTest::keyClick(EditorOf(*form), first.key(), first.keyboardModifiers());
  };
  OpenOn({{0, "甲", "x"}, {0, "乙", "p"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(form->Session().Store().SaveTitleText(original).IsOk());
    ReloadFirst();
    const QString loaded = EditorText();
    PutSelection(c.from, c.to);
    QTest::keyClick(EditorOf(*form), c.key, c.modifiers);
    QCoreApplication::processEvents();
    const QString edited = EditorText();
    ASSERT_NE(edited, loaded);
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(text::StoredToEditor(StoredText()), edited);
    EXPECT_EQ(ShownLength(), int64_t(StoredText().size()));
    command(QKeySequence::Undo);
    EXPECT_EQ(EditorText(), loaded);
    command(QKeySequence::Redo);
    EXPECT_EQ(EditorText(), edited);
    command(QKeySequence::Undo);
    form->Commands().Entry("library.save")->trigger();
    EXPECT_EQ(StoredText(), original);
  }
}

// What leaves the editor is the text as stored: the characters, not their stand-ins.
TEST_F(EditorControlTest, Copy_GivesStructuralCharactersAsThemselvesAndPasteTakesThemBack) {
  OpenOn({{0, "甲", "h\uFDD0i\r\nj\u2028k"}});
  form->Commands().Entry("edit.select_all")->trigger();
  form->Commands().Entry("edit.copy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("h\uFDD0i\nj\u2028k"));
  EditorOf(*form)->moveCursor(QTextCursor::End);
  form->Commands().Entry("edit.paste")->trigger();
  form->Commands().Entry("library.save")->trigger();
  EXPECT_EQ(text::DecodeStored(StoredText()), QString::fromUtf8("h\uFDD0i\r\nj\u2028kh\uFDD0i\r\nj\u2028k"));
}

// What the editor shows is what is stored and read back. A stray byte kept from the stored text
// is stored as that byte while it stands alone; once an edit puts it before a byte it pairs with
// (E9 73 is 閟), the editor shows U+FFFD and stores it. Halves of characters pasted from outside
// never become bytes; text copied within the program keeps its stray bytes.
TEST_F(EditorControlTest, StrayBytesNeverPairWithTheirNewNeighbour) {
  const QString r(QChar(0xFFFD));
  const QString stray(QChar(0xDCE9));
  OpenOn({{0, "甲", "x"}, {0, "乙", "y"}});
  ASSERT_TRUE(form->Session().Store().SaveTitleText("caf\xE9 s"s).IsOk());
  Select(1);
  Select(0);
  ASSERT_EQ(EditorText(), "caf" + stray + " s");

  PutCaret(4);
  QTest::keyClick(EditorOf(*form), Qt::Key_Delete);
  EXPECT_EQ(EditorText(), "caf" + r + "s");
  form->Commands().Entry("library.save")->trigger();
  EXPECT_EQ(StoredText(), "caf\x84\x31\xA4\x37s"s);
  EXPECT_EQ(text::StoredToEditor(StoredText()), EditorText());
  EditorOf(*form)->undo();
  EXPECT_EQ(EditorText(), "caf" + stray + " s") << "one undo takes the edit and its mark back";

  // Copied within the program, the byte stays a byte where it stands alone.
  QTextCursor select(EditorOf(*form)->document());
  select.setPosition(3);
  select.setPosition(4, QTextCursor::KeepAnchor);
  EditorOf(*form)->setTextCursor(select);
  form->Commands().Entry("edit.copy")->trigger();
  EditorOf(*form)->moveCursor(QTextCursor::End);
  form->Commands().Entry("edit.paste")->trigger();
  EXPECT_EQ(EditorText(), "caf" + stray + " s" + stray);

  // From outside, a lone surrogate is no character: U+FFFD, not the byte B0 before 'A' (癆).
  // The byte before it would pair with U+FFFD's first byte (E9 84): U+FFFD too.
  QApplication::clipboard()->setText(QString(QChar(0xDCB0)) + "A");
  form->Commands().Entry("edit.paste")->trigger();
  EXPECT_EQ(EditorText(), "caf" + stray + " s" + r + r + "A");
  form->Commands().Entry("library.save")->trigger();
  EXPECT_EQ(text::StoredToEditor(StoredText()), EditorText());
  EXPECT_EQ(StoredText(), "caf\xE9 s\x84\x31\xA4\x37\x84\x31\xA4\x37" "A"s);
}

}  // namespace
}  // namespace veltrane::testing
