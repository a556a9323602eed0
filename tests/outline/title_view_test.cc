// The outline view driven through its own mouse and key events: dragging titles, in-place label
// editing, the popup, and which title is selected after removals and collapses.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/outline/title_fixture.h"

namespace veltrane {
namespace {

// Drives a live outline view with synthetic mouse, key, focus and input-method events, then checks
// the outline's shape, the current title and the signals sent. A test starts with Open, which
// builds the outline from a string such as "A[A1] B" (A1 is a child of A), hands the model to the
// view and shows it; the position helpers depend on that layout. Calling Open again inside a loop
// resets the outline for the next case on the same view. FTitles stands before FView so that the
// view is destroyed first, while its model still exists.
class TitleViewTest : public ::testing::Test {
 public:
  // A failed wait returns from this function alone: expandAll is skipped, but the calling test
  // carries on.
  void Open(const std::string& shape) {
    FTitles.Build(shape);
    FView.setModel(&FTitles.Model());
    FView.resize(240, 400);
    FView.show();
    FView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    // A row under a collapsed parent has an empty visualRect, and Center would then point at no
    // row.
    FView.expandAll();
  }
  QModelIndex Find(const std::string& title) { return FTitles.Find(title); }
  // Reads the current index, not the selection. With nothing current it yields the empty string,
  // which the removal cases use as "no replacement".
  std::string Selected() {
    return FTitles.Model().data(FView.currentIndex()).toString().toStdString();
  }
  QPoint Center(const std::string& title) { return FView.visualRect(Find(title)).center(); }
  QWidget* Viewport() { return FView.viewport(); }
  // Several rounds, because handling one event can queue another, as when an edit is committed and
  // its signal queues a removal. It doesn't wait for timers: tests that need one use qWait.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Presses the left button over `from`, moves past the drag distance, then to `to`.
  void BeginDrag(const QPoint& from, const QPoint& to) {
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    const int beyond = QApplication::startDragDistance() + 1;
    // Moves in stages. With a drag distance of 10, beyond is 11: the first move is 4 pixels down,
    // still too short for a drag, and the second is 11 both ways, past the distance whichever way
    // it is measured.
    QTest::mouseMove(Viewport(), from + QPoint(0, beyond > 4 ? 4 : beyond));
    QTest::mouseMove(Viewport(), from + QPoint(beyond, beyond));
    QTest::mouseMove(Viewport(), to);
  }
  void Drag(const QPoint& from, const QPoint& to) {
    BeginDrag(from, to);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
  }
  // The open label editor, nullptr when none is open (a closed one may linger until deleted).
  QLineEdit* Editor() {
    for (QLineEdit* editor : Viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }

  testing::TitleFixture FTitles;
  TitleView FView;
};

TEST_F(TitleViewTest, LooksAndBehavesLikeTheOutline) {
  Open("A");
  EXPECT_EQ(FView.indentation(), 14);
  EXPECT_TRUE(FView.isHeaderHidden());
  EXPECT_EQ(FView.font().pixelSize(), 12);
  EXPECT_EQ(FView.font().families().value(0), QStringLiteral("宋体"));
  EXPECT_TRUE(FView.font().families().contains(QStringLiteral("AR PL UMing CN")));
  EXPECT_EQ(FView.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(FView.editTriggers() & QAbstractItemView::EditKeyPressed);
  const QPalette& palette = FView.palette();
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
            palette.color(QPalette::Active, QPalette::HighlightedText));
}

TEST_F(TitleViewTest, DraggingAOntoTheFirstChildOfBMakesItTheFirstChildOfB) {
  Open("A[A1] B[B1 B2] C");
  // With C current first, the press on A is a real switch; the spies are set up afterwards, so
  // this selection isn't counted.
  FView.SelectTitle(Find("C"));
  QSignalSpy switches(&FView, &TitleView::CurrentTitleChanged);
  QSignalSpy ends(&FView, &TitleView::DragEnded);

  BeginDrag(Center("A"), Center("B1"));
  // The press selected A (one title switch) before the drag began.
  EXPECT_EQ(Selected(), "A");
  EXPECT_EQ(switches.count(), 1);
  EXPECT_TRUE(FView.IsDragging());
  EXPECT_EQ(FView.DropTarget(), Find("B1"));
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, Center("B1"));

  EXPECT_EQ(FTitles.Shape(), "B[A[A1] B1 B2] C");
  EXPECT_EQ(FTitles.OffsetMismatch(), "");
  ASSERT_EQ(ends.count(), 1);
  EXPECT_TRUE(ends.at(0).at(0).toBool());
  EXPECT_EQ(switches.count(), 1);  // the move itself switched nothing
  EXPECT_EQ(Selected(), "A");
  EXPECT_TRUE(FView.isExpanded(Find("B")));
  EXPECT_FALSE(FView.IsDragging());
  EXPECT_FALSE(FView.DropTarget().isValid());
}

TEST_F(TitleViewTest, OnlyThePositionWhereTheDragEndsDecides) {
  const char* kOutline = "A[A1] B[B1 B2] C";
  struct Case {
    const char* name;
    const char* source;
    // A function, not a point: rows have positions only once Open has laid out the outline, which
    // happens inside the loop.
    std::function<QPoint(TitleViewTest*)> drop;
    bool moved;
    const char* expected;
  };
  // The horizontal position doesn't matter inside the viewport: 3 pixels from the right edge on
  // B's row still puts C before B, and 2 pixels from the left on B1's row still puts it before B1.
  // B2 dropped on C leaves its parent and becomes a top-level title before C.
  const std::vector<Case> cases = {
      {"onto own child", "A", [](TitleViewTest* t) { return t->Center("A1"); }, false, kOutline},
      {"back onto itself", "A", [](TitleViewTest* t) { return t->Center("A"); }, false, kOutline},
      {"below the last row", "A",
       [](TitleViewTest* t) { return QPoint(20, t->Viewport()->height() - 5); }, false, kOutline},
      {"outside the outline", "A",
       [](TitleViewTest* t) { return QPoint(t->Viewport()->width() + 30, t->Center("B").y()); },
       false, kOutline},
      {"onto the top title", "C", [](TitleViewTest* t) { return t->Center("A"); }, true,
       "C A[A1] B[B1 B2]"},
      {"far right of a row", "C",
       [](TitleViewTest* t) { return QPoint(t->Viewport()->width() - 3, t->Center("B").y()); },
       true, "A[A1] C B[B1 B2]"},
      {"indentation of a row", "C",
       [](TitleViewTest* t) { return QPoint(2, t->Center("B1").y()); }, true,
       "A[A1] B[C B1 B2]"},
      {"up a level", "B2", [](TitleViewTest* t) { return t->Center("C"); }, true,
       "A[A1] B[B1] B2 C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kOutline);
    QSignalSpy ends(&FView, &TitleView::DragEnded);
    Drag(Center(c.source), c.drop(this));
    EXPECT_EQ(FTitles.Shape(), c.expected);
    EXPECT_EQ(FTitles.OffsetMismatch(), "");
    ASSERT_EQ(ends.count(), 1);
    EXPECT_EQ(ends.at(0).at(0).toBool(), c.moved);
    EXPECT_EQ(Selected(), c.source);
  }
}

TEST_F(TitleViewTest, EscapeEndsTheDragWhereTheMouseIs) {
  Open("A[A1] B[B1 B2] C");
  QSignalSpy ends(&FView, &TitleView::DragEnded);
  BeginDrag(Center("A"), Center("B2"));
  // The button is still down and the last move was to B2, so Escape acts as a drop there: A goes
  // in front of B2. It doesn't undo the drag.
  QTest::keyClick(&FView, Qt::Key_Escape);
  EXPECT_EQ(FTitles.Shape(), "B[B1 A[A1] B2] C");
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, Center("C"));
  EXPECT_EQ(FTitles.Shape(), "B[B1 A[A1] B2] C");
  EXPECT_EQ(ends.count(), 1);
}

TEST_F(TitleViewTest, AMoveShorterThanTheDragDistanceIsAClick) {
  Open("A B C");
  QSignalSpy ends(&FView, &TitleView::DragEnded);
  const QPoint press = Center("A");
  QTest::mousePress(Viewport(), Qt::LeftButton, {}, press);
  // One pixel stays short of the drag distance, so the press and release count as a click that
  // selects A.
  QTest::mouseMove(Viewport(), press + QPoint(1, 0));
  EXPECT_FALSE(FView.IsDragging());
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, press + QPoint(1, 0));
  EXPECT_EQ(ends.count(), 0);
  EXPECT_EQ(FTitles.Shape(), "A B C");
  EXPECT_EQ(Selected(), "A");
}

TEST_F(TitleViewTest, ConfirmingAnEditReportsTheTextAndEscapeReportsNothing) {
  Open("A B");
  QSignalSpy edits(&FView, &TitleView::TitleEdited);

  FView.EditTitle(Find("A"));
  ASSERT_NE(Editor(), nullptr);
  Editor()->clear();
  QInputMethodEvent typed;  // as an input method commits Chinese text
  typed.setCommitString(QStringLiteral("新名字"));
  QApplication::sendEvent(Editor(), &typed);
  QTest::keyClick(Editor(), Qt::Key_Return);
  Settle();  // Qt commits an edit confirmed with Enter from the event loop
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(1).toString(), QStringLiteral("新名字"));
  EXPECT_EQ(edits.at(0).at(0).value<QModelIndex>(), FView.model()->index(0, 0));
  EXPECT_EQ(FTitles.Model().data(FView.model()->index(0, 0)).toString(), QStringLiteral("新名字"));

  FView.EditTitle(Find("B"));
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClicks(Editor(), QStringLiteral("xyz"));
  QTest::keyClick(Editor(), Qt::Key_Escape);
  Settle();
  // The count still stands at 1 from the first edit: the abandoned "xyz" reached neither the
  // signal nor the model.
  EXPECT_EQ(edits.count(), 1);
  EXPECT_EQ(FTitles.Model().data(Find("B")).toString(), QStringLiteral("B"));
  EXPECT_EQ(Editor(), nullptr);
}

TEST_F(TitleViewTest, ARemovalQueuedFromTheEditSignalRunsAfterTheEditorClosed) {
  Open("A B");
  // Both flags start at the opposite of what the test expects, so a handler or a queued removal
  // that never runs fails it.
  bool editorOpenAtSignal = false;
  bool editorOpenAtRemoval = true;
  QObject::connect(&FView, &TitleView::TitleEdited, &FView,
                   [&](const QModelIndex& index, const QString& text) {
                     if (!text.isEmpty()) return;
                     editorOpenAtSignal = Editor() != nullptr;
                     // The removal runs later, and a plain QModelIndex must not be kept across
                     // model changes; the persistent one follows its title.
                     const QPersistentModelIndex title(index);
                     // At the signal the editor is still open on this very title, so the removal
                     // has to wait until it has closed.
                     FView.RunAfterEdit([&, title] {
                       editorOpenAtRemoval = Editor() != nullptr;
                       FTitles.Model().RemoveTitle(title);
                     });
                   });
  FView.SelectTitle(Find("A"));
  FView.EditTitle(Find("A"));
  ASSERT_NE(Editor(), nullptr);
  Editor()->clear();
  QTest::keyClick(Editor(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(FTitles.Shape(), "B");
  EXPECT_TRUE(editorOpenAtSignal);
  EXPECT_FALSE(editorOpenAtRemoval);
  EXPECT_EQ(Selected(), "B");
}

TEST_F(TitleViewTest, PressesOtherThanALeftPressOnATitleKeepTheSelection) {
  Open("A B C");
  FView.SelectTitle(Find("A"));
  QSignalSpy switches(&FView, &TitleView::CurrentTitleChanged);
  QSignalSpy popups(&FView, &TitleView::PopupRequested);

  const QPoint onC = Center("C");
  // QTest sends no context menu event along with a right press, so the test sends that event
  // itself between press and release.
  QTest::mousePress(Viewport(), Qt::RightButton, {}, onC);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, onC, Viewport()->mapToGlobal(onC));
  QApplication::sendEvent(Viewport(), &menu);
  QTest::mouseRelease(Viewport(), Qt::RightButton, {}, onC);
  ASSERT_EQ(popups.count(), 1);
  EXPECT_EQ(popups.at(0).at(0).toPoint(), Viewport()->mapToGlobal(onC));

  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(20, Viewport()->height() - 5));
  QTest::mouseDClick(Viewport(), Qt::RightButton, {}, onC);
  EXPECT_EQ(Selected(), "A");
  EXPECT_EQ(switches.count(), 0);
  EXPECT_EQ(FTitles.Shape(), "A B C");
}

TEST_F(TitleViewTest, RemovingTheSelectedTitleReportsItsReplacementOnceItIsGone) {
  struct Case {
    const char* outline;
    const char* selected;
    const char* removed;
    const char* replacement;  // "" for none
  };
  // In the fourth case removing A takes A1 and A11 along, three of the four titles; B then holds
  // A's old row and becomes current, although A11 was the selected one.
  const Case cases[] = {
      {"A B C", "B", "B", "C"},       // the title that takes its row
      {"A B C", "C", "C", "B"},       // else the one above
      {"A[A1] B", "A1", "A1", "A"},   // else the parent
      {"A[A1[A11]] B", "A11", "A", "B"},  // an ancestor goes
      {"A", "A", "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outline) + " remove " + c.removed);
    Open(c.outline);
    FView.SelectTitle(Find(c.selected));
    std::vector<std::string> reported;
    // Taken inside the handler, so it shows whether the rows had already left the model when the
    // signal came.
    std::vector<int32_t> countWhenReported;
    const auto connection = QObject::connect(&FView, &TitleView::CurrentTitleChanged, &FView,
                                    [&](const QModelIndex& current) {
                                      reported.push_back(FTitles.Model().data(current).toString().toStdString());
                                      countWhenReported.push_back(FTitles.Model().TitleCount());
                                    });
    const int32_t left = FTitles.Model().TitleCount() - FTitles.Model().RemoveTitle(Find(c.removed));
    // The handler refers to this round's vectors, and the next Open and SelectTitle would call it
    // after they are gone.
    QObject::disconnect(connection);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], c.replacement);
    EXPECT_EQ(countWhenReported[0], left);
    EXPECT_EQ(Selected(), c.replacement);
    if (*c.replacement) {
      EXPECT_TRUE(FView.selectionModel()->isSelected(FView.currentIndex()));
    }
  }
}

TEST_F(TitleViewTest, FocusSelectsNothingAndTheFirstKeyReachesTheFirstTitle) {
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home}) {
    SCOPED_TRACE(key);
    Open("A B C");  // a new model: nothing is current
    QSignalSpy switches(&FView, &TitleView::CurrentTitleChanged);
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::TabFocusReason}) {
      // A stock item view may make its first row current when it gains the focus. The events are
      // sent directly, because a view that already has the focus would get none.
      QFocusEvent focus(QEvent::FocusIn, reason);
      QApplication::sendEvent(&FView, &focus);
    }
    EXPECT_EQ(switches.count(), 0) << "the focus alone chose a title";
    EXPECT_FALSE(FView.currentIndex().isValid());
    QTest::keyClick(&FView, key);
    EXPECT_EQ(Selected(), "A");
    EXPECT_EQ(switches.count(), 1);
    EXPECT_TRUE(FView.selectionModel()->isSelected(FView.currentIndex()));
  }
}

TEST_F(TitleViewTest, TitlesShowInFullAndRowsSpanTheView) {
  // 19 full-width characters at 12 pixels come to about 228 pixels, which fits the 400-pixel view
  // below but not the 100-pixel one.
  const std::string kLong = "第一章天地玄黄宇宙洪荒日月盈昃辰宿列张";
  Open("A[" + kLong + "] B");
  // A short title's row still runs to the view's right edge.
  FView.resize(400, 200);
  Settle();
  // QRect::right() is the last pixel inside, so a full row ends at width - 1.
  EXPECT_GE(FView.visualRect(Find("B")).right(), Viewport()->width() - 1);
  EXPECT_EQ(FView.horizontalScrollBar()->maximum(), 0);

  // A title wider than a narrow pane is not cut short: the view scrolls sideways instead.
  FView.resize(100, 200);
  Settle();
  const int textWidth = FView.fontMetrics().horizontalAdvance(QString::fromStdString(kLong));
  EXPECT_GE(FView.visualRect(Find(kLong)).width(), textWidth);
  EXPECT_GT(FView.horizontalScrollBar()->maximum(), 0);

  // A title added later widens the column too.
  const QString longer = QString::fromStdString(kLong + "寒来暑往秋收冬藏");
  const QModelIndex added = FTitles.Model().InsertTitleBefore(Find("B"), longer);
  Settle();
  EXPECT_GE(FView.visualRect(added).width(), FView.fontMetrics().horizontalAdvance(longer));
}

TEST_F(TitleViewTest, AClickOnTheSelectedTitleEditsItUnlessTheFocusLeftTheViewFirst) {
  Open("A B");
  FView.SelectTitle(Find("A"));
  // The view has the focus before the click, so this click on the current title counts as a
  // request to edit.
  FView.setFocus();
  // 100 ms of margin lets the view's delayed edit start before the editor is looked for.
  const int wait = QApplication::doubleClickInterval() + 100;

  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Center("A"));
  EXPECT_EQ(Editor(), nullptr);  // not before the double-click time is up
  QTest::qWait(wait);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClick(Editor(), Qt::Key_Escape);
  Settle();
  ASSERT_EQ(Editor(), nullptr);
  QTest::qWait(wait);  // the next click is not the second half of a double click

  // The user clicks the title, then at once into the text to type there: the title is left
  // alone.
  FView.setFocus();
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Center("A"));
  // The focus leaves while the edit is still waiting for the double-click time, and that drops the
  // edit.
  FView.clearFocus();
  QTest::qWait(wait);
  EXPECT_EQ(Editor(), nullptr);

  // Coming back from the text, the click on the selected title that brings the focus only
  // selects: no rename box takes the keys (Ctrl+Z) meant for the outline.
  ASSERT_FALSE(FView.hasFocus());
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Center("A"));
  ASSERT_TRUE(FView.hasFocus());
  QTest::qWait(wait);
  EXPECT_EQ(Editor(), nullptr);
  // A slow second click then renames, as before.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, Center("A"));
  QTest::qWait(wait);
  EXPECT_NE(Editor(), nullptr);
}

TEST_F(TitleViewTest, RemovingAnotherTitleSwitchesNothing) {
  Open("A B C");
  FView.SelectTitle(Find("C"));
  QSignalSpy switches(&FView, &TitleView::CurrentTitleChanged);
  // C moves from row 2 to row 1. The current index follows it, and a changed row number alone
  // isn't reported as a switch.
  FTitles.Model().RemoveTitle(Find("A"));
  EXPECT_EQ(switches.count(), 0);
  EXPECT_EQ(Selected(), "C");
}

TEST_F(TitleViewTest, CollapsingOverTheSelectedTitleSelectsTheCollapsedOne) {
  Open("A[A1[A11] A2] B");
  FView.SelectTitle(Find("A11"));
  FView.CollapseTitle(Find("A"));
  EXPECT_EQ(Selected(), "A");
  EXPECT_FALSE(FView.isExpanded(Find("A")));
  // Collapsing reaches the whole subtree, so a child that isn't visible now is closed too;
  // ExpandTitle below opens it again the same way.
  EXPECT_FALSE(FView.isExpanded(Find("A1")));

  FView.ExpandTitle(Find("A"));
  EXPECT_TRUE(FView.isExpanded(Find("A")));
  EXPECT_TRUE(FView.isExpanded(Find("A1")));

  FView.SelectTitle(Find("A11"));
  QSignalSpy switches(&FView, &TitleView::CurrentTitleChanged);
  FView.CollapseAllTitles();
  EXPECT_EQ(Selected(), "A");
  // The selection goes from A11 to the top-level A in one step, without a stop at A1.
  EXPECT_EQ(switches.count(), 1);

  FView.SelectTitle(Find("B"));
  FView.ExpandAllTitles();
  FView.CollapseTitle(Find("A"));  // the selection is elsewhere: it stays
  EXPECT_EQ(Selected(), "B");
}

}  // namespace
}  // namespace veltrane
