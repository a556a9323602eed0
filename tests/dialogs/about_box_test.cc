/*
 * Drives the about box with simulated mouse input and checks its child widgets, colours, cursor
 * and geometry. The fixture swaps the link opener for a recorder, so a click adds an address to
 * FOpened and opens nothing outside the test. Hovering is state that the box keeps: MoveOver sets
 * it, the colours and HoverLabel show it, and a click acts on it. Tests that use the mouse
 * therefore show the box first and move before they click.
 */
#include "dialogs/about_box.h"

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/bevel_panel.h"
#include "dialogs/shadow_label.h"

namespace veltrane {
namespace {

// Green and red are the resting colours of the home page and e-mail links; navy marks the link
// under the mouse.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);

class AboutBoxTest : public ::testing::Test {
 protected:
  AboutBoxTest() {
    FBox.SetLinkOpener([this](const QUrl& url) { FOpened.push_back(url); });
  }

  void ShowBox() {
    FBox.show();
    // Waits until the window is really on screen, since mouse events sent earlier might not reach
    // its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FBox));
  }
  // The mouse comes to rest over a point of a widget of the box.
  void MoveOver(QWidget* widget, QPoint at = {}) {
    // A null point is (0, 0), so that corner cannot be asked for: it means the centre.
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseMove(widget, at);
    QApplication::processEvents();
  }

  TAboutBox FBox;
  std::vector<QUrl> FOpened;
};

TEST_F(AboutBoxTest, LayoutShowsProductVersionAndTheTwoLinks) {
  EXPECT_EQ(FBox.windowTitle(), QStringLiteral("版权信息"));
  EXPECT_EQ(FBox.size(), QSize(298, 221));
  // Equal limits mean the user cannot resize the box.
  EXPECT_EQ(FBox.minimumSize(), FBox.maximumSize());
  EXPECT_EQ(FBox.font().pixelSize(), 12);
  EXPECT_EQ(FBox.ProductNameLabel->Text(), QStringLiteral("Veltrane"));
  EXPECT_EQ(FBox.VersionLabel->Text(), QStringLiteral("Version 2.5"));
  EXPECT_EQ(FBox.OkButton->geometry(), QRect(111, 183, 75, 25));
  EXPECT_TRUE(FBox.OkButton->isDefault());

  EXPECT_EQ(FBox.HomePageLabel->Color(), kGreen);
  EXPECT_EQ(FBox.EMailLabel->Color(), kRed);
  EXPECT_TRUE(FBox.HomePageLabel->Underline());
  EXPECT_TRUE(FBox.EMailLabel->Underline());
  EXPECT_EQ(FBox.HomePageLabel->ShadowColor(), QColor(Qt::white));
  EXPECT_TRUE(QUrl(FBox.HomePageLabel->Text()).scheme().startsWith(QStringLiteral("http")));
  EXPECT_EQ(QUrl(FBox.EMailLabel->Text()).scheme(), QStringLiteral("mailto"));
  EXPECT_FALSE(FBox.HomePageLabel->toolTip().isEmpty());
  EXPECT_FALSE(FBox.EMailLabel->toolTip().isEmpty());
  EXPECT_FALSE(FBox.IconImage->pixmap().isNull());
  EXPECT_FALSE(FBox.PictureImage->pixmap().isNull());
  EXPECT_EQ(FBox.HoverLabel(), nullptr);
}

TEST_F(AboutBoxTest, NoteLiesHiddenBehindTheFrontPanel) {
  ShowBox();
  EXPECT_TRUE(FBox.NoteMemo->isReadOnly());
  EXPECT_FALSE(FBox.NoteMemo->toPlainText().isEmpty());
  EXPECT_TRUE(FBox.FrontPanel->geometry().contains(FBox.NoteMemo->geometry()));
  // What the user sees at the note's centre belongs to the front panel.
  QWidget* seen = FBox.BackPanel->childAt(FBox.NoteMemo->geometry().center());
  ASSERT_NE(seen, nullptr);
  // childAt returns the innermost visible child, which may be a label on the front panel and not
  // the panel itself.
  EXPECT_TRUE(seen == FBox.FrontPanel || FBox.FrontPanel->isAncestorOf(seen));
}

TEST_F(AboutBoxTest, HoverMovesFromHomePageLinkToEMailLinkAndBackToThePanel) {
  ShowBox();
  MoveOver(FBox.HomePageLabel);
  EXPECT_EQ(FBox.HoverLabel(), FBox.HomePageLabel);
  EXPECT_EQ(FBox.HomePageLabel->Color(), kNavy);
  EXPECT_EQ(FBox.cursor().shape(), Qt::PointingHandCursor);

  // Goes straight from one link to the other, so the first must regain its colour without the
  // mouse crossing the panel.
  MoveOver(FBox.EMailLabel);
  EXPECT_EQ(FBox.HoverLabel(), FBox.EMailLabel);
  EXPECT_EQ(FBox.HomePageLabel->Color(), kGreen);
  EXPECT_EQ(FBox.EMailLabel->Color(), kNavy);

  // An empty spot of the front panel: the link gets its colour back but stays recorded.
  MoveOver(FBox.FrontPanel, QPoint(270, 150));
  EXPECT_EQ(FBox.EMailLabel->Color(), kRed);
  EXPECT_EQ(FBox.HomePageLabel->Color(), kGreen);
  EXPECT_EQ(FBox.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(FBox.HoverLabel(), FBox.EMailLabel);

  // The rights line does the same for the home page link.
  MoveOver(FBox.HomePageLabel);
  MoveOver(FBox.RightsLabel);
  EXPECT_EQ(FBox.HomePageLabel->Color(), kGreen);
  EXPECT_EQ(FBox.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AboutBoxTest, ClickOnALinkOpensTheHoveredAddress) {
  ShowBox();
  MoveOver(FBox.HomePageLabel);
  // The click follows the move because the address opened is that of the recorded link.
  QTest::mouseClick(FBox.HomePageLabel, Qt::LeftButton, {}, FBox.HomePageLabel->rect().center());
  MoveOver(FBox.EMailLabel);
  QTest::mouseClick(FBox.EMailLabel, Qt::LeftButton, {}, FBox.EMailLabel->rect().center());

  ASSERT_EQ(FOpened.size(), 2u);
  EXPECT_EQ(FOpened[0], QUrl(QString::fromLatin1(TAboutBox::kHomePage)));
  EXPECT_EQ(FOpened[1], QUrl(QStringLiteral("mailto:veltrane@tarnwick.example.com")));
}

TEST_F(AboutBoxTest, ClickWithNoLinkEverHoveredOpensNothing) {
  // Calls the handler directly, with no mouse move before it, so HoverLabel is still null.
  FBox.HomePageLabelClick();
  EXPECT_TRUE(FOpened.empty());
}

TEST_F(AboutBoxTest, CreditClickUncoversTheNoteAndOkStillCloses) {
  ShowBox();
  QTest::mouseClick(FBox.ChineseInfo2, Qt::LeftButton, {}, FBox.ChineseInfo2->rect().center());
  EXPECT_FALSE(FBox.FrontPanel->isVisible());
  EXPECT_TRUE(FBox.NoteMemo->isVisible());
  // The memo is a scroll area, so the innermost widget at its centre is its viewport.
  EXPECT_EQ(FBox.BackPanel->childAt(FBox.NoteMemo->geometry().center()),
            FBox.NoteMemo->viewport());

  QTest::mouseClick(FBox.OkButton, Qt::LeftButton);
  EXPECT_EQ(FBox.result(), QDialog::Accepted);
  EXPECT_FALSE(FBox.isVisible());
}

TEST_F(AboutBoxTest, SplashHasNoBorderNoOkButtonAndEndsBelowTheFrontPanel) {
  FBox.ShowAsSplash();
  EXPECT_TRUE(FBox.isVisible());
  EXPECT_TRUE(FBox.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(FBox.windowType(), Qt::SplashScreen);
  EXPECT_FALSE(FBox.isModal());
  EXPECT_FALSE(FBox.OkButton->isVisible());
  // The OK button starts at y = 183 in the normal layout, so the splash is cut off just where the
  // button would begin.
  EXPECT_EQ(FBox.size(), QSize(298, 183));
  // QRect::bottom() is the last row inside the rectangle. Adding 1 gives the edge and 10 the
  // margin below: 172 + 1 + 10 = 183.
  EXPECT_EQ(FBox.FrontPanel->geometry().bottom() + 1 + 10, 183);
}

}  // namespace
}  // namespace veltrane
