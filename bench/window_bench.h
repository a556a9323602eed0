// Helpers of the benchmarks that drive the main window (plain timing with repeats).
#ifndef VELTRANE_BENCH_WINDOW_BENCH_H_
#define VELTRANE_BENCH_WINDOW_BENCH_H_

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QString>

#include "app/message_boxes.h"

namespace veltrane::bench {

// Any message box during a benchmark is a failure of its set-up: the text goes to stderr and
// the benchmark ends with status 1.
class FailingMessages : public MessageBoxes {
 public:
  void ShowError(const QString& message) override { Fail(message); }
  Answer Question(const QString&, const QString& text, Icon, Buttons) override {
    Fail(text);
    return Answer::kNo;
  }
  void Information(const QString&, const QString& text, Icon) override { Fail(text); }

 private:
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected message: %s\n", text.toLocal8Bit().constData());
    std::exit(1);
  }
};

// Seconds f takes.
template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_WINDOW_BENCH_H_
