// Ticking and unticking one heading in the chapter split's preview (Qt's offscreen platform unless
// a display is given).
//
// Plain timing with repeats (the median): Space on a heading in the middle of the list, with the
// events that paint the change processed, for a preview of 50 headings (the baseline) and of
// 500, 1,000 and 5,000; each against the 50-heading preview (the ratio, about 1 when a toggle
// costs the same whatever the number of rows) and against one frame (16 ms).
//
//   split_preview_bench [--repeats N]
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include "bench/window_bench.h"
#include "dialogs/chapter_split_dialog.h"

namespace veltrane {
namespace {

using bench::Median;
using bench::Seconds;
using bench::Slowest;

// A preview of `count` headings, one every 4,000 bytes, shown.
std::unique_ptr<TChapterSplitDialog> ShowPreview(int count) {
  constexpr qint64 kChapterBytes = 4000;
  auto find = [count](const QString&, QString*) {
    std::vector<TChapterSplitDialog::Heading> headings;
    for (int i = 0; i < count; ++i) {
      headings.push_back({i * 40 + 3, QString::fromUtf8("第%1章 风起云涌").arg(i + 1),
                          i * kChapterBytes + 120});
    }
    return headings;
  };
  auto dialog = std::make_unique<TChapterSplitDialog>(
      QString::fromUtf8("长篇小说"), count * kChapterBytes + 120, find,
      [](qint64) { return QString::fromUtf8("序言"); }, QString());
  dialog->show();
  QCoreApplication::processEvents();
  return dialog;
}

// The seconds of each Space on the middle heading (ticks and unticks alternate).
std::vector<double> Toggles(int count, int repeats) {
  std::unique_ptr<TChapterSplitDialog> dialog = ShowPreview(count);
  QTreeWidget* list = dialog->HeadingList;
  list->setFocus();
  // The tick sits in the title column: Space toggles it where the current cell is that column.
  list->setCurrentItem(list->topLevelItem(count / 2), 1);
  list->scrollToItem(list->currentItem());
  QCoreApplication::processEvents();
  std::vector<double> times;
  bool toggled = true;
  for (int i = 0; i < 2 * repeats; ++i) {
    const size_t before = dialog->Chosen().size();
    times.push_back(Seconds([&] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QApplication::sendEvent(list, &press);
      QApplication::sendEvent(list, &release);
      QCoreApplication::processEvents();
    }));
    toggled = toggled && dialog->Chosen().size() != before;
  }
  if (!toggled) std::printf("A SPACE DID NOT TOGGLE THE HEADING\n");
  return times;
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  using veltrane::bench::Median;
  using veltrane::bench::Slowest;
  veltrane::bench::WindowBenchApp app(argc, argv);
  const int repeats = app.Option("--repeats", 10);
  (void)veltrane::Toggles(50, 2);  // warms up
  const double base = Median(veltrane::Toggles(50, repeats));
  std::printf("toggle_50    one tick or untick %.2f ms (the baseline)\n", base * 1e3);
  for (const int count : {500, 1000, 5000}) {
    const std::vector<double> times = veltrane::Toggles(count, repeats);
    const double m = Median(times);
    std::printf("toggle_%-5d one tick or untick %.2f ms (slowest %.2f ms), ratio %.2f against 50 "
                "headings; %.0f%% of a 16 ms frame\n",
                count, m * 1e3, Slowest(times) * 1e3, m / base, m * 1e3 / 16 * 100);
  }
  return 0;
}
