/*
 * Drives the help window as a user would, with clicks on links, trees, tabs and buttons, and
 * checks the page it shows. OpenName loads a file or a "file::page" name, ShowTopic does so and
 * brings up the window, and either way CurrentPage tells where the browser stands. Contents,
 * index, search, links and the history all lead to that one page, and the contents tree follows
 * it. Links that leave the help file go to an opener which the fixture replaces with a recorder.
 * Clicks need the window shown first, and typing into a tab needs it active.
 */
#include "dialogs/help_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>

#include "dialogs/help_name.h"

namespace veltrane {
namespace {

const QString kHelpFile = QStringLiteral(VELTRANE_TEST_HELP_FILE);
const std::filesystem::path kFixtures = VELTRANE_TEST_FIXTURE_DIR;

class HelpWindowTest : public ::testing::Test {
 protected:
  HelpWindowTest() {
    // Outside links are recorded instead of opened, so no test starts a mail program or a web
    // browser.
    FWindow.SetLinkOpener([this](const QUrl& url) { FOpened.push_back(url); });
  }

  // A failed ASSERT leaves only this helper; the test that called it goes on with its next line.
  void OpenOrFail(const QString& name) {
    QString error;
    ASSERT_TRUE(FWindow.OpenName(name, &error)) << error.toStdString();
  }
  QString Shown() const { return FWindow.Browser->toPlainText(); }
  // Clicks the first place the page shows text, as a user clicks a link.
  void ClickText(const QString& text) {
    // Positions on the page exist only once the window has been laid out, so it is shown before
    // anything is measured.
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    QTextCursor found = FWindow.Browser->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor middle(FWindow.Browser->document());
    // Aims at the middle of the text found: a match from 10 to 14 gives position 12, well inside
    // the link and not at its edge.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    FWindow.Browser->ensureCursorVisible();
    // Moving the cursor there lets the next call scroll the link into view.
    FWindow.Browser->setTextCursor(middle);
    FWindow.Browser->ensureCursorVisible();
    // The rectangle is in viewport coordinates and changes with scrolling, so it is taken last and
    // the click goes to the viewport.
    const QPoint at = FWindow.Browser->cursorRect(middle).center();
    QTest::mouseClick(FWindow.Browser->viewport(), Qt::LeftButton, {}, at);
  }

  // Types text into widget as key presses that carry the characters (QTest's own key clicks
  // only know Latin-1).
  static void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
      // The key code is 0 and the character travels in the event's text, which is what the edit
      // fields insert.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &press);
      QApplication::sendEvent(widget, &release);
    }
  }
  void ShowWindow() {
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
  }
  // The item of tree with this text, depth first; nullptr when none.
  static QTreeWidgetItem* ItemNamed(QTreeWidget* tree, const QString& text) {
    // The recursive flag makes the search reach nested entries too; without it only the top level
    // would be looked at.
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // Clicks an entry of a contents or index tree, as a user does.
  void ClickItem(QTreeWidget* tree, const QString& text) {
    QTreeWidgetItem* item = ItemNamed(tree, text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    // An item outside the visible part has no useful rectangle, so it is scrolled into view before
    // its place is asked for.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  // The tree's entries in a short form: "name[children]" separated by spaces.
  static QString Shape(QTreeWidget* tree) {
    // The lambda calls itself, so it needs a named std::function that it can capture by reference.
    std::function<QString(QTreeWidgetItem*)> shape = [&](QTreeWidgetItem* parent) {
      QStringList parts;
      for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        QString part = item->text(0);
        if (item->childCount() > 0) part += u'[' + shape(item) + u']';
        parts << part;
      }
      return parts.join(u' ');
    };
    // The invisible root is the parent of the top-level items, so they are handled like any other
    // level.
    return shape(tree->invisibleRootItem());
  }
  QString SelectedContents() const {
    QTreeWidgetItem* item = FWindow.ContentsTree->currentItem();
    // No current entry gives an empty string, so a test can compare the result without a null
    // check.
    return item == nullptr ? QString() : item->text(0);
  }

  HelpWindow FWindow;
  std::vector<QUrl> FOpened;
};

TEST_F(HelpWindowTest, OpensTheDefaultTopicOfTheProgramsHelpFile) {
  OpenOrFail(kHelpFile);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
  EXPECT_TRUE(Shown().contains(QStringLiteral("Veltrane 使用说明")));
  // The help file stores its title in its own code page; the window must show it decoded.
  EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("Veltrane 使用说明"));
}

TEST_F(HelpWindowTest, OpensTheUnionPageByItsViewerName) {
  // The part after "::" picks the page, so the default topic is not shown first.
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
  // A link within the file must stay in the window and not reach the opener as well.
  EXPECT_TRUE(FOpened.empty());

  ASSERT_TRUE(FWindow.BackButton->isEnabled());
  QTest::mouseClick(FWindow.BackButton, Qt::LeftButton);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
}

TEST_F(HelpWindowTest, LinkOutOfTheFileGoesToTheOpener) {
  OpenOrFail(kHelpFile + QStringLiteral("::book6.htm"));
  ClickText(QStringLiteral("union@merrowby"));
  // Must be an ASSERT, since the next line reads the first element.
  ASSERT_EQ(FOpened.size(), 1u);
  EXPECT_EQ(FOpened[0], QUrl(QStringLiteral("mailto:union@merrowby.example.org")));
  // The page stays where it was; an outside link adds no step inside the window.
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
}

TEST_F(HelpWindowTest, ImagesAndStyleSheetsComeFromTheFile) {
  OpenOrFail(kHelpFile);
  // Asks the browser for the resource just as the document does when it meets an image. The
  // relative address is resolved inside the help file.
  const QVariant picture =
      FWindow.Browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/book.png")));
  QImage image;
  // Decoding the bytes proves more than their presence: a damaged image would fail here.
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

TEST_F(HelpWindowTest, PagesSpaceTheirLinesAndUseASongFaceThatKeepsThemApart) {
  OpenOrFail(kHelpFile);
  // The paragraph wraps to the width of the shown page, so its lines can be counted only after
  // this.
  ShowWindow();
  const QTextDocument* page = FWindow.Browser->document();
  const QTextBlock paragraph = page->find(QStringLiteral("个人电子书库")).block();
  ASSERT_TRUE(paragraph.isValid());
  const QTextLayout* layout = paragraph.layout();
  // The second line is read below, so a paragraph on one line has to end the test.
  ASSERT_GE(layout->lineCount(), 2) << "a paragraph that wraps at the default size";
  // About 1.6 times the character height from one line to the next, so lines never touch.
  const QFont font = paragraph.charFormat().font();
  // The distance between the tops of two neighbouring lines. With a font of 20 pixels it has to
  // lie between 30 and 36.
  const qreal pitch = layout->lineAt(1).y() - layout->lineAt(0).y();
  EXPECT_GE(pitch, 1.5 * font.pixelSize());
  EXPECT_LE(pitch, 1.8 * font.pixelSize());
  // The Song faces with proper line metrics come before the ones whose strokes touch.
  const QStringList faces = font.families();
  const qsizetype noto = faces.indexOf(QStringLiteral("Noto Serif CJK SC"));
  // The position is compared below, and -1 for a missing face would pass as coming first.
  ASSERT_GE(noto, 0) << faces.join(u',').toStdString();
  const qsizetype uming = faces.indexOf(QStringLiteral("AR PL UMing CN"));
  // The other face may be left out of the list altogether; if it is there, it has to come later.
  EXPECT_TRUE(uming < 0 || noto < uming);
}

TEST_F(HelpWindowTest, PageWithoutCharsetInGbkIsDecoded) {
  OpenOrFail(QString::fromStdString((kFixtures / "contents_first.chm").string()) +
             QStringLiteral("::gbk.htm"));
  // The page names no charset, so its bytes have to be recognised as GBK for the Chinese word to
  // appear.
  EXPECT_TRUE(Shown().contains(QStringLiteral("中文 page")));
}

TEST_F(HelpWindowTest, MissingPageIsAnErrorAndTheShownPageStays) {
  OpenOrFail(kHelpFile + QStringLiteral("::book6.htm"));
  QString error;
  EXPECT_FALSE(FWindow.OpenName(kHelpFile + QStringLiteral("::nosuch.htm"), &error));
  // The message names the page with a leading slash although it was asked for without one, so it
  // shows the name in its full form.
  EXPECT_EQ(error, QStringLiteral("Cannot open file ") + kHelpFile + QStringLiteral("::/nosuch.htm"));
  // The failed call names the same file that is open, and it must leave the browser on the earlier
  // page.
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
}

TEST_F(HelpWindowTest, MissingHelpFileNamesTheWinHelpFileAndShowsNothing) {
  // The folder "gone" is not expected to exist, so neither of these files can be opened.
  const std::filesystem::path chm = kFixtures / "gone" / "veltrane.chm";
  const std::filesystem::path hlp = kFixtures / "gone" / "veltrane.hlp";
  const QString error =
      FWindow.ShowTopic(QString::fromStdString(chm.string()) + QStringLiteral("::book6.htm"), hlp);
  // The message comes from the same function that help_name_test.cc checks, so the wording is
  // pinned down there and only its use here.
  EXPECT_EQ(error.toStdString(), MissingHelpMessage(hlp, chm));
  EXPECT_FALSE(FWindow.isVisible());
}

TEST_F(HelpWindowTest, ShowTopicShowsTheWindowOnThePage) {
  // An empty return value means success. The second argument matters only for the message when the
  // help file is missing, so any name will do.
  EXPECT_TRUE(FWindow.ShowTopic(kHelpFile + QStringLiteral("::book6.htm"), "unused.hlp").isEmpty());
  EXPECT_TRUE(FWindow.isVisible());
  EXPECT_EQ(FWindow.CurrentPage(), "/book6.htm");
  const QRect area = FWindow.screen()->availableGeometry();
  // The frame geometry includes the title bar and borders, which must not leave the screen either.
  EXPECT_TRUE(area.contains(FWindow.frameGeometry())) << "the whole window on the screen";
  // Halving odd widths rounds, and frames may differ a little, so the centres may be 2 pixels
  // apart.
  EXPECT_LE(std::abs(FWindow.frameGeometry().center().x() - area.center().x()), 2);
  // Home leads to the default topic even though the window was opened on another page.
  QTest::mouseClick(FWindow.HomeButton, Qt::LeftButton);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
}

TEST_F(HelpWindowTest, ContentsTreeShowsTheContentsFileAndOpensTheChosenPage) {
  OpenOrFail(kHelpFile);
  ShowWindow();
  // The tabs are addressed by position: 0 is the contents, 1 the index and 2 the search.
  EXPECT_TRUE(FWindow.NavigationTabs->isTabVisible(0));
  EXPECT_EQ(FWindow.NavigationTabs->tabText(0), QStringLiteral("目录"));
  EXPECT_EQ(Shape(FWindow.ContentsTree),
            QStringLiteral("Veltrane 使用说明[标题大纲 编辑文字 整理文字 文本整理与按章节拆分 文件与打印 电子书 "
                           "阅读模式 选项设置] 关于Merrowby"));
  // Nothing was clicked yet; the tree has selected the entry of the page that opened.
  EXPECT_EQ(SelectedContents(), QStringLiteral("Veltrane 使用说明")) << "the page shown";

  ClickItem(FWindow.ContentsTree, QStringLiteral("整理文字"));
  // One click both selects the entry and opens its page.
  EXPECT_EQ(FWindow.CurrentPage(), "/transforms.htm");
  EXPECT_TRUE(Shown().contains(QStringLiteral("合并成段")));
  // The arrow keys walk the contents, opening each page.
  QTest::keyClick(FWindow.ContentsTree, Qt::Key_Down);
  EXPECT_EQ(FWindow.CurrentPage(), "/cleanup.htm");
  // The history is index, transforms, cleanup, so two steps back reach the index. Had the tree
  // recorded a page again while following the browser, the second step would stop short of it.
  QTest::mouseClick(FWindow.BackButton, Qt::LeftButton);
  QTest::mouseClick(FWindow.BackButton, Qt::LeftButton);
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm") << "each page once in the history";
}

TEST_F(HelpWindowTest, ContentsTreeFollowsThePageALinkOpens) {
  OpenOrFail(kHelpFile);
  ClickText(QStringLiteral("编辑文字"));
  EXPECT_EQ(FWindow.CurrentPage(), "/editing.htm");
  // The link was clicked on the page, not in the tree, so the selection has moved by itself.
  EXPECT_EQ(SelectedContents(), QStringLiteral("编辑文字"));
  QTest::mouseClick(FWindow.BackButton, Qt::LeftButton);
  // Going back moves the selection too, not just the page.
  EXPECT_EQ(SelectedContents(), QStringLiteral("Veltrane 使用说明"));
}

TEST_F(HelpWindowTest, IndexListFindsTheTypedKeywordAndOpensItsTopics) {
  OpenOrFail(kHelpFile);
  ShowWindow();
  FWindow.activateWindow();
  // A window that is not active has no focus widget, and the focus checks below would fail for
  // that reason alone.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
  FWindow.NavigationTabs->setCurrentIndex(1);
  EXPECT_EQ(FWindow.NavigationTabs->tabText(1), QStringLiteral("索引"));
  EXPECT_TRUE(FWindow.IndexEdit->hasFocus()) << "the tab is there to type a keyword";
  ASSERT_GT(FWindow.IndexList->topLevelItemCount(), 10);
  EXPECT_EQ(FWindow.IndexList->topLevelItem(0)->text(0), QStringLiteral("Merrowby 读书会"));

  FWindow.IndexEdit->setFocus();
  // Two of the four characters are typed; the list moves to the first keyword that starts with
  // them.
  TypeText(FWindow.IndexEdit, QStringLiteral("合并"));
  ASSERT_NE(FWindow.IndexList->currentItem(), nullptr);
  EXPECT_EQ(FWindow.IndexList->currentItem()->text(0), QStringLiteral("合并成段"));
  // Return in the field opens the keyword found, so the user need not move to the list.
  QTest::keyClick(FWindow.IndexEdit, Qt::Key_Return);
  EXPECT_EQ(FWindow.CurrentPage(), "/transforms.htm");

  // A keyword of two topics lists both; each opens its own page.
  QTreeWidgetItem* save = ItemNamed(FWindow.IndexList, QStringLiteral("保存"));
  ASSERT_NE(save, nullptr);
  // The two children are the topics of the keyword. A keyword with several topics becomes a small
  // branch in this list.
  ASSERT_EQ(save->childCount(), 2);
  // Clicking the keyword itself opens the first of its topics.
  ClickItem(FWindow.IndexList, QStringLiteral("保存"));
  EXPECT_EQ(FWindow.CurrentPage(), "/index.htm");
  ClickItem(FWindow.IndexList, QStringLiteral("自动存盘"));
  EXPECT_EQ(FWindow.CurrentPage(), "/options.htm");

  // A topic with an anchor opens its page there.
  ClickItem(FWindow.IndexList, QStringLiteral("查找"));
  EXPECT_EQ(FWindow.CurrentPage(), "/editing.htm");
  // CurrentPage leaves the anchor out, so the place on the page is checked in the browser's
  // address.
  EXPECT_EQ(FWindow.Browser->source().fragment(), QStringLiteral("find"));
}

TEST_F(HelpWindowTest, SearchListsThePagesHoldingEveryWordAndShowsTheFirstPlace) {
  OpenOrFail(kHelpFile);
  ShowWindow();
  FWindow.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
  FWindow.NavigationTabs->setCurrentIndex(2);
  EXPECT_TRUE(FWindow.SearchEdit->hasFocus());
  TypeText(FWindow.SearchEdit, QStringLiteral("合并成段"));
  QTest::keyClick(FWindow.SearchEdit, Qt::Key_Return);
  // Item 0 is read next, so an empty list has to stop the test here.
  ASSERT_GE(FWindow.SearchList->count(), 1);
  // The list shows page titles, and a page with the words in a heading comes before those that
  // only mention them.
  EXPECT_EQ(FWindow.SearchList->item(0)->text(), QStringLiteral("整理文字")) << "a heading there";
  EXPECT_EQ(FWindow.SearchStatus->text(),
            QStringLiteral("找到 %1 个主题").arg(FWindow.SearchList->count()));
  // The keyboard goes on to the list: Enter opens the best page.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(FWindow.CurrentPage(), "/transforms.htm");
  // The first place with the words is selected, which also shows that the page opened at the
  // match.
  EXPECT_EQ(FWindow.Browser->textCursor().selectedText(), QStringLiteral("合并成段"));

  // The pages are compared in order, so these cases fix the ranking as well as the matches: for
  // "merrowby" the page about it comes before the index.
  const struct {
    const char* query;
    std::vector<std::string> pages;
  } cases[] = {
      {"merrowby", {"/book6.htm", "/index.htm"}},  // case does not matter
      {"Ctrl+F  F3", {"/editing.htm"}},      // every word, anywhere on the page
      {"Ctrl+F 合并成段", {}},               // never on one page
      {"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Called directly, without the field and the Return key tested above. Each call replaces the
    // results of the one before.
    FWindow.Search(QString::fromUtf8(c.query));
    std::vector<std::string> pages;
    for (int i = 0; i < FWindow.SearchList->count(); ++i) {
      // The visible text is the page's title; its path is kept with the item under kPageRole.
      pages.push_back(FWindow.SearchList->item(i)->data(HelpWindow::kPageRole).toString().toStdString());
    }
    EXPECT_EQ(pages, c.pages);
  }
  FWindow.Search(QStringLiteral("没有这个词"));
  EXPECT_EQ(FWindow.SearchList->count(), 0);
  // A search without results says so in words instead of showing a count of 0.
  EXPECT_EQ(FWindow.SearchStatus->text(), QStringLiteral("没有找到包含这些字词的主题"));
}

TEST_F(HelpWindowTest, TabsOfFilesTheHelpFileLacksAreHidden) {
  // This fixture has a contents file but no index file.
  OpenOrFail(QString::fromStdString((kFixtures / "contents_first.chm").string()));
  EXPECT_TRUE(FWindow.NavigationTabs->isTabVisible(0));
  EXPECT_EQ(Shape(FWindow.ContentsTree), QStringLiteral("Two One"));
  EXPECT_FALSE(FWindow.NavigationTabs->isTabVisible(1)) << "no index file";
  // The search reads the pages themselves and needs no navigation file, so its tab stays.
  EXPECT_TRUE(FWindow.NavigationTabs->isTabVisible(2));

  // Another file replaces the navigation of the first.
  OpenOrFail(kHelpFile);
  // The tab hidden for the fixture has to come back, so visibility is set anew for each file
  // opened.
  EXPECT_TRUE(FWindow.NavigationTabs->isTabVisible(1));
  // The prefix is enough to show that the entries "Two One" are gone and not merely added to.
  EXPECT_TRUE(Shape(FWindow.ContentsTree).startsWith(QStringLiteral("Veltrane 使用说明[")));
}

}  // namespace
}  // namespace veltrane
