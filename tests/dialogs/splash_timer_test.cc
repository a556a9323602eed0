#include "dialogs/splash_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::milliseconds;

// A clock that only moves when the program sleeps or the test says so.
class FakeClock {
 public:
  SplashTimer MakeTimer() {
    return SplashTimer([this] { return FNow; },
                       [this](milliseconds duration) {
                         FSleeps.push_back(duration);
                         FNow += duration - FWakeEarly;
                         FWakeEarly = milliseconds(0);
                       });
  }
  void Advance(milliseconds duration) { FNow += duration; }
  // The next sleep ends this much before it should, as a signal can make it.
  void WakeEarlyOnce(milliseconds early) { FWakeEarly = early; }
  milliseconds Since(SplashTimer::Clock::time_point start) const {
    return std::chrono::duration_cast<milliseconds>(FNow - start);
  }
  SplashTimer::Clock::time_point Now() const { return FNow; }
  const std::vector<milliseconds>& Sleeps() const { return FSleeps; }

 private:
  SplashTimer::Clock::time_point FNow{std::chrono::hours(1000)};
  milliseconds FWakeEarly{0};
  std::vector<milliseconds> FSleeps;
};

TEST(SplashTimerTest, QuickLoadStillKeepsTheSplashForTwoSeconds) {
  FakeClock clock;
  SplashTimer timer = clock.MakeTimer();
  timer.Start();
  const auto painted = clock.Now();
  clock.Advance(milliseconds(100));  // the library loads

  timer.WaitRemaining();

  EXPECT_EQ(clock.Since(painted), milliseconds(2000));
  // One sleep for the rest, not a spin of many short ones.
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(1900)});
}

TEST(SplashTimerTest, SlowLoadRemovesTheSplashAtOnce) {
  FakeClock clock;
  SplashTimer timer = clock.MakeTimer();
  timer.Start();
  clock.Advance(milliseconds(3000));

  timer.WaitRemaining();

  EXPECT_TRUE(clock.Sleeps().empty());
  EXPECT_EQ(timer.Remaining(), milliseconds(0));
}

TEST(SplashTimerTest, SleepThatEndsEarlyIsFollowedByAnotherUntilTheMinimum) {
  FakeClock clock;
  SplashTimer timer = clock.MakeTimer();
  timer.Start();
  const auto painted = clock.Now();
  clock.Advance(milliseconds(500));
  clock.WakeEarlyOnce(milliseconds(300));

  timer.WaitRemaining();

  EXPECT_EQ(clock.Since(painted), milliseconds(2000));
  EXPECT_EQ(clock.Sleeps(), (std::vector<milliseconds>{milliseconds(1500), milliseconds(300)}));
}

TEST(SplashTimerTest, NeverStartedDoesNotWait) {
  FakeClock clock;
  SplashTimer timer = clock.MakeTimer();
  EXPECT_FALSE(timer.IsStarted());
  timer.WaitRemaining();
  EXPECT_TRUE(clock.Sleeps().empty());
  EXPECT_EQ(timer.Elapsed(), milliseconds(0));
}

TEST(SplashTimerTest, ElapsedCountsFromStart) {
  FakeClock clock;
  SplashTimer timer = clock.MakeTimer();
  clock.Advance(milliseconds(700));  // before the splash was painted: not counted
  timer.Start();
  clock.Advance(milliseconds(1200));
  EXPECT_EQ(timer.Elapsed(), milliseconds(1200));
  EXPECT_EQ(timer.Remaining(), milliseconds(800));
}

}  // namespace
}  // namespace veltrane
