/*
 * Checks the modeless find dialog: its options, when it asks for a search, and what it keeps
 * between uses. Clicks and keys go to the real controls, the spy counts the FindRequested signals,
 * and the getters show the text and options a listener would read. The dialog does no searching
 * itself; it only emits the request.
 */
#include "dialogs/find_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace veltrane {
namespace {

class FindDialogTest : public ::testing::Test {
 protected:
  void Execute() {
    FDialog.Execute();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FDialog));
  }

  TFindDialog FDialog;
  // Declared after FDialog because members are built in this order and the spy needs a living
  // dialog to connect to.
  QSignalSpy FFindRequests{&FDialog, &TFindDialog::FindRequested};
};

TEST_F(FindDialogTest, OffersTheOptionsAndButtonsAndIsModeless) {
  EXPECT_FALSE(FDialog.isModal());
  EXPECT_TRUE(FDialog.MatchCaseCheckBox->text().contains(QStringLiteral("区分大小写")));
  EXPECT_TRUE(FDialog.WholeWordCheckBox->text().contains(QStringLiteral("全字匹配")));
  EXPECT_TRUE(FDialog.FindNextButton->text().contains(QStringLiteral("查找下一个")));
  EXPECT_EQ(FDialog.CancelButton->text(), QStringLiteral("取消"));
  EXPECT_TRUE(FDialog.FindNextButton->isDefault());
  // Downward is the direction until the user picks the other one.
  EXPECT_TRUE(FDialog.SearchDown());
  EXPECT_FALSE(FDialog.MatchCase());
  EXPECT_FALSE(FDialog.WholeWord());
}

TEST_F(FindDialogTest, FindNextAsksForASearchWithTheTextAndOptions) {
  Execute();
  // Without text there is nothing to search for, so the button waits for the first character.
  EXPECT_FALSE(FDialog.FindNextButton->isEnabled());
  FDialog.FindEdit->insert(QStringLiteral("中文"));  // as an input method commits it
  EXPECT_TRUE(FDialog.FindNextButton->isEnabled());
  QTest::mouseClick(FDialog.MatchCaseCheckBox, Qt::LeftButton);
  QTest::mouseClick(FDialog.UpRadioButton, Qt::LeftButton);

  QTest::mouseClick(FDialog.FindNextButton, Qt::LeftButton);
  EXPECT_EQ(FFindRequests.count(), 1);
  EXPECT_EQ(FDialog.FindText(), QStringLiteral("中文"));
  EXPECT_TRUE(FDialog.MatchCase());
  EXPECT_FALSE(FDialog.WholeWord());
  EXPECT_FALSE(FDialog.SearchDown());
  // Modeless: it stays open for the next search.
  EXPECT_TRUE(FDialog.isVisible());

  // Return in the text field acts as the default button. The spy keeps counting, so the second
  // request makes 2.
  QTest::keyClick(FDialog.FindEdit, Qt::Key_Return);
  EXPECT_EQ(FFindRequests.count(), 2);
}

TEST_F(FindDialogTest, EmptyTextNeverAsksForASearch) {
  Execute();
  // Return must not get past the disabled button.
  QTest::keyClick(FDialog.FindEdit, Qt::Key_Return);
  EXPECT_EQ(FFindRequests.count(), 0);
}

TEST_F(FindDialogTest, CancelHidesAndTheTextIsKeptForTheNextUse) {
  Execute();
  QTest::keyClicks(FDialog.FindEdit, QStringLiteral("abc"));
  QTest::mouseClick(FDialog.WholeWordCheckBox, Qt::LeftButton);
  QTest::mouseClick(FDialog.CancelButton, Qt::LeftButton);
  EXPECT_FALSE(FDialog.isVisible());

  // The same dialog is shown again, so text and options have lasted through the hiding.
  Execute();
  EXPECT_EQ(FDialog.FindText(), QStringLiteral("abc"));
  EXPECT_TRUE(FDialog.WholeWord());
  // The old text comes back selected, so typing replaces it.
  EXPECT_EQ(FDialog.FindEdit->selectedText(), QStringLiteral("abc"));

  // Escape closes like Cancel: the text stays and no search is asked for.
  QTest::keyClick(FDialog.FindEdit, Qt::Key_Escape);
  EXPECT_FALSE(FDialog.isVisible());
  EXPECT_EQ(FDialog.FindText(), QStringLiteral("abc"));
  EXPECT_EQ(FFindRequests.count(), 0);
}

}  // namespace
}  // namespace veltrane
