// Lines of Chinese text in the editor must not touch: at every font size the font commands and
// the settings allow, the blank between the ink of one line and the ink of the next is a fair
// share of the glyphs' height.
#include <QApplication>
#include <QImage>
#include <QSplitter>
#include <QPlainTextEdit>
#include <QTest>

#include "app/editor_commands/editor_commands.h"
#include "app/font_points.h"
#include "dialogs/option_form.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

struct InkRows {
  int top = -1;
  int bottom = -1;
};

// The runs of rows that hold dark pixels, top to bottom.
std::vector<InkRows> InkRowRuns(const QImage& image) {
  std::vector<InkRows> runs;
  bool inRun = false;
  for (int y = 0; y < image.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 160;
    if (ink && !inRun) runs.push_back({y, y});
    if (ink) runs.back().bottom = y;
    inRun = ink;
  }
  return runs;
}

class EditorLineSpacingTest : public MainFormTest {};

TEST_F(EditorLineSpacingTest, ChineseLines_AreSeparatedAtEveryFontSize) {
  // Strokes that reach high and low in a Song face, and characters beyond the common ones.
  WriteLibrary({{0, "甲", "永贝中国繁體字體蘑菇龘\r\n冀鬱囊齉繁曲骨髓颦"}});
  RecordingMessages boxes;
  form = OpenForm(&boxes);
  form->resize(1600, 900);
  Select(0);
  OutlineOf(*form)->setFocus();  // no caret in the editor: only the text has ink
  for (int points = EditorCommands::kMinFontSize; points <= EditorCommands::kMaxFontSize; ++points) {
    SCOPED_TRACE("points " + std::to_string(points));
    SetFontPoints(EditorOf(*form), points);
    QApplication::processEvents();
    const QImage image = EditorOf(*form)->viewport()->grab().toImage();
    const std::vector<InkRows> runs = InkRowRuns(image);
    ASSERT_GE(runs.size(), 2u);
    const int glyphHeight = runs[0].bottom - runs[0].top + 1;
    const int gap = runs[1].top - runs[0].bottom - 1;
    EXPECT_GE(gap, 0.15 * glyphHeight) << "glyphs " << glyphHeight << " px, gap " << gap << " px";
  }
}

// The outline's rows at every size the options dialog offers for it.
TEST_F(EditorLineSpacingTest, ChineseTitles_AreSeparatedAtEveryOutlineFontSize) {
  WriteLibrary({{0, "甲", ""}, {0, "永贝中国繁體字體蘑菇龘", ""}, {0, "冀鬱囊齉繁曲骨髓颦", ""}});
  RecordingMessages boxes;
  form = OpenForm(&boxes);
  form->resize(1600, 900);
  SplitterOf(*form)->setSizes({1000, 600});
  Select(0);  // highlighted: the titles measured are the two below it
  for (int points = TOptionForm::kTreeFontMinimum; points <= TOptionForm::kTreeFontMaximum;
       ++points) {
    SCOPED_TRACE("points " + std::to_string(points));
    SetFontPoints(OutlineOf(*form), points);
    QApplication::processEvents();
    const std::vector<InkRows> runs = InkRowRuns(OutlineOf(*form)->viewport()->grab().toImage());
    ASSERT_GE(runs.size(), 3u);
    const InkRows& upper = runs[runs.size() - 2];
    const InkRows& lower = runs[runs.size() - 1];
    const int glyphHeight = upper.bottom - upper.top + 1;
    const int gap = lower.top - upper.bottom - 1;
    EXPECT_GE(gap, 0.15 * glyphHeight) << "glyphs " << glyphHeight << " px, gap " << gap << " px";
  }
}

}  // namespace
}  // namespace veltrane::testing
