// The reading view's page: paging by whole lines keeps the last line of a page as the first of
// the next, walks every character of the text in order, and shows the text as it is.
#include "app/reading_view/reading_page.h"

#include <random>

#include <QString>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// A chapter of paragraphs of mixed lengths with blank lines, an indent, a character beyond the
// basic plane and one paragraph far longer than a page.
QString Chapter() {
  QString text;
  std::mt19937 random(7);
  for (int p = 0; p < 120; ++p) {
    if (p % 9 == 4) {
      text += u'\n';  // a blank line
      continue;
    }
    text += QStringLiteral("　　");
    const int length = p == 60 ? 6000 : int(random() % 300);
    for (int i = 0; i < length; ++i) {
      if (i % 97 == 50) {
        text += QString::fromUcs4(U"𠀋", 1);
      } else {
        text += QChar(u'一' + int(random() % 2000));
      }
      if (i % 23 == 22) text += u'。';
    }
    text += u'\n';
  }
  text += QStringLiteral("全书完");
  return text;
}

class ReadingPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPage.resize(640, 480);
    FPage.SetFontPixelSize(20);
    FPage.SetColumnCharacters(24);
    FPage.SetText(Chapter());
  }
  ReadingPage FPage;
};

TEST_F(ReadingPageTest, PagingForward_CoversEveryCharacterOnceInOrder_KeepingTheLastLine) {
  const int size = int(FPage.Text().size());
  ASSERT_TRUE(FPage.AtStart());
  int coveredTo = FPage.EndOffset();
  int pages = 1;
  while (!FPage.AtEnd()) {
    const int oldTop = FPage.TopOffset(), oldEnd = FPage.EndOffset();
    ASSERT_TRUE(FPage.PageForward());
    ++pages;
    // The new page starts at the old page's last line: after the old top, before its end.
    EXPECT_GT(FPage.TopOffset(), oldTop);
    EXPECT_LT(FPage.TopOffset(), oldEnd);
    ASSERT_LE(FPage.TopOffset(), coveredTo) << "a gap after offset " << coveredTo;
    coveredTo = FPage.EndOffset();
    ASSERT_LT(pages, 10000);
  }
  EXPECT_EQ(coveredTo, size);
  EXPECT_FALSE(FPage.PageForward());
  EXPECT_GT(pages, 20);
}

TEST_F(ReadingPageTest, PagingBack_ReturnsToTheSamePages) {
  std::vector<int> tops{FPage.TopOffset()};
  for (int i = 0; i < 15 && FPage.PageForward(); ++i) tops.push_back(FPage.TopOffset());
  for (size_t i = tops.size() - 1; i-- > 0;) {
    ASSERT_TRUE(FPage.PageBackward());
    EXPECT_EQ(FPage.TopOffset(), tops[i]) << "page " << i;
  }
  EXPECT_TRUE(FPage.AtStart());
  EXPECT_FALSE(FPage.PageBackward());
}

TEST_F(ReadingPageTest, APlaceInsideALine_ShowsThatLineFirst_AndSurvivesANewWidth) {
  const QString& text = FPage.Text();
  for (const int place : {0, 1, 777, 5000, 20000, int(text.size()) - 2, int(text.size())}) {
    SCOPED_TRACE(place);
    FPage.ShowOffset(place);
    EXPECT_LE(FPage.TopOffset(), place);
    EXPECT_TRUE(FPage.EndOffset() > place || FPage.AtEnd());
    // Never between the two halves of a character.
    EXPECT_FALSE(FPage.TopOffset() > 0 && text.at(FPage.TopOffset()).isLowSurrogate());
  }
  FPage.ShowOffset(20000);
  const int top = FPage.TopOffset();
  FPage.SetColumnCharacters(40);
  EXPECT_LE(FPage.TopOffset(), top);
  EXPECT_GT(FPage.EndOffset(), top);
  FPage.SetFontPixelSize(28);
  EXPECT_LE(FPage.TopOffset(), top);
  EXPECT_GT(FPage.EndOffset(), top);
}

TEST_F(ReadingPageTest, ShortTexts_BlankLinesAndTheEmptyText) {
  FPage.SetText(QStringLiteral("甲\n\n乙"));
  EXPECT_TRUE(FPage.AtStart());
  EXPECT_TRUE(FPage.AtEnd());
  EXPECT_EQ(FPage.EndOffset(), 4);
  FPage.ShowEnd();
  EXPECT_EQ(FPage.TopOffset(), 0);
  FPage.SetText(QString());
  EXPECT_TRUE(FPage.AtEnd());
  EXPECT_FALSE(FPage.PageForward());
  EXPECT_FALSE(FPage.PageBackward());
  EXPECT_EQ(FPage.EndOffset(), 0);
}

TEST_F(ReadingPageTest, ColumnHoldsTheAskedCharacters_CentredWithRoomBetweenLines) {
  FPage.resize(1600, 900);
  FPage.SetColumnCharacters(40);
  FPage.SetFontPixelSize(24);
  const QRect column = FPage.ColumnRect();
  EXPECT_EQ(column.width(), 40 * 24);
  EXPECT_NEAR(column.center().x(), 800, 1);
  EXPECT_EQ(FPage.LineHeight(), 43);  // 1.8 times the face's height
}

}  // namespace
}  // namespace veltrane
