// The title model and the outline view on large outlines (runs on Qt's offscreen platform).
//
// Title commands on the generated 1M-title outline, each timed through TitleModel and reported
// with `ratio` against the same change made on the bare Outline in the same iteration:
//   - Title/Add: a new title before the first title of the longest sibling list (the worst place:
//     every later sibling is renumbered);
//   - Title/Delete: removing such a title again;
//   - MoveSubtree: moving the largest book (top-level title with its whole subtree) to the top.
// Argument view=1 attaches a shown TitleView (the longest list expanded) and counts the view's
// relayout and repaint (the events processed right after the change) as part of the change:
// that is what the user waits for. view=2 does the same with every title expanded, the worst
// case for the view, which lays out all visible rows again after a change. `max_ms` is the
// slowest single change; one frame is 16 ms.
//
// ExpandAll: TitleView::ExpandAllTitles on a freshly attached outline of N titles, layout and
// paint included, with `ratio` against building the model and attaching it to a shown view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QApplication>

#include "bench/outline_bench_setup.h"
#include "bench/ratio_timer.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

using Node = Outline::Node;
constexpr int32_t kTitles = 1000000;

// The 1M-title outline, shared by the command cases; each leaves it unchanged. Each case makes
// its own model: Qt's table of persistent indexes keeps the size it once had (after a view with
// every title expanded), and later cases must not pay for an earlier case's view.
struct Shared : bench::OutlineLandmarks {
  std::unique_ptr<LibraryStore> store = bench::OutlineStore(kTitles);
  Node* widestFirst = nullptr;
  Node* firstBook = nullptr;

  Shared() {
    Outline& outline = store->GetOutline();
    Find(outline);
    widestFirst = outline.ChildAt(widestParent, 0);
    firstBook = outline.ChildAt(nullptr, 0);
  }
};

Shared& Get() {
  static Shared shared;
  return shared;
}

// With view=1: a shown view over the shared model, the changed list in sight.
std::unique_ptr<TitleView> MaybeView(benchmark::State& state, Shared& s, TitleModel& model) {
  if (state.range(0) == 0) return nullptr;
  auto view = std::make_unique<TitleView>();
  view->setModel(&model);
  view->resize(300, 600);
  view->show();
  const QModelIndex parent = model.IndexOf(s.widestParent);
  if (state.range(0) == 2) {
    view->ExpandAllTitles();
  } else if (parent.isValid()) {
    view->expand(parent);
  }
  view->scrollTo(model.IndexOf(s.widestFirst));
  QCoreApplication::processEvents();
  return view;
}

// Lets an attached view relayout and repaint.
void Settle(const std::unique_ptr<TitleView>& view) {
  if (view) QCoreApplication::processEvents();
}

// Adds a title and deletes it again, in the model and on the bare outline; times the add or the
// delete.
void BM_Title(benchmark::State& state, bool timeDelete) {
  Shared& s = Get();
  Outline& outline = s.store->GetOutline();
  TitleModel model(s.store.get());
  const std::unique_ptr<TitleView> view = MaybeView(state, s, model);
  const QString text = QStringLiteral("新建标题");
  const std::string bytes = text::EncodeStored(text);
  bench::RatioTimer timer;
  bench::MaxTime max;
  for (auto _ : state) {
    Node* plain = nullptr;
    const auto plainAdd = [&] { plain = outline.InsertBefore(s.widestFirst, bytes); };
    const auto plainDelete = [&] { outline.Remove(plain); };
    QModelIndex added;
    const auto add = [&] {
      added = model.InsertTitleBefore(model.IndexOf(s.widestFirst), text);
      Settle(view);
    };
    const auto remove = [&] {
      model.RemoveTitle(added);
      Settle(view);
    };
    if (timeDelete) {
      plainAdd();
      timer.Baseline(plainDelete);
      add();
      state.SetIterationTime(max.Add(timer.Measured(remove)));
    } else {
      timer.Baseline(plainAdd);
      plainDelete();
      state.SetIterationTime(max.Add(timer.Measured(add)));
      remove();
    }
  }
  timer.Report(state);
  max.Report(state);
  state.counters["siblings"] = s.widest;
}

void BM_MoveSubtree(benchmark::State& state) {
  Shared& s = Get();
  Outline& outline = s.store->GetOutline();
  TitleModel model(s.store.get());
  const std::unique_ptr<TitleView> view = MaybeView(state, s, model);
  Node* book = s.biggestBook;
  Node* after = outline.ChildAt(nullptr, outline.Row(book) + 1);
  bench::RatioTimer timer;
  bench::MaxTime max;
  for (auto _ : state) {
    timer.Baseline([&] { outline.MoveBefore(book, s.firstBook); });
    outline.MoveBefore(book, after);
    state.SetIterationTime(max.Add(timer.Measured([&] {
      model.MoveTitleBefore(model.IndexOf(book), model.IndexOf(s.firstBook));
      Settle(view);
    })));
    model.MoveTitleBefore(model.IndexOf(book), model.IndexOf(after));
    Settle(view);
  }
  timer.Report(state);
  max.Report(state);
  state.counters["subtree_titles"] = outline.SubtreeSize(book);
}

void BM_ExpandAll(benchmark::State& state) {
  const std::unique_ptr<LibraryStore> store =
      bench::OutlineStore(static_cast<int32_t>(state.range(0)));
  bench::RatioTimer timer;
  for (auto _ : state) {
    std::unique_ptr<TitleModel> model;
    std::unique_ptr<TitleView> view;
    timer.Baseline([&] {
      model = std::make_unique<TitleModel>(store.get());
      view = std::make_unique<TitleView>();
      view->setModel(model.get());
      view->resize(300, 600);
      view->show();
      QCoreApplication::processEvents();
    });
    state.SetIterationTime(timer.Measured([&] {
      view->ExpandAllTitles();
      QCoreApplication::processEvents();
    }));
  }
  timer.Report(state);
}

BENCHMARK_CAPTURE(BM_Title, Add, false)->ArgName("view")->DenseRange(0, 2)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Title, Delete, true)->ArgName("view")->DenseRange(0, 2)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSubtree)->ArgName("view")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandAll)->ArgName("titles")->Arg(100000)->Arg(1000000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::bench::RunQtBenchmarks(argc, argv); }
