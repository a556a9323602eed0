// The chapter split's preview as ticks change: each part's size, the preamble and the summary
// always agree with the ticked headings, and a size is never cut by its column.
#include "dialogs/chapter_split_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace veltrane {
namespace {

constexpr int kTitleColumn = 1;
constexpr int kSizeColumn = 2;

QString Bytes(qint64 n) { return QLocale().toString(n) + QString::fromUtf8(" 字节"); }

class ChapterSplitDialogTest : public ::testing::Test {
 protected:
  // Headings at the given byte offsets of a text of textBytes bytes.
  void Show(std::vector<qint64> offsets, qint64 textBytes) {
    FOffsets = std::move(offsets);
    FTextBytes = textBytes;
    auto find = [this](const QString&, QString*) {
      std::vector<TChapterSplitDialog::Heading> headings;
      for (size_t i = 0; i < FOffsets.size(); ++i) {
        headings.push_back({int(i) * 3 + 1, QString::fromUtf8("第%1章").arg(i + 1), FOffsets[i]});
      }
      return headings;
    };
    auto preamble = [](qint64 end) { return QString::number(end); };
    FDialog = std::make_unique<TChapterSplitDialog>(QString::fromUtf8("书"), textBytes, find,
                                                    preamble, QString());
    FDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FDialog.get()));
  }

  void Tick(int row, bool ticked) {
    FDialog->HeadingList->topLevelItem(row)->setCheckState(kTitleColumn,
                                                           ticked ? Qt::Checked : Qt::Unchecked);
  }

  // What the preview must show for these ticks, worked out from scratch.
  void ExpectAgreesWith(const std::vector<bool>& ticked) {
    std::vector<int> chosen;
    for (size_t i = 0; i < ticked.size(); ++i) {
      if (ticked[i]) chosen.push_back(int(i));
    }
    EXPECT_EQ(FDialog->Chosen(), chosen);
    const QTreeWidget* list = FDialog->HeadingList;
    for (size_t i = 0; i < ticked.size(); ++i) {
      SCOPED_TRACE(i);
      QString size;
      if (ticked[i]) {
        qint64 end = FTextBytes;
        for (size_t j = i + 1; j < ticked.size(); ++j) {
          if (ticked[j]) {
            end = FOffsets[j];
            break;
          }
        }
        size = Bytes(end - FOffsets[i]);
      }
      EXPECT_EQ(list->topLevelItem(int(i))->text(kSizeColumn), size);
    }
    const qint64 preambleEnd = chosen.empty() ? FTextBytes : FOffsets[size_t(chosen[0])];
    // The preview shows the first 4,000 bytes of a long preamble.
    EXPECT_EQ(FDialog->PreambleView->toPlainText(),
              QString::number(std::min<qint64>(preambleEnd, 4000)));
    EXPECT_TRUE(FDialog->PreambleLabel->text().contains(Bytes(preambleEnd)));
    EXPECT_TRUE(FDialog->SummaryLabel->text().contains(
        QString::fromUtf8("勾选的 %1 个").arg(chosen.size())));
    EXPECT_EQ(FDialog->OkButton->isEnabled(), !chosen.empty());
  }

  std::vector<qint64> FOffsets;
  qint64 FTextBytes = 0;
  std::unique_ptr<TChapterSplitDialog> FDialog;
};

TEST_F(ChapterSplitDialogTest, SizesPreambleAndSummaryFollowEveryTick) {
  Show({10, 25, 300, 301, 4000, 4100, 90000}, 123456);
  std::vector<bool> ticked(7, true);
  ExpectAgreesWith(ticked);
  // The first, the last, neighbours, all off and back on, then a random walk.
  const int steps[] = {0, 6, 3, 2, 4, 1, 5, 0, 6, 3, 2, 4, 1, 5};
  for (const int row : steps) {
    SCOPED_TRACE(row);
    ticked[size_t(row)] = !ticked[size_t(row)];
    Tick(row, ticked[size_t(row)]);
    ExpectAgreesWith(ticked);
  }
  std::mt19937 random(7);
  for (int k = 0; k < 200; ++k) {
    const int row = int(random() % 7);
    ticked[size_t(row)] = !ticked[size_t(row)];
    Tick(row, ticked[size_t(row)]);
  }
  ExpectAgreesWith(ticked);
  // Setting a tick a row already has changes nothing.
  Tick(3, ticked[3]);
  ExpectAgreesWith(ticked);
}

TEST_F(ChapterSplitDialogTest, ColumnsHoldTheLongestSizeAndLineNumber) {
  // Unticking all but the first heading makes its part the whole text: the widest size there
  // can be, which the column must show uncut.
  std::vector<qint64> offsets;
  for (int i = 0; i < 400; ++i) offsets.push_back(i * 25000);
  Show(offsets, 9999999999);
  for (int i = 1; i < 400; ++i) Tick(i, false);
  const QTreeWidget* list = FDialog->HeadingList;
  const QFontMetrics metrics(list->font());
  const QString widest = list->topLevelItem(0)->text(kSizeColumn);
  EXPECT_EQ(widest, Bytes(9999999999));
  EXPECT_GT(list->header()->sectionSize(kSizeColumn), metrics.horizontalAdvance(widest));
  const QString lastLine = list->topLevelItem(399)->text(0);
  EXPECT_GT(list->header()->sectionSize(0), metrics.horizontalAdvance(lastLine));
}

}  // namespace
}  // namespace veltrane
