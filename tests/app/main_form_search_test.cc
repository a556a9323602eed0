// The library search through the window: the command, the panel, following results.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QToolBar>

#include "app/command_table.h"
#include "app/library_search/library_search_panel.h"
#include "app/library_search/library_search_runner.h"
#include "app/library_search/search_controller.h"
#include "app/library_search/search_results_model.h"
#include "bench/library_generator.h"
#include "dialogs/find_dialog.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

class MainFormSearchTest : public MainFormTest {
 protected:
  // 0 三国演义 (text: 诸葛亮 on line 3, twice), 1 第一回 (text: none of it), 2 第二回 诸葛亮
  // (text: 诸葛亮 on line 1), 3 水浒传 (no text).
  void OpenSample() {
    WriteLibrary({{0, "三国演义", "天下大势\r\n分久必合\r\n诸葛亮出山，诸葛亮借箭"},
                  {1, "第一回", "桃园结义"},
                  {1, "第二回 诸葛亮", "诸葛亮"},
                  {0, "水浒传", ""}});
    Open();
  }

  SearchResultsModel& Results() { return *form->Search().Panel()->Results(); }

  // Runs a search from the panel, as Enter in its field does, and waits for its end.
  void Search(const char* pattern) {
    form->Commands().Entry("library.search")->trigger();
    form->Search().Panel()->SearchEdit->setText(QString::fromUtf8(pattern));
    QTest::keyClick(form->Search().Panel()->SearchEdit, Qt::Key_Return);
    QElapsedTimer timer;
    timer.start();
    while (form->Search().LibrarySearchRunning() && timer.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
    ASSERT_FALSE(form->Search().LibrarySearchRunning());
  }

  QString Selected() const { return EditorOf(*form)->textCursor().selectedText(); }
  int CaretLine() const { return EditorOf(*form)->textCursor().blockNumber() + 1; }
  const Outline::Node* Current() const { return form->Session().Store().CurrentNode(); }
  const Outline::Node* Title(int position) const {
    return form->Session().Store().GetOutline().AtPosition(position);
  }
};

TEST_F(MainFormSearchTest, CommandShowsThePanelFromMenuKeyAndToolbar) {
  OpenSample();
  EXPECT_TRUE(form->Commands().Menu("menu.library")->actions().contains(form->Commands().Entry("library.search")));
  EXPECT_TRUE(form->Commands().Entry("library.search")->text().startsWith(QString::fromUtf8("在资料库中查找")));
  EXPECT_EQ(form->Commands().Entry("library.search", CommandPlace::kToolBar)->toolTip(), QString::fromUtf8("在资料库中查找"));
  EXPECT_FALSE(form->Commands().Entry("library.search", CommandPlace::kToolBar)->icon().pixmap(16, 16).isNull());
  EXPECT_TRUE(ToolBarOf(*form)->actions().contains(form->Commands().Entry("library.search", CommandPlace::kToolBar)));
  EXPECT_FALSE(form->Search().Dock()->isVisible());

  EditorOf(*form)->setFocus();
  QTest::keyClick(EditorOf(*form), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form->Search().Dock()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form->Search().Panel()->SearchEdit);
  // Escape with no search running hides it again.
  QTest::keyClick(form->Search().Panel()->SearchEdit, Qt::Key_Escape);
  EXPECT_FALSE(form->Search().Dock()->isVisible());
  form->Commands().Entry("library.search", CommandPlace::kToolBar)->trigger();
  EXPECT_TRUE(form->Search().Dock()->isVisible());
}

TEST_F(MainFormSearchTest, ResultsListTitlesAndLinesInOutlineOrder) {
  OpenSample();
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 3);
  const auto row = [this](int i) { return *Results().Row(i); };
  const auto shown = [this](int i) { return Results().Text(i); };
  EXPECT_EQ(row(0).title, 0u);
  EXPECT_EQ(row(0).line, 3);
  EXPECT_EQ(shown(0).context, QString::fromUtf8("诸葛亮出山，诸葛亮借箭"));
  EXPECT_EQ(shown(0).path, QString::fromUtf8("三国演义"));
  EXPECT_EQ(row(1).line, 0);  // the title 第二回 诸葛亮 itself
  EXPECT_EQ(shown(1).path, QString::fromUtf8("三国演义 \u203A 第二回 诸葛亮"));
  EXPECT_EQ(shown(1).context.mid(shown(1).matchStart, shown(1).matchLength), QString::fromUtf8("诸葛亮"));
  EXPECT_EQ(row(2).line, 1);
  EXPECT_THAT(form->Search().Panel()->CountText().toStdString(),
              ::testing::HasSubstr("找到 3 处，2 个标题"));

  form->Search().Panel()->ScopeComboBox->setCurrentIndex(1);  // 仅标题
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 1);
  EXPECT_EQ(Results().Row(0)->line, 0);
}

TEST_F(MainFormSearchTest, ActivatingSelectsTitleAndMatchThenF3AndCtrlF3GoOn) {
  OpenSample();
  Select(3);
  Search("诸葛亮");
  // Enter on the first row: a title switch to 三国演义 and its first 诸葛亮 on line 3.
  QTest::keyClick(form->Search().Panel()->SearchEdit, Qt::Key_Down);  // on to the first row
  ASSERT_EQ(form->Search().Panel()->CurrentRow(), 0);
  QTest::keyClick(form->Search().Panel()->ResultList, Qt::Key_Return);
  EXPECT_EQ(Current(), Title(0));
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  EXPECT_EQ(CaretLine(), 3);
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(),
            EditorOf(*form)->document()->findBlockByNumber(2).position());
  // F3 goes on in the text to the second one on that line.
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  EXPECT_EQ(EditorOf(*form)->textCursor().selectionStart(),
            EditorOf(*form)->document()->findBlockByNumber(2).position() + 6);
  // Ctrl+F3: the next result, the title hit of 第二回 诸葛亮, then its text.
  QTest::keyClick(EditorOf(*form), Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(Current(), Title(2));
  EXPECT_EQ(form->Search().Panel()->CurrentRow(), 1);
  QTest::keyClick(OutlineOf(*form), Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(Current(), Title(2));
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  // Past the last row nothing moves; the panel says why.
  QTest::keyClick(EditorOf(*form), Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(form->Search().Panel()->CurrentRow(), 2);
  EXPECT_EQ(form->Search().Panel()->Note(), QString::fromUtf8("已是最后一个查找结果。"));
  EXPECT_TRUE(messages->errors.empty());
}

// Hits come in the order the worker finds them and are put in outline order when the search
// ends: the row the user picked meanwhile stays selected and in view.
TEST_F(MainFormSearchTest, RowPickedWhileRunningStaysSelectedAndInViewThroughTheSort) {
  std::vector<TitleSpec> titles;
  for (int i = 0; i < 300; ++i) titles.push_back({0, "第" + std::to_string(i) + "回", "甲"});
  WriteLibrary(titles);
  Open();
  Search("甲");
  ASSERT_EQ(Results().rowCount(), 300);
  QListView* list = form->Search().Panel()->ResultList;
  form->Search().Panel()->resize(400, 300);
  // More hits arrive, last title first, as a worker that searched the editor's text first
  // would hand them over; the user picks the last row, for the first title.
  std::vector<search::SearchHit> late;
  for (int i = 299; i >= 0; --i) {
    search::SearchHit hit;
    hit.title = size_t(i);
    hit.line = 1;
    hit.context = "x";
    hit.matchLength = 1;
    late.push_back(hit);
  }
  LibrarySearchRunner* runner = form->Search().Runner();
  emit runner->HitsFound(late);
  form->Search().Panel()->SetCurrentRow(599);
  QApplication::processEvents();
  const SearchResultRow picked = *Results().Row(599);
  ASSERT_EQ(picked.title, 0u);
  emit runner->Finished(false, QString());
  QApplication::processEvents();

  const int row = form->Search().Panel()->CurrentRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(Results().Row(row)->title, picked.title);
  EXPECT_EQ(Results().Row(row)->token, picked.token);
  EXPECT_LT(row, 2) << "the rows are in outline order";
  EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())))
      << "the picked row is out of view";
}

// F3 and Ctrl+F3 walk one sequence while the results are shown: the list follows F3, and F3
// past a title's last match goes on to the next result instead of a "找不到" box.
TEST_F(MainFormSearchTest, F3AndCtrlF3WalkOneSequenceThroughTheResults) {
  WriteLibrary({{0, "甲书", "诸葛亮\r\n无\r\n诸葛亮"}, {0, "乙书", "序\r\n诸葛亮"}, {0, "丙书", "无"}});
  Open();
  Select(2);
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 3);  // 甲书 lines 1 and 3, 乙书 line 2
  form->Search().Panel()->SetCurrentRow(0);
  form->Search().SearchResultActivated(0);
  ASSERT_EQ(CaretLine(), 1);

  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  EXPECT_EQ(CaretLine(), 3);
  EXPECT_EQ(form->Search().Panel()->CurrentRow(), 1) << "the list follows F3";
  QTest::keyClick(EditorOf(*form), Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(Current(), Title(1)) << "Ctrl+F3 goes on from where F3 stopped";
  EXPECT_EQ(CaretLine(), 2);
  EXPECT_EQ(form->Search().Panel()->CurrentRow(), 2);

  // Back to 甲书's last match; F3 past it goes on to the next result.
  form->Search().Panel()->SetCurrentRow(1);
  form->Search().SearchResultActivated(1);
  ASSERT_EQ(Current(), Title(0));
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  EXPECT_EQ(Current(), Title(1));
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  EXPECT_EQ(form->Search().Panel()->CurrentRow(), 2);
  EXPECT_TRUE(messages->informations.empty()) << "no box while the results go on";
  // Past the last result the panel says so, as Ctrl+F3 does.
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  EXPECT_EQ(Current(), Title(1));
  EXPECT_EQ(form->Search().Panel()->Note(), QString::fromUtf8("已是最后一个查找结果。"));
  EXPECT_TRUE(messages->informations.empty());

  // Another find text, or the panel hidden: F3 is the editor's own find again.
  form->Search().Dock()->hide();
  QTest::keyClick(EditorOf(*form), Qt::Key_F3);
  EXPECT_EQ(messages->informations.size(), 1u);
}

TEST_F(MainFormSearchTest, UnsavedEditorTextIsSearchedAsItStands) {
  OpenSample();
  Select(1);
  EditorOf(*form)->moveCursor(QTextCursor::End);
  QTest::keyClick(EditorOf(*form), Qt::Key_Return);
  Type(QString::fromUtf8("夜访诸葛亮"));
  ASSERT_TRUE(form->Session().EditorModified());
  Search("诸葛亮");
  // The editor's text is searched first; the rows end up in outline order all the same.
  ASSERT_EQ(Results().rowCount(), 4);
  const SearchResultRow& row = *Results().Row(1);
  EXPECT_EQ(row.title, 1u);
  EXPECT_EQ(row.line, 2);
  form->Search().SearchResultActivated(1);
  EXPECT_EQ(Current(), Title(1));
  EXPECT_TRUE(form->Session().EditorModified()) << "no switch, nothing stored";
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  EXPECT_EQ(CaretLine(), 2);
}

TEST_F(MainFormSearchTest, RenamedOrDeletedTitleAfterTheSearchIsHandledSafely) {
  OpenSample();
  Select(3);
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 3);
  // Rename 三国演义 and delete 第二回 诸葛亮 (row 1 and 2 name it).
  TitleModel* model = form->Session().Model();
  ASSERT_TRUE(model->setData(model->IndexOf(Title(0)), QString::fromUtf8("新名字")));
  model->RemoveTitle(model->IndexOf(Title(2)));
  ASSERT_EQ(form->Session().Store().GetOutline().Count(), 3);

  form->Search().SearchResultActivated(2);
  EXPECT_EQ(Current(), Title(2)) << "still 水浒传, now at position 2";
  EXPECT_EQ(form->Search().Panel()->Note(), QString::fromUtf8("该标题已不存在。"));

  form->Search().SearchResultActivated(0);  // the renamed title is still that title
  EXPECT_EQ(Current(), Title(0));
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormSearchTest, DamagedRecordIsListedAndTheSearchGoesOn) {
  OpenSample();
  ASSERT_TRUE(Close());
  // 三国演义's record (the first) claims far more bytes than the file holds.
  {
    std::string data = ReadFile(Paths().data);
    data[3] = 0x7F;
    std::ofstream(Paths().data, std::ios::binary | std::ios::trunc) << data;
  }
  Open();
  Select(3);
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 3);
  EXPECT_EQ(Results().Row(0)->line, -1);
  EXPECT_TRUE(Results().Text(0).context.startsWith(QString::fromUtf8("记录损坏")));
  EXPECT_EQ(Results().DamagedCount(), 1);
  EXPECT_EQ(Results().HitCount(), 2);
  EXPECT_THAT(form->Search().Panel()->CountText().toStdString(), ::testing::HasSubstr("1 个记录损坏"));
}

TEST_F(MainFormSearchTest, NewSearchReplacesTheResultsOfTheLastOne) {
  OpenSample();
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 3);
  Search("桃园");
  ASSERT_EQ(Results().rowCount(), 1);
  EXPECT_EQ(Results().Row(0)->title, 1u);
  Search("曹操");
  EXPECT_EQ(Results().rowCount(), 0);
  EXPECT_THAT(form->Search().Panel()->CountText().toStdString(), ::testing::HasSubstr("找到 0 处"));
}

TEST_F(MainFormSearchTest, LibraryOpenForReadingOnlyIsSearchedToo) {
  WriteLibrary({{0, "三国演义", "天下大势\r\n诸葛亮出山"}, {0, "水浒传", ""}});
  {
    // A line two levels too deep at the end: the window shows the titles before it read-only.
    std::ofstream(Paths().outline, std::ios::binary | std::ios::app) << "\t\tbad\r\n";
  }
  Open();
  ASSERT_TRUE(form->Session().LibraryReadOnly());
  messages->errors.clear();
  Select(1);
  Search("诸葛亮");
  ASSERT_EQ(Results().rowCount(), 1);
  form->Search().SearchResultActivated(0);
  EXPECT_EQ(Current(), Title(0));
  EXPECT_EQ(Selected(), QString::fromUtf8("诸葛亮"));
}

// An outline too large to copy in one go: the copy runs in slices between events.
class MainFormSearchLargeTest : public MainFormSearchTest {
 protected:
  void OpenLarge() {
    bench::GeneratorOptions options;
    options.titles = 150000;
    options.textBytes = 40;
    bench::GeneratedLibrary library;
    ASSERT_TRUE(bench::GenerateLibrary(options, Base(), &library).IsOk());
    Open();
  }
  void StartSearch(const char* pattern) {
    form->Commands().Entry("library.search")->trigger();
    form->Search().Panel()->SearchEdit->setText(QString::fromUtf8(pattern));
    QTest::keyClick(form->Search().Panel()->SearchEdit, Qt::Key_Return);
  }
  void WaitForEnd() {
    QElapsedTimer timer;
    timer.start();
    while (form->Search().LibrarySearchRunning() && timer.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(form->Search().LibrarySearchRunning());
  }
};

TEST_F(MainFormSearchLargeTest, EscapeWhileTheTitlesAreCopiedCancels) {
  OpenLarge();
  StartSearch("的");
  ASSERT_TRUE(form->Search().LibrarySearchRunning());
  QTest::keyClick(form->Search().Panel()->SearchEdit, Qt::Key_Escape);
  EXPECT_FALSE(form->Search().LibrarySearchRunning());
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(Results().rowCount(), 0);
  EXPECT_THAT(form->Search().Panel()->CountText().toStdString(), ::testing::HasSubstr("已取消"));
  EXPECT_TRUE(form->Search().Dock()->isVisible()) << "Escape during a search only stops it";
}

TEST_F(MainFormSearchLargeTest, TitleRenamedWhileTheTitlesAreCopiedIsFoundByItsNewName) {
  OpenLarge();
  StartSearch("新的书名");
  ASSERT_TRUE(form->Search().LibrarySearchRunning());
  // After the first slice: rename the last title, which the copy has not reached yet, and the
  // first, which it has.
  TitleModel* model = form->Session().Model();
  const int last = form->Session().Store().GetOutline().Count() - 1;
  ASSERT_TRUE(model->setData(model->IndexOf(Title(last)), QString::fromUtf8("新的书名 乙")));
  ASSERT_TRUE(model->setData(model->IndexOf(Title(0)), QString::fromUtf8("新的书名 甲")));
  WaitForEnd();
  ASSERT_EQ(Results().HitCount(), 2);
  EXPECT_EQ(Results().Row(0)->title, 0u);
  EXPECT_EQ(Results().Row(1)->title, size_t(last));
}

}  // namespace
}  // namespace veltrane::testing
