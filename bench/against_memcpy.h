// A transform of a large text timed against memcpy of the same bytes.
#ifndef VELTRANE_BENCH_AGAINST_MEMCPY_H_
#define VELTRANE_BENCH_AGAINST_MEMCPY_H_

#include <cstdint>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_timer.h"

namespace veltrane::bench {

// Runs transform(input, out) each iteration and, beside it, a memcpy of the same bytes into a
// buffer of the same size; both write into buffers reused across iterations. Reports
// RatioTimer's counters, the bytes processed and speed_vs_memcpy: the transform's throughput as
// a share of memcpy's (1.0 = as fast as memcpy).
template <typename Transform>
void RunAgainstMemcpy(benchmark::State& state, const std::string& input, Transform transform) {
  std::string out;
  std::string copy(input.size(), '\0');
  transform(input, out);  // sizes the buffer once, as repeated use in the editor would
  RatioTimer timer;
  timer.Run(
      state,
      [&] {
        std::memcpy(copy.data(), input.data(), input.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      },
      [&] {
        transform(input, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  state.counters["speed_vs_memcpy"] = 1 / timer.Ratio();
}

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_AGAINST_MEMCPY_H_
