#include "dialogs/splash_timer.h"

#include <thread>
#include <utility>

namespace veltrane {

SplashTimer::SplashTimer()
    : SplashTimer([] { return Clock::now(); },
                  [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }) {}

SplashTimer::SplashTimer(NowFunction now, SleepFunction sleep, std::chrono::milliseconds minimum)
    : FNow(std::move(now)), FSleep(std::move(sleep)), FMinimum(minimum) {}

void SplashTimer::Start() { FStart = FNow(); }

std::chrono::milliseconds SplashTimer::Elapsed() const {
  if (!FStart) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(FNow() - *FStart);
}

std::chrono::milliseconds SplashTimer::Remaining() const {
  if (!FStart) return std::chrono::milliseconds(0);
  // A steady clock never runs backwards, so the elapsed time only grows.
  const std::chrono::milliseconds elapsed = Elapsed();
  return elapsed >= FMinimum ? std::chrono::milliseconds(0) : FMinimum - elapsed;
}

void SplashTimer::WaitRemaining() {
  // Sleeping may end a little early on some systems; loop until the minimum has really passed.
  for (auto left = Remaining(); left.count() > 0; left = Remaining()) FSleep(left);
}

}  // namespace veltrane
