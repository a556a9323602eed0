// The window's layout as designed, and the captions that follow their panels' widths.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/command_table.h"
#include "app/window_settings/window_settings.h"
#include "dialogs/bevel_panel.h"
#include "dialogs/shadow_label.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

using MainFormLayoutTest = MainFormTest;

TEST_F(MainFormLayoutTest, WindowPanesAndStatusBarAsDesigned) {
  Open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Veltrane Version 2.5"));
  EXPECT_EQ(form->size(), QSize(540, 400));
  EXPECT_FALSE(form->windowIcon().isNull());
  // Compared as a lower bound because the needed width depends on the font in use. The tree's
  // indentation is subtracted since it comes out of the viewport before a top-level title can be
  // drawn.
  EXPECT_EQ(SplitterOf(*form)->handleWidth(), 3);
  // A fresh start shows 8 Chinese characters of a top-level title at the default font.
  const QFontMetrics outlineFont = OutlineOf(*form)->fontMetrics();
  EXPECT_GE(OutlineOf(*form)->viewport()->width() - OutlineOf(*form)->indentation(),
            8 * outlineFont.horizontalAdvance(QString::fromUtf8("中")));
  EXPECT_EQ(LeftPaneOf(*form)->minimumWidth(), 100);
  EXPECT_EQ(RightPaneOf(*form)->minimumWidth(), 100);
  EXPECT_EQ(MakerPanelOf(*form)->height(), 25);
  EXPECT_EQ(TitleBarOf(*form)->height(), 23);
  EXPECT_EQ(MakerLabelOf(*form)->Text(), QStringLiteral("Tarnwick"));
  EXPECT_EQ(MakerLabelOf(*form)->font().pixelSize(), 16);
  EXPECT_EQ(TitleLabelOf(*form)->font().pixelSize(), 15);
  EXPECT_EQ(EditorOf(*form)->font().pixelSize(), 12);
  EXPECT_EQ(EditorOf(*form)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(EditorOf(*form)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(QApplication::focusWidget(), OutlineOf(*form)) << "the outline is active at start";

  EXPECT_EQ(form->statusBar()->height(), 20);
  // Designed widths and starting texts in panel order. The widths are read as exact or as
  // minimums, depending on the branch in the loop.
  const struct {
    int width;
    Qt::Alignment alignment;
    const char* text;
  } panels[] = {{60, Qt::AlignCenter, "行：0"},
                {60, Qt::AlignCenter, "列：0"},
                {100, Qt::AlignCenter, "总长：0"},
                {50, Qt::AlignLeft, "总记录数：0"}};
  // The line and column panels and the last one may be wider than designed, so they get a lower
  // bound; the total length panel must match its 100 pixels exactly.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QLabel* panel = StatusPanelOf(*form, int(size_t(i)));
    if (i < 2) {
      // Line and column: the caption and seven digits fit.
      const QString widest = QString::fromUtf8(panels[i].text).left(2) + QStringLiteral("1234567");
      EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(widest));
      EXPECT_GE(panel->width(), panels[i].width);
    } else if (i < 3) {
      EXPECT_EQ(panel->width(), panels[i].width);
    } else {
      EXPECT_GE(panel->width(), panels[i].width);
    }
    // A bitwise test that passes once one flag is shared, so a left-aligned panel may carry a
    // vertical flag as well.
    EXPECT_TRUE(panel->alignment() & panels[i].alignment);
    EXPECT_EQ(panel->text(), QString::fromUtf8(panels[i].text));
  }
  // The toolbar's own actions are asked for by place, because widgetForAction finds a button only
  // for an action that was added to that toolbar.
  for (QAction* action :
       {form->Commands().Entry("library.save", CommandPlace::kToolBar), form->Commands().Entry("file.exit", CommandPlace::kToolBar)}) {
    EXPECT_EQ(ToolBarOf(*form)->widgetForAction(action)->size(), QSize(23, 23));
  }
}

TEST_F(MainFormLayoutTest, CaptionsFollowTheirPanelsWidth) {
  Open();
  for (int width : {540, 800, 300}) {
    SCOPED_TRACE(width);
    form->resize(width, 400);
    // The right pane is asked for 390, 650 and 150 pixels in turn. The splitter may shift these to
    // make room for its handle, so the checks below compare with the panels' actual widths.
    SplitterOf(*form)->setSizes({150, width - 150});
    // Lets pending resize and layout events run, so that the labels have been fitted before they
    // are measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(MakerLabelOf(*form)->width(), MakerPanelOf(*form)->width() - 3);
    EXPECT_EQ(TitleLabelOf(*form)->width(), TitleBarOf(*form)->width() - 3);
  }
}

TEST_F(MainFormLayoutTest, HiddenBars_LeaveThePanesTheWholeClientArea) {
  Open();
  form->Settings().ToolsMenuItemClick();
  form->Settings().StatusMenuItemClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(SplitterOf(*form)->geometry().bottom(), form->rect().bottom());
  // QRect::bottom() is the last row inside the rectangle, so a splitter directly below the menu
  // bar starts one row further down.
  EXPECT_EQ(SplitterOf(*form)->geometry().top(), form->menuWidget()->geometry().bottom() + 1);
}

}  // namespace
}  // namespace veltrane::testing
