// The reading view through the window: F11 on a chapter, paging on into the next one, Esc back
// to the window on the title and place reached, and the title current at close opened again.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "app/command_table.h"
#include "app/reading_view/reading_controller.h"
#include "app/reading_view/reading_page.h"
#include "app/reading_view/reading_view.h"
#include "library/library_store.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

class MainFormReadingViewTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    std::string chapter;
    for (int i = 0; i < 200; ++i) chapter += "　　第" + std::to_string(i) + "段：夜色渐深。\r\n";
    WriteLibrary({{0, "小说", ""}, {1, "第一章", chapter}, {1, "第二章", "　　第二章的正文。"},
                  {0, "别的书", "另一本"}});
  }
  ReadingView* View(TMainForm& form) {
    return form.findChild<ReadingController*>()->View();
  }
};

TEST_F(MainFormReadingViewTest, F11ReadsOnIntoTheNextChapter_EscReturnsThereWithNothingStored) {
  TMainForm& form = Open();
  AgeLibraryFiles();
  Select(1);
  ASSERT_TRUE(form.Commands().IsEnabled("view.reading"));
  ASSERT_TRUE(form.Commands().Run("view.reading"));
  ReadingView* view = View(form);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(view->Page()->Text(), EditorText());  // what is shown is what the editor shows
  while (view->Current() == form.Session().Store().CurrentNode()) ASSERT_TRUE(view->Forward());
  EXPECT_EQ(form.Session().Store().GetOutline().PositionOf(view->Current()), 2);  // 第二章
  QTest::keyClick(view, Qt::Key_Space);  // one page only: on into the next book's text
  EXPECT_EQ(form.Session().Store().GetOutline().PositionOf(view->Current()), 3);
  QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);  // and back to 第二章's last page
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(form.isVisible());
  // The window shows the chapter reached; no byte of the library changed.
  EXPECT_EQ(form.Session().Store().GetOutline().PositionOf(form.Session().Store().CurrentNode()),
            2);
  EXPECT_EQ(EditorText(), QStringLiteral("　　第二章的正文。"));
  EXPECT_TRUE(LibraryFilesUntouched());
}

TEST_F(MainFormReadingViewTest, OnABooksOwnTitle_TheViewStartsAtItsFirstChapter) {
  TMainForm& form = Open();
  Select(0);  // 小说, no text of its own
  ASSERT_TRUE(form.Commands().Run("view.reading"));
  ReadingView* view = View(form);
  EXPECT_EQ(form.Session().Store().GetOutline().PositionOf(view->Current()), 1);
  EXPECT_TRUE(view->FooterText().startsWith(QStringLiteral("小说　｜　第一章（")));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(form.Session().Store().GetOutline().PositionOf(form.Session().Store().CurrentNode()),
            1);
}

TEST_F(MainFormReadingViewTest, TheTitleCurrentAtClose_IsOpenedAgainWithTheViewIfItWasOpen) {
  {
    TMainForm& form = Open();
    Select(2);
    ASSERT_TRUE(form.Commands().Run("view.reading"));
  }
  ASSERT_TRUE(form->close());  // closed while reading
  form.reset();
  // Not Open(): the window does not stay the active one, the view takes over.
  form = OpenForm(messages.get());
  TMainForm& again = *form;
  ASSERT_NE(again.Session().Store().CurrentNode(), nullptr);
  EXPECT_EQ(again.Session().Store().GetOutline().PositionOf(again.Session().Store().CurrentNode()),
            2);
  QTest::qWait(50);  // the view opens once the window is up
  ReadingView* view = View(again);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  QTest::keyClick(view, Qt::Key_F11);
  EXPECT_TRUE(again.isVisible());
}

}  // namespace
}  // namespace veltrane::testing
