// Reading places (each title opens where its reader left it, also after a restart) and the back
// and forward walk between the titles shown.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <fstream>
#include <vector>

#include "app/command_table.h"
#include "app/library_session/library_session.h"
#include "app/library_session/reading_places.h"
#include "library/library_store.h"
#include "library/reading_positions.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

class MainFormReadingTest : public MainFormTest {
 protected:
  // A text long enough to scroll: "第N行" on each of 400 lines.
  static std::string LongText(const char* tag) {
    std::string text;
    for (int i = 1; i <= 400; ++i) text += std::string(tag) + std::to_string(i) + "行\r\n";
    return text;
  }
  void WriteBooks() {
    WriteLibrary({{0, "甲", LongText("甲")}, {0, "乙", LongText("乙")}, {0, "丙", "丙的文字"}});
  }
  // Reads to line 250 of the shown text and puts the caret on line 260.
  void ReadOn() {
    EditorOf(*form)->verticalScrollBar()->setValue(250);
    QTextCursor caret(EditorOf(*form)->document()->findBlockByNumber(259));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    // Moving the caret must not move the view: put it there without scrolling.
    const int scrolled = EditorOf(*form)->verticalScrollBar()->value();
    EditorOf(*form)->setTextCursor(caret);
    EditorOf(*form)->verticalScrollBar()->setValue(scrolled);
  }
  int Caret() const { return EditorOf(*form)->textCursor().position(); }
  int FirstLine() const { return EditorOf(*form)->cursorForPosition(QPoint(0, 0)).blockNumber(); }
  Outline::Node* Node(int position) const {
    return form->Session().Store().GetOutline().AtPosition(position);
  }
  int ShownPosition() const {
    return form->Session().Store().GetOutline().PositionOf(form->Session().Store().CurrentNode());
  }
  std::filesystem::path PositionsFile() const { return ReadingPositions::FileFor(Paths().outline); }
};

TEST_F(MainFormReadingTest, PlaceRestoredAfterASwitchAndAfterARestart) {
  WriteBooks();
  Open();
  Select(0);
  ReadOn();
  const int caret = Caret();
  const int first = FirstLine();
  ASSERT_GT(first, 200);
  Select(1);
  EXPECT_EQ(Caret(), 0) << "a title never read opens at its start";
  EXPECT_EQ(FirstLine(), 0);
  Select(0);
  EXPECT_EQ(Caret(), caret);
  EXPECT_EQ(FirstLine(), first);

  Reopen();
  EXPECT_TRUE(std::filesystem::exists(PositionsFile()));
  Select(0);
  EXPECT_EQ(Caret(), caret);
  EXPECT_EQ(FirstLine(), first);

  // Compaction moves every record: 乙's moves once 甲 has grown. The place follows its title.
  Select(1);
  ReadOn();
  const int bookCaret = Caret();
  const int bookFirst = FirstLine();
  Select(0);
  EditorOf(*form)->moveCursor(QTextCursor::Start);
  Type(QString::fromUtf8("序"));
  Select(2);
  const int32_t before = form->Session().Store().GetOutline().TextOffset(Node(1));
  form->Commands().Entry("library.compact")->trigger();
  ASSERT_NE(form->Session().Store().GetOutline().TextOffset(Node(1)), before);
  Reopen();
  Select(1);
  EXPECT_EQ(Caret(), bookCaret);
  EXPECT_EQ(FirstLine(), bookFirst);
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormReadingTest, PlaceKeptThroughTitlesAddedAndMovedAbove) {
  WriteBooks();
  Open();
  Select(1);
  ReadOn();
  const int caret = Caret();
  Select(2);
  // A new title before the book, then the last title moved to the very top.
  Select(0);
  form->Commands().Entry("title.add")->trigger();
  ASSERT_TRUE(form->Session().Model()->MoveTitleBefore(form->Session().Model()->IndexOf(Node(3)),
                                                       form->Session().Model()->IndexOf(Node(0))));
  form->Session().Store().MarkOutlineChanged();
  Reopen();
  Outline::Node* book = nullptr;
  for (int i = 0; i < form->Session().Store().GetOutline().Count(); ++i) {
    if (form->Session().Store().GetOutline().Title(Node(i)) == "\xD2\xD2") book = Node(i);  // 乙
  }
  ASSERT_NE(book, nullptr);
  OutlineOf(*form)->SelectTitle(form->Session().Model()->IndexOf(book));
  EXPECT_EQ(Caret(), caret);
}

TEST_F(MainFormReadingTest, EditedTextOpensAtItsNewPlaceAndAPlacePastTheEndIsClamped) {
  WriteBooks();
  Open();
  Select(0);
  ReadOn();
  // The text is shortened where the reader is: it is stored anew, with the caret where it is now.
  QTextCursor cut(EditorOf(*form)->document());
  cut.setPosition(Caret());
  cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cut.removeSelectedText();
  const int caret = Caret();
  Select(1);
  Select(0);
  EXPECT_EQ(Caret(), caret);

  // A side file whose place lies past the end of the text it names (written by hand here).
  EXPECT_TRUE(Close());
  ReadingPositions positions;
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    std::string text;
    ASSERT_TRUE(store.LoadTitleText(store.GetOutline().AtPosition(2), &text).IsOk());
    positions.Set({store.GetOutline().TextOffset(store.GetOutline().AtPosition(2)),
                   int32_t(text.size()), 100000, 100000});
  }
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), PositionsFile(), positions.Encode()).IsOk());
  Open();
  Select(2);
  EXPECT_EQ(Caret(), EditorOf(*form)->document()->characterCount() - 1);
  EXPECT_TRUE(messages->errors.empty());
}

// A place kept from before the text changed (or written by hand) can fall between the two halves
// of a character: the caret goes to the character's start, and typing there keeps it whole.
TEST_F(MainFormReadingTest, PlaceInsideACharacter_IsMovedToItsStartAndTypingKeepsItWhole) {
  const std::string stored = text::EncodeStored(QString::fromUtf8("𠀀𠀁"));
  WriteLibrary({{0, "甲", "𠀀𠀁"}, {0, "乙", "乙"}});
  ReadingPositions positions;
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    positions.Set({store.GetOutline().TextOffset(store.GetOutline().AtPosition(0)),
                   int32_t(stored.size()), 3, 1});
  }
  ASSERT_TRUE(ReadingPositions::Write(Env::Default(), PositionsFile(), positions.Encode()).IsOk());
  Open();
  Select(0);
  EXPECT_EQ(Caret(), 2);
  Type(QString::fromUtf8("好"));
  Select(1);
  std::string saved;
  ASSERT_TRUE(form->Session().Store().LoadTitleText(Node(0), &saved).IsOk());
  EXPECT_EQ(saved, text::EncodeStored(QString::fromUtf8("𠀀好𠀁")));
}

TEST_F(MainFormReadingTest, MissingDamagedOrForeignSideFiles_OpenQuietlyAtTheStart) {
  WriteBooks();
  Open();
  Select(0);
  ReadOn();
  Select(1);
  EXPECT_TRUE(Close());
  const std::string good = ReadFile(PositionsFile());
  std::string foreign;
  {
    ReadingPositions other;
    other.Set({0, 77, 500, 500});  // a place of another library's record at the same offset
    foreign = other.Encode();
  }
  const struct {
    const char* what;
    std::string bytes;  // empty: no file
  } cases[] = {{"missing", ""}, {"cut short", good.substr(0, good.size() / 2)},
               {"garbage", std::string(64, '\x7F')}, {"from another library", foreign}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(PositionsFile());
    if (!c.bytes.empty()) std::ofstream(PositionsFile(), std::ios::binary) << c.bytes;
    std::ofstream(PositionsFile().string() + ".new") << "left over by a crash";
    AgeLibraryFiles();
    Open();
    Select(0);
    EXPECT_EQ(Caret(), 0);
    EXPECT_EQ(FirstLine(), 0);
    EXPECT_TRUE(messages->errors.empty());
    EXPECT_TRUE(messages->informations.empty());
    EXPECT_TRUE(Close());
    EXPECT_TRUE(LibraryFilesUntouched()) << "places never change the library's own files";
  }
}

TEST_F(MainFormReadingTest, BackAndForwardWalkTheTitlesShownAndSkipDeletedOnes) {
  WriteLibrary({{0, "一", "1"}, {0, "二", "2"}, {0, "三", "3"}, {0, "四", "4"}});
  Open();
  for (int i : {0, 1, 2}) Select(i);
  const auto key = [&](Qt::Key k) { QTest::keyClick(OutlineOf(*form), k, Qt::AltModifier); };
  key(Qt::Key_Left);
  EXPECT_EQ(ShownPosition(), 1);
  key(Qt::Key_Left);
  EXPECT_EQ(ShownPosition(), 0);
  key(Qt::Key_Left);
  EXPECT_EQ(ShownPosition(), 0) << "nothing before the first title shown";
  key(Qt::Key_Right);
  EXPECT_EQ(ShownPosition(), 1);
  // The View menu's entries follow the history.
  form->Commands().Refresh("menu.view");
  EXPECT_TRUE(form->Commands().Entry("view.back")->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("view.forward")->isEnabled());
  // A title chosen by hand cuts off what lay ahead.
  Select(3);
  form->Commands().Refresh("menu.view");
  EXPECT_FALSE(form->Commands().Entry("view.forward")->isEnabled());
  // History now: 一, 二, 四. Deleting 二 drops it from the history.
  Select(1);
  Outline::Node* two = form->Session().Store().CurrentNode();
  OutlineOf(*form)->setFocus();
  form->Commands().Entry("title.delete")->trigger();
  ASSERT_EQ(form->Session().Store().GetOutline().Count(), 3);
  const std::vector<Outline::Node*>& entries = form->Session().Reading().History().Entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), two), 0);
  EXPECT_GE(entries.size(), 2u);
  // Walking back from the last title shown reaches only titles that exist.
  while (form->Session().Reading().History().CanGoBack()) {
    key(Qt::Key_Left);
    ASSERT_NE(form->Session().Store().CurrentNode(), nullptr);
  }
  EXPECT_EQ(ShownPosition(), 0);
  // The mouse's back button does the same as Alt+Left.
  Select(0);
  Select(2);
  QTest::mouseClick(EditorOf(*form)->viewport(), Qt::BackButton);
  EXPECT_EQ(ShownPosition(), 0);
  QTest::mouseClick(OutlineOf(*form)->viewport(), Qt::ForwardButton);
  EXPECT_EQ(ShownPosition(), 2);
}

// Back lands on titles the reader stayed on or chose, not on every title the arrow keys passed.
TEST_F(MainFormReadingTest, TitlesPassedWithTheArrowKeys_JoinTheHistoryOnlyOnceReadOrChosen) {
  WriteLibrary({{0, "一", "1"}, {0, "二", "2"}, {0, "三", "3"}, {0, "四", "4"}, {0, "五", "5"}});
  Open();
  Select(0);
  auto outlineKey = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), key, modifiers);
    QCoreApplication::processEvents();
  };
  auto shown = [&] {
    return form->Session().Store().GetOutline().PositionOf(form->Session().Store().CurrentNode());
  };
  outlineKey(Qt::Key_Down);
  outlineKey(Qt::Key_Down);
  ASSERT_EQ(shown(), 2);
  outlineKey(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(shown(), 0) << "二 and 三 were only passed";

  outlineKey(Qt::Key_Down);
  QTest::qWait(ReadingPlaces::kSettleMs + 300);  // read for a while
  outlineKey(Qt::Key_Down);
  outlineKey(Qt::Key_Return);  // chosen
  outlineKey(Qt::Key_Down);
  ASSERT_EQ(shown(), 3);
  outlineKey(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(shown(), 2) << "三 was chosen with Enter";
  outlineKey(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(shown(), 1) << "二 was read for a second";
  outlineKey(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(shown(), 0);
}

TEST_F(MainFormReadingTest, LibraryShownReadOnly_StillOpensTitlesWhereTheyWereLeftAfterARestart) {
  // A damaged outline: the two books before the bad line are shown, read-only.
  WriteLibrary({{0, "甲", LongText("甲")}, {0, "乙", LongText("乙")}, {2, "坏", "x"}});
  AgeLibraryFiles();
  Open();
  ASSERT_EQ(form->Session().Model()->rowCount(), 2);
  Select(0);
  ReadOn();
  const int caret = Caret();
  const int first = FirstLine();
  Select(1);
  ASSERT_TRUE(Close());
  EXPECT_TRUE(LibraryFilesUntouched()) << "places go to their own file only";
  Open();
  Select(0);
  EXPECT_EQ(Caret(), caret);
  EXPECT_EQ(FirstLine(), first);
}

}  // namespace
}  // namespace veltrane::testing
