#include "dialogs/help_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "dialogs/help_name.h"

namespace veltrane {
namespace {

const QString kHelpFile = QStringLiteral(VELTRANE_TEST_HELP_FILE);
const std::filesystem::path kFixtures = VELTRANE_TEST_FIXTURE_DIR;

class HelpWindowTest : public ::testing::Test {
 protected:
  HelpWindowTest() {
    FWindow.SetLinkOpener([this](const QUrl& url) { FOpened.push_back(url); });
  }

  void OpenOrFail(const QString& name) {
    QString error;
    ASSERT_TRUE(FWindow.OpenName(name, &error)) << error.toStdString();
  }
  QString Shown() const { return FWindow.Browser->toPlainText(); }
  // Clicks the first place the page shows text, as a user clicks a link.
  void ClickText(const QString& text) {
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    QTextCursor found = FWindow.Browser->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(FWindow.Browser->document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    FWindow.Browser->ensureCursorVisible();
    FWindow.Browser->setTextCursor(middle);
    FWindow.Browser->ensureCursorVisible();
    const QPoint at = FWindow.Browser->cursorRect(middle).center();
    QTest::mouseClick(FWindow.Browser->viewport(), Qt::LeftButton, {}, at);
  }

  HelpWindow FWindow;
  std::vector<QUrl> FOpened;
};

TEST_F(HelpWindowTest, OpensTheDefaultTopicOfTheProgramsHelpFile) {
  OpenOrFail(kHelpFile);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
  EXPECT_TRUE(Shown().contains(QStringLiteral("Veltrane 使用说明")));
  EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("Veltrane 使用说明"));
}

TEST_F(HelpWindowTest, OpensTheUnionPageByItsViewerName) {
  OpenOrFail(kHelpFile + QStringLiteral("::book6.htm"));
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
  EXPECT_TRUE(Shown().contains(QStringLiteral("Merrowby")));
  EXPECT_TRUE(Shown().contains(QStringLiteral("读书会")));
}

TEST_F(HelpWindowTest, LinkInsideTheFileOpensThatPageAndBackReturns) {
  OpenOrFail(kHelpFile);
  ClickText(QStringLiteral("整理文字"));
  EXPECT_EQ(FWindow.CurrentPage(), "/transforms.htm");
  EXPECT_TRUE(Shown().contains(QStringLiteral("合并成段")));
  EXPECT_TRUE(FOpened.empty());

  ASSERT_TRUE(FWindow.BackButton->isEnabled());
  QTest::mouseClick(FWindow.BackButton, Qt::LeftButton);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
}

TEST_F(HelpWindowTest, LinkOutOfTheFileGoesToTheOpener) {
  OpenOrFail(kHelpFile + QStringLiteral("::book6.htm"));
  ClickText(QStringLiteral("union@merrowby"));
  ASSERT_EQ(FOpened.size(), 1u);
  EXPECT_EQ(FOpened[0], QUrl(QStringLiteral("mailto:union@merrowby.example.org")));
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
}

TEST_F(HelpWindowTest, ImagesAndStyleSheetsComeFromTheFile) {
  OpenOrFail(kHelpFile);
  const QVariant picture =
      FWindow.Browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/book.png")));
  QImage image;
  ASSERT_TRUE(image.loadFromData(picture.toByteArray()));
  EXPECT_EQ(image.size(), QSize(32, 32));
  const QVariant css =
      FWindow.Browser->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("style.css")));
  EXPECT_TRUE(css.toString().contains(QStringLiteral("h1")));
  // Nothing outside the help file is read.
  EXPECT_FALSE(FWindow.Browser
                   ->loadResource(QTextDocument::ImageResource,
                                  QUrl::fromLocalFile(QStringLiteral("/etc/hostname")))
                   .isValid());
}

TEST_F(HelpWindowTest, PageWithoutCharsetInGbkIsDecoded) {
  OpenOrFail(QString::fromStdString((kFixtures / "contents_first.chm").string()) +
             QStringLiteral("::gbk.htm"));
  EXPECT_TRUE(Shown().contains(QStringLiteral("中文 page")));
}

TEST_F(HelpWindowTest, MissingPageIsAnErrorAndTheShownPageStays) {
  OpenOrFail(kHelpFile + QStringLiteral("::book6.htm"));
  QString error;
  EXPECT_FALSE(FWindow.OpenName(kHelpFile + QStringLiteral("::nosuch.htm"), &error));
  EXPECT_EQ(error, QStringLiteral("Cannot open file ") + kHelpFile + QStringLiteral("::/nosuch.htm"));
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
}

TEST_F(HelpWindowTest, MissingHelpFileNamesTheWinHelpFileAndShowsNothing) {
  const std::filesystem::path chm = kFixtures / "gone" / "veltrane.chm";
  const std::filesystem::path hlp = kFixtures / "gone" / "veltrane.hlp";
  const QString error =
      FWindow.ShowTopic(QString::fromStdString(chm.string()) + QStringLiteral("::book6.htm"), hlp);
  EXPECT_EQ(error.toStdString(), MissingHelpMessage(hlp, chm));
  EXPECT_FALSE(FWindow.isVisible());
}

TEST_F(HelpWindowTest, ShowTopicShowsTheWindowOnThePage) {
  EXPECT_TRUE(FWindow.ShowTopic(kHelpFile + QStringLiteral("::book6.htm"), "unused.hlp").isEmpty());
  EXPECT_TRUE(FWindow.isVisible());
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
  QTest::mouseClick(FWindow.HomeButton, Qt::LeftButton);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
}

}  // namespace
}  // namespace veltrane
