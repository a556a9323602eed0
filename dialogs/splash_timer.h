// Keeps the splash screen up for a minimum time from the moment it was painted.
//
// Start() when the splash has been painted; WaitRemaining() when start-up has done its work.
// The wait sleeps the thread (no spinning and no event processing, so no window repaints or
// takes input meanwhile) until the minimum has passed since Start(), and returns at once when
// it already has or when Start() was never called. The clock and the sleep are injectable so
// tests can run the rule on a fake clock.
#ifndef VELTRANE_DIALOGS_SPLASH_TIMER_H_
#define VELTRANE_DIALOGS_SPLASH_TIMER_H_

#include <chrono>
#include <functional>
#include <optional>

namespace veltrane {

class SplashTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = std::function<Clock::time_point()>;
  using SleepFunction = std::function<void(std::chrono::milliseconds)>;

  static constexpr std::chrono::milliseconds kMinimumShown{2000};

  // The steady clock and std::this_thread::sleep_for.
  SplashTimer();
  SplashTimer(NowFunction now, SleepFunction sleep,
              std::chrono::milliseconds minimum = kMinimumShown);

  void Start();
  bool IsStarted() const { return FStart.has_value(); }
  // Time since Start(); zero before it.
  std::chrono::milliseconds Elapsed() const;
  // What WaitRemaining() would still sleep; zero before Start().
  std::chrono::milliseconds Remaining() const;
  void WaitRemaining();

 private:
  NowFunction FNow;
  SleepFunction FSleep;
  std::chrono::milliseconds FMinimum;
  std::optional<Clock::time_point> FStart;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_SPLASH_TIMER_H_
