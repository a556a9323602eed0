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
#ifndef VELTRANE_BENCH_RATIO_TIMER_H_
#define VELTRANE_BENCH_RATIO_TIMER_H_

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

namespace veltrane::bench {

// Seconds f takes.
template <typename F>
double TimeOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RatioTimer {
 public:
  // prefix names the counters ("fsync_" gives "fsync_ratio", ...), for a second pair in one case.
  explicit RatioTimer(std::string prefix = {}) : FPrefix(std::move(prefix)) {}

  template <typename F>
  double Baseline(F&& f) {
    const double seconds = TimeOf(f);
    FBaseline += seconds;
    return seconds;
  }
  template <typename F>
  double Measured(F&& f) {
    const double seconds = TimeOf(f);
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
