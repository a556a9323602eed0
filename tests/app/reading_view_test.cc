// The reading view on a small outline of two books: chapter after chapter whatever their depth,
// places and history through the window's source, the footer, the colours and no edits.
#include "app/reading_view/reading_view.h"

#include <map>
#include <vector>

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/reading_view/reading_page.h"
#include "app/reading_view/reading_source.h"

namespace veltrane {
namespace {

using Node = Outline::Node;

// Checks ReadingView against an outline held in memory: seven titles in two books, of which three
// have a text. The view asks the source for titles, texts and places, and reports back the places
// it leaves and the titles it shows. Tests drive it with keys or direct calls, then read the
// outcome from the view, its page and its footer, and from the source's public maps. The colours
// are kept in a separate preferences object that the view is given by pointer.
class FakeSource : public ReadingSource {
 public:
  FakeSource() {
    book = outline.Append(nullptr, "book");
    first = outline.Append(book, "one");
    empty = outline.Append(book, "none");
    volume = outline.Append(book, "volume");
    third = outline.Append(volume, "three");
    poems = outline.Append(nullptr, "poems");
    poem = outline.Append(poems, "poem");
    QString long_text;
    for (int i = 0; i < 300; ++i) long_text += QStringLiteral("　　第一章的第%1段，天色渐晚。\n").arg(i);
    texts[first] = long_text;
    texts[third] = QStringLiteral("第三章\n很短。");
    texts[poem] = QStringLiteral("床前明月光");
    names = {{book, u"小说"_qs}, {first, u"第一章"_qs}, {empty, u"空"_qs}, {volume, u"卷二"_qs},
             {third, u"第三章"_qs}, {poems, u"诗集"_qs}, {poem, u"静夜思"_qs}};
  }
  const Outline& Titles() const override { return outline; }
  // Throws for a node that has no entry, so a title added to the outline needs a name in the map
  // too.
  QString TitleName(const Node* node) const override { return names.at(node); }
  bool HasText(const Node* node) const override { return texts.count(node) != 0; }
  // A title without a text is read successfully as an empty string; only the node marked
  // unreadable fails, and then the text is left untouched.
  bool Text(const Node* node, QString* text, QString* error) override {
    if (node == unreadable) {
      *error = u"Cannot read file lib.dat"_qs;
      return false;
    }
    *text = texts.count(node) ? texts.at(node) : QString();
    return true;
  }
  // Counts two bytes for each QString unit, so the five characters of the poem give 10. Titles
  // without a text give 0 and never reach at(), which would throw.
  int64_t StoredSize(const Node* node) override { return HasText(node) ? texts.at(node).size() * 2 : 0; }
  // A title that was never left has no entry and starts at offset 0.
  int32_t Place(const Node* node) override { return places.count(node) ? places.at(node) : 0; }
  void SetPlace(const Node* node, int32_t top) override { places[node] = top; }
  void Shown(Node* node) override { shown.push_back(node); }
  // Gives the title shown before the latest one: after the first and third chapters it is the
  // first. With fewer than two entries there is nowhere to go back to.
  Node* BackTarget() override { return shown.size() > 1 ? shown[shown.size() - 2] : nullptr; }
  Node* ForwardTarget() override { return nullptr; }

  Outline outline;
  Node *book, *first, *empty, *volume, *third, *poems, *poem;
  // Null matches no title, so every text can be read until a test sets this.
  const Node* unreadable = nullptr;
  std::map<const Node*, QString> texts, names;
  std::map<const Node*, int32_t> places;
  std::vector<Node*> shown;
};

class ReadingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FView.resize(900, 600);
    FView.show();
    QString error;
    ASSERT_TRUE(FView.Open(FSource.first, 0, &error)) << error.toStdString();
  }
  FakeSource FSource;
  ReadingPreferences FPreferences;
  // Declared after the source and the preferences it points to, so that it is destroyed before
  // them.
  ReadingView FView{&FSource, &FPreferences};
};

TEST_F(ReadingViewTest, PagingPastTheEnd_GoesOnToTheNextTitleWithText_AndBackToThePreviousEnd) {
  int pages = 0;
  while (FView.Current() == FSource.first) {
    ASSERT_TRUE(FView.Forward());
    // Ends the test if Forward keeps reporting success without ever leaving the chapter.
    ASSERT_LT(++pages, 1000);
  }
  EXPECT_GT(pages, 3);
  EXPECT_EQ(FView.Current(), FSource.third);  // "none" has no text; "volume" neither
  EXPECT_EQ(FView.Page()->TopOffset(), 0);
  ASSERT_TRUE(FView.Backward());
  EXPECT_EQ(FView.Current(), FSource.first);
  // Paging back enters the previous chapter at its end, so reading backwards goes on without a
  // jump.
  EXPECT_TRUE(FView.Page()->AtEnd());
  // Across books too, and nothing after the last title.
  ASSERT_TRUE(FView.NextChapter());
  // The first call reaches the third chapter and the second the poem, passing over its book, which
  // has no text of its own.
  ASSERT_TRUE(FView.NextChapter());
  EXPECT_EQ(FView.Current(), FSource.poem);
  EXPECT_FALSE(FView.NextChapter());
  EXPECT_FALSE(FView.Forward());
  EXPECT_EQ(FView.Current(), FSource.poem);
  EXPECT_TRUE(FView.FooterText().contains(u"已是最后一页"_qs));
}

TEST_F(ReadingViewTest, KeysPageAndLeave_KeepingTheTitlesPlace) {
  QTest::keyClick(&FView, Qt::Key_Space);
  QTest::keyClick(&FView, Qt::Key_PageDown);
  const int top = FView.Page()->TopOffset();
  EXPECT_GT(top, 0);
  QTest::keyClick(&FView, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_LT(FView.Page()->TopOffset(), top);
  QTest::keyClick(&FView, Qt::Key_PageDown);
  // One page back and one forward must land on exactly the same offset, not merely near it.
  EXPECT_EQ(FView.Page()->TopOffset(), top);

  Node* left = nullptr;
  int32_t leftAt = -1;
  // Title and offset are read while the signal is being delivered, which shows that the view still
  // holds its place when it announces leaving.
  QObject::connect(&FView, &ReadingView::Left, [&] {
    left = FView.Current();
    leftAt = FView.Page()->TopOffset();
  });
  QTest::keyClick(&FView, Qt::Key_N);  // the next chapter; the first keeps its place
  // The place is handed to the source on changing chapters, not only on leaving the view.
  EXPECT_EQ(FSource.places[FSource.first], top);
  QTest::keyClick(&FView, Qt::Key_Escape);
  EXPECT_EQ(left, FSource.third);
  EXPECT_EQ(leftAt, 0);
  // Back in the history returns to the first chapter where it was left.
  QTest::keyClick(&FView, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(FView.Current(), FSource.first);
  EXPECT_EQ(FView.Page()->TopOffset(), top);
}

TEST_F(ReadingViewTest, EditingKeys_AreAnsweredInTheFooter_AndChangeNothing) {
  const QString before = FView.Page()->Text();
  for (int key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) {
    QTest::keyClick(&FView, Qt::Key(key));
  }
  QTest::keyClick(&FView, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(FView.Page()->Text(), before);
  EXPECT_EQ(FView.Page()->Text(), FSource.texts[FSource.first]);  // shown as stored
  EXPECT_TRUE(FView.FooterText().contains(u"阅读模式不能修改正文"_qs));
}

TEST_F(ReadingViewTest, Footer_NamesBookAndChapter_WithPercentagesAndTimeLeft) {
  const QString footer = FView.FooterText();
  EXPECT_TRUE(footer.startsWith(u"小说　｜　第一章（"_qs)) << footer.toStdString();
  // Indents and line ends are not counted. Each of the 300 paragraphs has 12 other characters
  // besides its number, which makes 3600, and the numbers 0 to 299 add 10 + 180 + 600 = 790
  // digits: 4390 in all.
  EXPECT_TRUE(footer.contains(QStringLiteral("（%1 字）").arg(4390))) << footer.toStdString();
  EXPECT_TRUE(footer.contains(u"本章 "_qs));
  EXPECT_TRUE(footer.contains(u"全书 "_qs));
  EXPECT_TRUE(footer.contains(u"剩余约"_qs));
  FView.Page()->ShowEnd();
  EXPECT_TRUE(FView.FooterText().contains(u"本章 100%"_qs));
  EXPECT_FALSE(FView.FooterText().contains(u"全书 100%"_qs));  // the third chapter is left
}

// The view writes each choice into the preferences object it was given, and the third press comes
// back to the first theme.
TEST_F(ReadingViewTest, ColoursCycleThroughDayEyeCareNight_AndAreKept) {
  EXPECT_EQ(FPreferences.theme, ReadingTheme::Day);
  QTest::keyClick(&FView, Qt::Key_T);
  EXPECT_EQ(FPreferences.theme, ReadingTheme::EyeCare);
  QTest::keyClick(&FView, Qt::Key_T);
  EXPECT_EQ(FPreferences.theme, ReadingTheme::Night);
  EXPECT_TRUE(FView.FooterText().contains(u"夜间"_qs));
  QTest::keyClick(&FView, Qt::Key_T);
  EXPECT_EQ(FPreferences.theme, ReadingTheme::Day);
}

TEST_F(ReadingViewTest, ChapterList_MarksTheCurrentTitle_AndEnterJumps) {
  QTest::keyClick(&FView, Qt::Key_M);
  ASSERT_TRUE(FView.ChapterListShown());
  auto* list = FView.findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 5);  // the book and its four titles
  EXPECT_TRUE(list->currentItem()->text().startsWith(u"▶"_qs));
  // Rows follow the outline and include titles without a text: the book is 0, then come 第一章, 空, 卷二
  // and 第三章. The other book is not listed.
  list->setCurrentRow(4);  // 第三章
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(FView.ChapterListShown());
  EXPECT_EQ(FView.Current(), FSource.third);
  EXPECT_FALSE(FView.FooterText().contains(u"不能修改"_qs));  // Enter chose, it edited nothing
}

TEST_F(ReadingViewTest, AnUnreadableText_IsSaidAndTheViewStaysWhereItWas) {
  // HasText still says yes for this title, so the view picks it as the next chapter and finds out
  // only when it reads the text.
  FSource.unreadable = FSource.third;
  EXPECT_FALSE(FView.NextChapter());
  EXPECT_EQ(FView.Current(), FSource.first);
  EXPECT_TRUE(FView.FooterText().contains(u"Cannot read file lib.dat"_qs));
}

}  // namespace
}  // namespace veltrane
