// The one stopwatch of the benchmarks: the Google Benchmark cases (ratio_timer.h) and the window
// benchmarks (window_bench.h) time their work with it.
#ifndef VELTRANE_BENCH_SECONDS_H_
#define VELTRANE_BENCH_SECONDS_H_

#include <chrono>

namespace veltrane::bench {

// Seconds f takes (steady clock).
template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_SECONDS_H_
