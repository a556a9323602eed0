// The help commands show the compiled help file beside the executable in the program's own help
// window. When that file is missing, the older WinHelp file would be next; it cannot be shown
// here, so the error names it.
#include "app/help/help_controller.h"

#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QWidget>

#include "app/command_table.h"
#include "app/message_boxes.h"
#include "app/help/startup_splash.h"
#include "dialogs/about_box.h"
#include "dialogs/help_window.h"
#include "dialogs/platform_help.h"
#include "library/library_paths.h"
#include "text/local_path.h"

namespace veltrane {

namespace {

constexpr const char* kUnionPage = "book6.htm";

}  // namespace

HelpController::HelpController(QWidget* window, std::function<MessageBoxes&()> messages)
    : QObject(window),
      FWindow(window),
      FMessages(std::move(messages)),
      FPlatformViewer(ShowPlatformHelp) {}

HelpController::~HelpController() = default;

void HelpController::AddCommands(CommandTable& table) {
  table.Add({
      {.id = "help.readme", .caption = "使用说明...", .key = QKeySequence(Qt::Key_F1),
       .handler = [this] { ReadmeMenuItemClick(); }},
      {.id = "help.about", .caption = "关于...(&A)", .handler = [this] { AboutMenuItemClick(); }},
      {.id = "help.maker", .caption = "关于Merrowby", .handler = [this] { OrtherMenuItemClick(); }},
  });
}

std::filesystem::path HelpController::HelpBase() const {
  if (!FHelpBase.empty()) return FHelpBase;
  const std::filesystem::path exe = LocalPath(QCoreApplication::applicationFilePath());
  // An installed program keeps its help file in PREFIX/share/veltrane, not beside itself.
  const std::filesystem::path shared = InstalledDataFolder(exe);
  return shared.empty() ? exe : shared / exe.filename();
}

void HelpController::ReadmeMenuItemClick() { ShowHelpTopic(nullptr); }

void HelpController::OrtherMenuItemClick() { ShowHelpTopic(kUnionPage); }

void HelpController::ShowHelpTopic(const char* page) {
  const std::filesystem::path base = HelpBase();
  // The platform's help viewer where there is one (Windows), the program's own window otherwise
  // and whenever the viewer cannot show the file.
  if (FPlatformViewer(DerivePath(base, "chm"), page)) return;
  QString name = QString::fromStdString(DerivePath(base, "chm").string());
  if (page != nullptr) name += QStringLiteral("::") + QString::fromUtf8(page);
  if (FHelpWindow == nullptr) FHelpWindow = std::make_unique<HelpWindow>(nullptr);
  const QString error = FHelpWindow->ShowTopic(name, DerivePath(base, "hlp"));
  if (!error.isEmpty()) FMessages().ShowError(error);
}

void HelpController::ReleaseHelp() { FHelpWindow.reset(); }

void HelpController::AboutMenuItemClick() {
  TAboutBox box(FWindow);
  if (FAboutBoxHook) FAboutBoxHook(box);
  box.exec();
}

void HelpController::SetSplash(std::unique_ptr<StartupSplash> splash) { FSplash = std::move(splash); }

void HelpController::RemoveSplash() {
  if (FSplash == nullptr) return;
  FSplash->Remove();
  FSplash.reset();
}

}  // namespace veltrane
