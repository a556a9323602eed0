// The in-memory outline on 1M titles: structure changes, positions, the outline file, memory.
//
// Every case reports `ratio`: its time per operation divided by a baseline timed in the same
// process just before it, so the figure holds on a noisy machine:
//   - structure changes in the longest sibling list: a memmove of that list's pointer array by
//     one slot, the least any array-backed insert must do;
//   - random changes, PositionOf, AtPosition: the cost of one title when building the whole
//     outline from its file (ParseOutline time / titles);
//   - FormatOutline / ParseOutline: copying the file's bytes into a new string.
// Memory cases report bytes per title beyond the title bytes (malloc statistics before and after
// reading the outline).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/library_generator.h"
#include "bench/seconds.h"
#include "library/outline.h"
#include "library/outline_file.h"

namespace veltrane {
namespace {

using bench::Seconds;
using Node = Outline::Node;
constexpr int32_t kTitles = 1000000;

template <typename F>
double NanosPerCall(F&& f, int calls) {
  f();  // warm up
  const double seconds = Seconds([&] {
    for (int i = 0; i < calls; ++i) f();
  });
  return seconds * 1e9 / calls;
}

// The generated 1M-title outline, built once and shared; every case leaves it as it found it.
struct Shared {
  Outline outline;
  std::string bytes;  // its outline file
  std::vector<Node*> nodes;  // in pre-order
  Node* widestParent = nullptr;  // nullptr: the top level
  int32_t widest = 0;
  double parseNsPerTitle = 0;

  Shared() {
    bench::GeneratorOptions options;
    options.titles = kTitles;
    bench::GenerateOutline(options, &outline);
    bytes = FormatOutline(outline);
    Outline scratch;
    bool parsed = false;
    const double seconds = Seconds([&] { parsed = ParseOutline(bytes, &scratch).IsOk(); });
    parseNsPerTitle = seconds * 1e9 / kTitles;
    if (!parsed) std::abort();
    widest = outline.ChildCount(nullptr);
    for (Node* n = outline.First(); n; n = outline.Next(n)) {
      nodes.push_back(n);
      if (outline.ChildCount(n) > widest) {
        widest = outline.ChildCount(n);
        widestParent = n;
      }
    }
  }
};

Shared& Get() {
  static Shared shared;
  return shared;
}

// Runs body once per benchmark iteration; body returns how many operations it did.
template <typename F>
double NanosPerOp(benchmark::State& state, F&& body) {
  int64_t ops = 0;
  const double seconds = Seconds([&] {
    for (auto _ : state) ops += body();
  });
  return seconds * 1e9 / double(std::max<int64_t>(ops, 1));
}

void Report(benchmark::State& state, double nsPerOp, double baselineNs) {
  state.counters["ns_per_op"] = nsPerOp;
  state.counters["baseline_ns"] = baselineNs;
  state.counters["ratio"] = nsPerOp / baselineNs;
}

double MemmoveNs(int32_t slots) {
  std::vector<void*> list(size_t(slots) + 1, nullptr);
  return NanosPerCall(
      [&] {
        std::memmove(list.data() + 1, list.data(), sizeof(void*) * size_t(slots));
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
      },
      200);
}

// Insert at the front of the longest sibling list, then remove it again.
void BM_InsertRemove_WidestList(benchmark::State& state) {
  Shared& s = Get();
  const double baseline = MemmoveNs(s.widest);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    Node* n = s.outline.Insert(s.widestParent, 0, "新标题");
    s.outline.Remove(n);
    return 2;
  });
  Report(state, ns, baseline);
  state.counters["siblings"] = s.widest;
}
BENCHMARK(BM_InsertRemove_WidestList);

// Insert before a random title, then remove it again.
void BM_InsertRemove_Random(benchmark::State& state) {
  Shared& s = Get();
  std::mt19937 random(1);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    Node* target = s.nodes[random() % s.nodes.size()];
    Node* n = s.outline.InsertBefore(target, "新标题");
    s.outline.Remove(n);
    return 2;
  });
  Report(state, ns, s.parseNsPerTitle);
}
BENCHMARK(BM_InsertRemove_Random);

// Move a random title (with its subtree) before a random target and back again.
void BM_Move_Random(benchmark::State& state) {
  Shared& s = Get();
  std::mt19937 random(2);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    Node* source = s.nodes[random() % s.nodes.size()];
    Node* target = s.nodes[random() % s.nodes.size()];
    Node* parent = s.outline.Parent(source);
    Node* next = s.outline.ChildAt(parent, s.outline.Row(source) + 1);
    if (!next || !s.outline.MoveBefore(source, target)) return 0;
    s.outline.MoveBefore(source, next);
    return 2;
  });
  Report(state, ns, s.parseNsPerTitle);
}
BENCHMARK(BM_Move_Random);

// Move the first title of the longest sibling list to its end and back.
void BM_Move_WidestList(benchmark::State& state) {
  Shared& s = Get();
  const double baseline = MemmoveNs(s.widest);
  Node* last = s.outline.ChildAt(s.widestParent, s.widest - 1);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    Node* first = s.outline.ChildAt(s.widestParent, 0);
    Node* second = s.outline.ChildAt(s.widestParent, 1);
    s.outline.MoveBefore(first, last);
    s.outline.MoveBefore(first, second);
    return 2;
  });
  Report(state, ns, baseline);
  state.counters["siblings"] = s.widest;
}
BENCHMARK(BM_Move_WidestList);

void BM_PositionOf_Random(benchmark::State& state) {
  Shared& s = Get();
  std::mt19937 random(3);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    benchmark::DoNotOptimize(s.outline.PositionOf(s.nodes[random() % s.nodes.size()]));
    return 1;
  });
  Report(state, ns, s.parseNsPerTitle);
}
BENCHMARK(BM_PositionOf_Random);

void BM_AtPosition_Random(benchmark::State& state) {
  Shared& s = Get();
  std::mt19937 random(4);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    benchmark::DoNotOptimize(s.outline.AtPosition(int32_t(random() % uint32_t(kTitles))));
    return 1;
  });
  Report(state, ns, s.parseNsPerTitle);
}
BENCHMARK(BM_AtPosition_Random);

// The worst shape: 1M top-level titles, inserting and removing at the very front.
void BM_InsertRemove_FlatFront(benchmark::State& state) {
  static Outline flat;
  if (flat.Empty()) {
    for (int32_t i = 0; i < kTitles; ++i) flat.Append(nullptr, "标题");
  }
  const double baseline = MemmoveNs(kTitles);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    flat.Remove(flat.Insert(nullptr, 0, "新标题"));
    return 2;
  });
  Report(state, ns, baseline);
}
BENCHMARK(BM_InsertRemove_FlatFront)->Unit(benchmark::kMillisecond);

// A copy of the bytes into a new buffer: like the outline, the copy gets fresh memory.
double CopyNs(const std::string& bytes) {
  return NanosPerCall(
      [&] {
        std::string copy(bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      },
      5);
}

void BM_FormatOutline(benchmark::State& state) {
  Shared& s = Get();
  const double baseline = CopyNs(s.bytes);
  double ns = NanosPerOp(state, [&]() -> int64_t {
    benchmark::DoNotOptimize(FormatOutline(s.outline));
    return 1;
  });
  Report(state, ns, baseline);
  state.counters["bytes"] = double(s.bytes.size());
}
BENCHMARK(BM_FormatOutline)->Unit(benchmark::kMillisecond);

void BM_ParseOutline(benchmark::State& state) {
  Shared& s = Get();
  const double baseline = CopyNs(s.bytes);
  int64_t ops = 0;
  double ns = 0;
  for (auto _ : state) {
    Outline outline;
    bool parsed = false;
    ns += Seconds([&] { parsed = ParseOutline(s.bytes, &outline).IsOk(); }) * 1e9;
    if (!parsed) state.SkipWithError("parse failed");
    state.PauseTiming();
    outline.Clear();  // the teardown is not part of reading
    state.ResumeTiming();
    ++ops;
  }
  Report(state, ns / double(ops), baseline);
}
BENCHMARK(BM_ParseOutline)->Unit(benchmark::kMillisecond);

size_t HeapBytes() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes per title beyond the title bytes, for an outline read from `bytes`.
void MeasureMemory(benchmark::State& state, const std::string& bytes) {
  double perTitle = 0;
  for (auto _ : state) {
    auto outline = std::make_unique<Outline>();
    size_t before = HeapBytes();
    if (!ParseOutline(bytes, outline.get()).IsOk()) state.SkipWithError("parse failed");
    size_t used = HeapBytes() - before;
    size_t titleBytes = 0;
    for (Node* n = outline->First(); n; n = outline->Next(n)) titleBytes += outline->Title(n).size();
    perTitle = (double(used) - double(titleBytes)) / double(outline->Count());
  }
  state.counters["bytes_per_title"] = perTitle;
  state.counters["budget"] = 64;
  state.counters["ratio"] = perTitle / 64;
}

void BM_Memory_Generated(benchmark::State& state) { MeasureMemory(state, Get().bytes); }
BENCHMARK(BM_Memory_Generated)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memory_Flat(benchmark::State& state) {
  std::string bytes;
  for (int32_t i = 0; i < kTitles; ++i) bytes += "标题\r\n";
  MeasureMemory(state, bytes);
}
BENCHMARK(BM_Memory_Flat)->Iterations(1)->Unit(benchmark::kMillisecond);

// One parent per two titles: the most child lists an outline can have.
void BM_Memory_Pairs(benchmark::State& state) {
  std::string bytes;
  for (int32_t i = 0; i < kTitles / 2; ++i) bytes += "书\r\n\t章\r\n";
  MeasureMemory(state, bytes);
}
BENCHMARK(BM_Memory_Pairs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
