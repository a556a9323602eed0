// The reading view on 5 MB chapters (Qt's offscreen platform unless a display is given).
//
// Plain timing with repeats; every figure against a baseline measured in the same run:
//   enter_5mb     entering the view on a 5 MB title (painted), against the window's title
//                 switch to that title (painted); at most 1.3x.
//   page_turn     one page forward (painted) at the start of a 5 MB text and on its last pages,
//                 against one frame (16 ms); under 1 at both places.
//   next_chapter  going on from one 5 MB chapter to the next in the view, against the window's
//                 title switch to it; at most 1x.
//
//   reading_bench [--repeats N]
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/command_table.h"
#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/reading_view/reading_controller.h"
#include "app/reading_view/reading_page.h"
#include "app/reading_view/reading_view.h"
#include "bench/library_generator.h"
#include "bench/window_bench.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/window_probe.h"

namespace veltrane {
namespace {
using namespace veltrane::testing;

using bench::Median;
using bench::Seconds;
using bench::Slowest;

constexpr double kFrame = 0.016;

void Select(TMainForm& form, int position) {
  OutlineOf(form)->SelectTitle(
      form.Session().Model()->IndexOf(form.Session().Store().GetOutline().AtPosition(position)));
  QCoreApplication::processEvents();
}

ReadingView* Enter(TMainForm& form) {
  form.Commands().Run("view.reading");
  ReadingView* view = form.findChild<ReadingController*>()->View();
  view->repaint();
  return view;
}

void Leave(ReadingView* view) {
  view->Leave();
  QCoreApplication::processEvents();
}

int Run(int argc, char** argv) {
  bench::WindowBenchApp app(argc, argv);
  const int repeats = app.Option("--repeats", 5);
  const auto outline = app.Folder() / "reading.tre";
  bench::TextGenerator generator(11);
  const std::string small = generator.Text(300);
  const std::string first = generator.Text(5 * 1024 * 1024);
  const std::string second = generator.Text(5 * 1024 * 1024);
  bench::MakeLibrary(outline, {{generator.Title(0, 1), small},
                               {generator.Title(0, 2), first},
                               {generator.Title(0, 3), second}});
  bench::FailingMessages messages;
  std::unique_ptr<TMainForm> form = bench::ShowWindow(outline, &messages);

  // Entering against the title switch to the same title.
  std::vector<double> entering, switching;
  for (int i = 0; i < repeats; ++i) {
    Select(*form, 0);
    switching.push_back(Seconds([&] {
      Select(*form, 1);
      form->repaint();
    }));
    ReadingView* view = nullptr;
    entering.push_back(Seconds([&] { view = Enter(*form); }));
    Leave(view);
  }
  const double enter = Median(entering), switched = Median(switching);
  std::printf("enter_5mb     entering the view %.1f ms, title switch %.1f ms, ratio %.2f (limit 1.3)\n",
              enter * 1e3, switched * 1e3, enter / switched);

  // Page turns at the start and on the last pages.
  Select(*form, 1);
  ReadingView* view = Enter(*form);
  ReadingPage* page = view->Page();
  std::vector<double> atStart, atEnd;
  for (int k = 0; k < 30 * repeats; ++k) {
    atStart.push_back(Seconds([&] {
      page->PageForward();
      page->repaint();
    }));
  }
  for (int k = 0; k < 30 * repeats; ++k) {
    page->ShowOffset(int(page->Text().size()) - 30000);
    QCoreApplication::processEvents();
    atEnd.push_back(Seconds([&] {
      page->PageForward();
      page->repaint();
    }));
  }
  std::printf("page_turn     at the start %.2f ms (slowest %.2f), on the last pages %.2f ms "
              "(slowest %.2f); against a frame: %.3f and %.3f (limit 1)\n",
              Median(atStart) * 1e3, Slowest(atStart) * 1e3, Median(atEnd) * 1e3,
              Slowest(atEnd) * 1e3, Slowest(atStart) / kFrame, Slowest(atEnd) / kFrame);

  // On into the next 5 MB chapter, against the window's switch to it.
  std::vector<double> going, windowSwitch;
  for (int i = 0; i < repeats; ++i) {
    Leave(view);
    Select(*form, 1);
    view = Enter(*form);
    going.push_back(Seconds([&] {
      view->NextChapter();
      view->repaint();
    }));
    Leave(view);  // the window switches to the chapter reached, untimed
    Select(*form, 1);
    windowSwitch.push_back(Seconds([&] {
      Select(*form, 2);
      form->repaint();
    }));
    view = Enter(*form);
  }
  Leave(view);
  const double next = Median(going), windowNext = Median(windowSwitch);
  std::printf("next_chapter  in the view %.1f ms, window's title switch %.1f ms, ratio %.2f (limit 1)\n",
              next * 1e3, windowNext * 1e3, next / windowNext);
  bench::CloseWindow(std::move(form));
  return 0;
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::Run(argc, argv); }
