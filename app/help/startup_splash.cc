#include "app/help/startup_splash.h"

#include <utility>

#include "dialogs/about_box.h"

namespace veltrane {

StartupSplash::StartupSplash(std::unique_ptr<SplashTimer> timer)
    : FTimer(timer != nullptr ? std::move(timer) : std::make_unique<SplashTimer>()) {}

std::unique_ptr<StartupSplash> StartupSplash::Show(std::unique_ptr<SplashTimer> timer) {
  std::unique_ptr<StartupSplash> splash(new StartupSplash(std::move(timer)));
  splash->FBox = new TAboutBox(nullptr);
  splash->FBox->ShowAsSplash();
  // The minimum counts from the moment the user can see the splash.
  splash->FTimer->Start();
  return splash;
}

// A splash that was never removed (start-up failed before the main window showed) goes with
// its owner, without waiting.
StartupSplash::~StartupSplash() { delete FBox; }

void StartupSplash::Remove() {
  if (FBox == nullptr) return;
  FTimer->WaitRemaining();
  FBox->hide();
  delete FBox;
  FBox = nullptr;
}

}  // namespace veltrane
