// The splash screen of start-up: the about box in its splash dress, on screen from before the
// main window is created until the main window has opened its library, and at least
// SplashTimer::kMinimumShown from the moment it was painted.
#ifndef VELTRANE_APP_HELP_STARTUP_SPLASH_H_
#define VELTRANE_APP_HELP_STARTUP_SPLASH_H_

#include <memory>

#include "dialogs/splash_timer.h"

namespace veltrane {

class TAboutBox;

class StartupSplash {
 public:
  // Creates the about box with no owner, shows it as the splash screen (painted before this
  // returns) and starts timer (the steady clock when null) once it is painted.
  static std::unique_ptr<StartupSplash> Show(std::unique_ptr<SplashTimer> timer = nullptr);
  ~StartupSplash();
  StartupSplash(const StartupSplash&) = delete;
  StartupSplash& operator=(const StartupSplash&) = delete;

  // Sleeps the rest of the minimum time (no spinning, no event processing; at once when it has
  // passed), then hides the splash and destroys it. Does nothing the second time.
  void Remove();

  // The splash window; null once removed.
  TAboutBox* Box() const { return FBox; }
  const SplashTimer& Timer() const { return *FTimer; }

 private:
  explicit StartupSplash(std::unique_ptr<SplashTimer> timer);

  std::unique_ptr<SplashTimer> FTimer;
  TAboutBox* FBox = nullptr;  // owned; no parent
};

}  // namespace veltrane

#endif  // VELTRANE_APP_HELP_STARTUP_SPLASH_H_
