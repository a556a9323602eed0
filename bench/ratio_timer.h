// Times a measured operation against its baseline in the same benchmark run.
//
// Each iteration runs the baseline and the measured operation back to back, so a noisy machine
// slows both alike; the benchmark's own time is the measured one (UseManualTime), and Report
// adds the counters "measured_ms", "baseline_ms" and "ratio" (measured / baseline, summed over
// all iterations).
//
//   static void BM_Thing(benchmark::State& state) {
//     veltrane::bench::RatioTimer timer;
//     for (auto _ : state) {
//       timer.Baseline([&] { ... });
//       state.SetIterationTime(timer.Measured([&] { ... }));
//     }
//     timer.Report(state);
//   }
//   BENCHMARK(BM_Thing)->UseManualTime();
//
// Run is that loop for a case with nothing else to do between the two.
#ifndef VELTRANE_BENCH_RATIO_TIMER_H_
#define VELTRANE_BENCH_RATIO_TIMER_H_

#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/seconds.h"

namespace veltrane::bench {

class RatioTimer {
 public:
  // prefix names the counters ("fsync_" gives "fsync_ratio", ...), for a second pair in one case.
  explicit RatioTimer(std::string prefix = {}) : FPrefix(std::move(prefix)) {}

  template <typename F>
  double Baseline(F&& f) {
    const double seconds = Seconds(f);
    FBaseline += seconds;
    return seconds;
  }
  template <typename F>
  double Measured(F&& f) {
    const double seconds = Seconds(f);
    FMeasured += seconds;
    ++FRuns;
    return seconds;
  }
  // For a baseline or measurement timed elsewhere (one timing shared by two timers).
  void AddBaseline(double seconds) { FBaseline += seconds; }
  void AddMeasured(double seconds) {
    FMeasured += seconds;
    ++FRuns;
  }
  double Ratio() const { return FBaseline > 0 ? FMeasured / FBaseline : 0; }

  // Each iteration times baseline, then measured (the iteration's time); then Report.
  template <typename B, typename M>
  void Run(benchmark::State& state, B&& baseline, M&& measured) {
    for (auto _ : state) {
      Baseline(baseline);
      state.SetIterationTime(Measured(measured));
    }
    Report(state);
  }

  void Report(benchmark::State& state) const {
    if (FRuns == 0) return;
    state.counters[FPrefix + "measured_ms"] = FMeasured * 1000 / FRuns;
    state.counters[FPrefix + "baseline_ms"] = FBaseline * 1000 / FRuns;
    state.counters[FPrefix + "ratio"] = Ratio();
  }

 private:
  std::string FPrefix;
  double FBaseline = 0;
  double FMeasured = 0;
  int FRuns = 0;
};

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_RATIO_TIMER_H_
