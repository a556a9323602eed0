// Keyboard moves and the outline's undo history on the generated 1M-title outline, through the
// model and a shown TitleView (the top level in sight, the longest sibling list expanded); each
// change counts the view's relayout and repaint (the events processed right after it), as the
// user waits for them. One frame is 16 ms; `max_ms` is the slowest single change.
//   - Move/<kind>: TitleView::MoveCurrentTitle on the first or second title of the longest
//     sibling list (the worst place: every later sibling is renumbered), with the undo history
//     recording it, against Outline::MoveTo of the same title on the bare outline.
//   - UndoRedo: Undo and then Redo of a move of the largest book to the top, each timed, against
//     the same move on the bare outline (`measured_ms` is one undo or redo).
//   - UndoDelete: Undo of deleting a 10,000-title subtree, against the delete itself (both
//     through the model with the view); `plain_delete_ratio` compares that delete with the
//     model's delete without an undo history (the titles freed at once). expanded=1 has the
//     whole subtree expanded and in sight first, so the undo shows it expanded again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/outline_bench_setup.h"
#include "bench/ratio_timer.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {
namespace {

using Node = Outline::Node;
constexpr int32_t kTitles = 1000000;
constexpr int32_t kDeletedTitles = 10000;

struct Shared : bench::OutlineLandmarks {
  std::unique_ptr<LibraryStore> store = bench::OutlineStore(kTitles);

  Shared() { Find(store->GetOutline()); }
};

Shared& Get() {
  static Shared shared;
  return shared;
}

// A model with its undo history and a shown view, the longest list expanded and in sight.
struct Window {
  explicit Window(Shared& s) : model(s.store.get()), undo(&model, s.store.get()) {
    view.setModel(&model);
    view.resize(300, 600);
    view.show();
    const QModelIndex parent = model.IndexOf(s.widestParent);
    if (parent.isValid()) view.expand(parent);
    view.scrollTo(model.index(0, 0, parent));
    // As the window has it: a deleted subtree keeps its expanded titles for the undo.
    undo.SetViewState({[this](Node* top) { return view.ExpandedIn(top); },
                       [this](const std::vector<Node*>& titles) { view.ExpandTitles(titles); }});
    QCoreApplication::processEvents();
  }
  static void Settle() { QCoreApplication::processEvents(); }

  TitleModel model;
  OutlineUndo undo;
  TitleView view;
};

// Each iteration makes the move and its opposite; the move of the case is timed.
void BM_Move(benchmark::State& state, TitleView::Move move, TitleView::Move back) {
  Shared& s = Get();
  Outline& outline = s.store->GetOutline();
  Window w(s);
  const bool second = move == TitleView::Move::kIndent || move == TitleView::Move::kUp;
  Node* node = outline.ChildAt(s.widestParent, second ? 1 : 0);
  Node* other = outline.ChildAt(s.widestParent, second ? 0 : 1);
  bench::RatioTimer timer;
  bench::MaxTime max;
  for (auto _ : state) {
    // The same change on the bare outline, and back.
    timer.Baseline([&] {
      if (move == TitleView::Move::kIndent) {
        outline.MoveTo(node, other, outline.ChildCount(other));
      } else {
        outline.MoveTo(node, s.widestParent, second ? 0 : 1);
      }
    });
    outline.MoveTo(node, s.widestParent, second ? 1 : 0);
    w.view.SelectTitle(w.model.IndexOf(node));
    w.Settle();
    state.SetIterationTime(max.Add(timer.Measured([&] {
      w.view.MoveCurrentTitle(move);
      w.Settle();
    })));
    w.view.MoveCurrentTitle(back);
    w.Settle();
  }
  timer.Report(state);
  max.Report(state);
  state.counters["siblings"] = s.widest;
}

void BM_UndoRedo(benchmark::State& state) {
  Shared& s = Get();
  Outline& outline = s.store->GetOutline();
  Window w(s);
  Node* book = s.biggestBook;
  const int32_t row = outline.Row(book);
  bench::RatioTimer timer;
  bench::MaxTime max;
  for (auto _ : state) {
    // The bare outline's move there and back: one baseline for the undo, one for the redo.
    timer.Baseline([&] { outline.MoveTo(book, nullptr, 0); });
    timer.Baseline([&] { outline.MoveTo(book, nullptr, row); });
    w.model.MoveTitleTo(w.model.IndexOf(book), nullptr, 0);
    w.Settle();
    const auto undo = [&] {
      w.view.KeepSelectionWhile([&] { w.undo.Undo(); });
      w.Settle();
    };
    const auto redo = [&] {
      w.view.KeepSelectionWhile([&] { w.undo.Redo(); });
      w.Settle();
    };
    state.SetIterationTime(max.Add(timer.Measured(undo)) + max.Add(timer.Measured(redo)));
    undo();
  }
  timer.Report(state);
  max.Report(state);
  state.counters["subtree_titles"] = outline.SubtreeSize(book);
}

// A subtree of kDeletedTitles titles (100 chapters of 99 sections) at the top of the outline.
Node* AddBigSubtree(Outline& outline) {
  static_assert(1 + 100 + 99 * 99 + 98 == kDeletedTitles, "the book, its chapters and sections");
  Node* top = outline.Insert(nullptr, 0, "删除的书");
  for (int32_t chapter = 0; chapter < 100; ++chapter) {
    Node* c = outline.Append(top, "第" + std::to_string(chapter) + "章", 1000 + chapter);
    for (int32_t section = 0; section < (chapter == 99 ? 98 : 99); ++section) {
      outline.Append(c, "第" + std::to_string(section) + "节", 2000 + section);
    }
  }
  return top;
}

void BM_UndoDelete(benchmark::State& state) {
  Shared& s = Get();
  Outline& outline = s.store->GetOutline();
  bench::RatioTimer timer;
  bench::RatioTimer plain("plain_delete_");
  bench::MaxTime max;
  int32_t titles = 0;
  for (auto _ : state) {
    Window w(s);
    // The delete without a history, as the model did it before: the titles are freed.
    w.model.SetChanges(nullptr);
    {
      const QModelIndex freed = w.model.IndexOf(AddBigSubtree(outline));
      w.model.ResetFromStore();
      if (state.range(0) == 1) w.view.ExpandTitle(w.model.index(freed.row(), 0));
      w.Settle();
      plain.Baseline([&] {
        w.model.RemoveTitle(w.model.index(freed.row(), 0));
        w.Settle();
      });
    }
    w.model.SetChanges(&w.undo);
    Node* top = nullptr;
    w.model.ResetFromStore([&] { top = AddBigSubtree(outline); });
    w.Settle();
    titles = outline.SubtreeSize(top);
    if (state.range(0) == 1) {
      w.view.ExpandTitle(w.model.IndexOf(top));
      w.Settle();
    }
    const double deleted = timer.Baseline([&] {
      w.model.RemoveTitle(w.model.IndexOf(top));
      w.Settle();
    });
    plain.AddMeasured(deleted);
    state.SetIterationTime(max.Add(timer.Measured([&] {
      w.view.KeepSelectionWhile([&] { w.undo.Undo(); });
      w.Settle();
    })));
    w.model.RemoveTitle(w.model.IndexOf(top));  // gone for good with the history
    w.undo.Clear();
  }
  timer.Report(state);
  plain.Report(state);
  max.Report(state);
  state.counters["subtree_titles"] = titles;
}

using M = TitleView::Move;
BENCHMARK_CAPTURE(BM_Move, Down, M::kDown, M::kUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, Up, M::kUp, M::kDown)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Move, Indent, M::kIndent, M::kOutdent)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoDelete)->ArgName("expanded")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::bench::RunQtBenchmarks(argc, argv); }
