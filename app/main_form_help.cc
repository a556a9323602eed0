// Help: instructions, the union page, the about box, and the splash screen of start-up.
//
// The help commands show the compiled help file beside the executable in the program's own help
// window, one for the whole run. When that file is missing, the older WinHelp file would be
// next; it cannot be shown here, so the error names it.
#include "app/main_form.h"

#include <utility>

#include <QCoreApplication>
#include <QFile>

#include "app/message_boxes.h"
#include "app/startup_splash.h"
#include "dialogs/about_box.h"
#include "dialogs/help_window.h"
#include "dialogs/platform_help.h"
#include "library/library_paths.h"
#include "text/local_path.h"

namespace veltrane {

namespace {

constexpr const char* kUnionPage = "book6.htm";

}  // namespace

void TMainForm::HelpWindowDeleter::operator()(HelpWindow* window) const { delete window; }

void TMainForm::SplashDeleter::operator()(StartupSplash* splash) const { delete splash; }

std::filesystem::path TMainForm::HelpBase() const {
  if (!FHelpBase.empty()) return FHelpBase;
  const std::filesystem::path exe = LocalPath(QCoreApplication::applicationFilePath());
  // An installed program keeps its help file in PREFIX/share/veltrane, not beside itself.
  const std::filesystem::path shared = InstalledDataFolder(exe);
  return shared.empty() ? exe : shared / exe.filename();
}

void TMainForm::ReadmeMenuItemClick() { ShowHelpTopic(nullptr); }

void TMainForm::OrtherMenuItemClick() { ShowHelpTopic(kUnionPage); }

void TMainForm::ShowHelpTopic(const char* page) {
  const std::filesystem::path base = HelpBase();
  // The platform's help viewer where there is one (Windows), the program's own window otherwise
  // and whenever the viewer cannot show the file.
  if (ShowPlatformHelp(DerivePath(base, "chm"), page)) return;
  QString name = QString::fromStdString(DerivePath(base, "chm").string());
  if (page != nullptr) name += QStringLiteral("::") + QString::fromUtf8(page);
  // Like a help viewer, the window has no owner: it does not stay above the main window.
  if (FHelpWindow == nullptr) FHelpWindow.reset(new HelpWindow(nullptr));
  const QString error = FHelpWindow->ShowTopic(name, DerivePath(base, "hlp"));
  if (!error.isEmpty()) FMessages->ShowError(error);
}

void TMainForm::ReleaseHelp() { FHelpWindow.reset(); }

void TMainForm::AboutMenuItemClick() {
  TAboutBox box(this);
  if (FAboutBoxHook) FAboutBoxHook(box);
  box.exec();
}

void TMainForm::SetSplash(std::unique_ptr<StartupSplash> splash) { FSplash.reset(splash.release()); }

void TMainForm::RemoveSplash() {
  if (FSplash == nullptr) return;
  FSplash->Remove();
  FSplash.reset();
}

}  // namespace veltrane
