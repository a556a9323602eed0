// What the title model's and the outline view's benchmarks share: the generated outline in a
// store that is never opened, the places where a change costs most, the slowest single change
// and a main that runs the benchmarks under a QApplication (offscreen unless told otherwise).
#ifndef VELTRANE_BENCH_OUTLINE_BENCH_SETUP_H_
#define VELTRANE_BENCH_OUTLINE_BENCH_SETUP_H_

#include <algorithm>
#include <cstdint>
#include <memory>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "bench/library_generator.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"

namespace veltrane::bench {

// A store that is never opened: only its in-memory outline is used.
inline std::unique_ptr<LibraryStore> OutlineStore(int32_t titles) {
  auto store = std::make_unique<LibraryStore>(
      nullptr, LibraryPaths::FromBase("/nonexistent/veltrane-bench/library"));
  GeneratorOptions options;
  options.titles = titles;
  options.textBytes = 0;
  GenerateOutline(options, &store->GetOutline());
  return store;
}

// The worst places of an outline for a change: the longest sibling list (every later sibling is
// renumbered) and the largest book.
struct OutlineLandmarks {
  Outline::Node* widestParent = nullptr;  // nullptr: the top level
  int32_t widest = 0;
  Outline::Node* biggestBook = nullptr;  // never the first or last top-level title

  void Find(const Outline& outline) {
    widest = outline.ChildCount(nullptr);
    for (Outline::Node* n = outline.First(); n; n = outline.Next(n)) {
      if (outline.ChildCount(n) > widest) {
        widest = outline.ChildCount(n);
        widestParent = n;
      }
    }
    const int32_t books = outline.ChildCount(nullptr);
    for (int32_t row = 1; row + 1 < books; ++row) {
      Outline::Node* book = outline.ChildAt(nullptr, row);
      if (!biggestBook || outline.SubtreeSize(book) > outline.SubtreeSize(biggestBook)) {
        biggestBook = book;
      }
    }
  }
};

// The slowest single change of a run, reported as `max_ms`.
class MaxTime {
 public:
  double Add(double seconds) {
    FMax = std::max(FMax, seconds);
    return seconds;
  }
  void Report(benchmark::State& state) const { state.counters["max_ms"] = FMax * 1000; }

 private:
  double FMax = 0;
};

// The body of a Qt benchmark's main.
inline int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_OUTLINE_BENCH_SETUP_H_
