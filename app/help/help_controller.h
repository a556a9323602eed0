// Help: the instructions and the union page (F1, "使用说明...", "关于Merrowby"), the about box,
// and the splash screen of start-up.
//
// Owns: the help window (one for the whole run, made by the first help command, without an
// owner, so it does not stay above the main window), the splash until start-up removes it, and
// the hook tests answer the about box with. Touches: the window only as the about box's parent,
// and the message boxes for a help file that cannot be shown. GUI thread only.
#ifndef VELTRANE_APP_HELP_HELP_CONTROLLER_H_
#define VELTRANE_APP_HELP_HELP_CONTROLLER_H_

#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>

class QWidget;

namespace veltrane {

class CommandTable;
class HelpWindow;
class MessageBoxes;
class StartupSplash;
class TAboutBox;

class HelpController : public QObject {
  Q_OBJECT

 public:
  // window: the about box's parent. messages: the boxes as the window holds them at the time of
  // the call (a close that failed holds its errors back).
  HelpController(QWidget* window, std::function<MessageBoxes&()> messages);
  ~HelpController() override;
  HelpController(const HelpController&) = delete;
  HelpController& operator=(const HelpController&) = delete;

  // The rows "help.readme", "help.about" and "help.maker".
  void AddCommands(CommandTable& table);

  void ReadmeMenuItemClick();
  void OrtherMenuItemClick();
  void AboutMenuItemClick();

  // The help files are derived from base with "chm" and "hlp"; the executable's path unless set
  // (an installed program's shared data folder).
  void SetHelpBase(const std::filesystem::path& base) { FHelpBase = base; }
  std::filesystem::path HelpBase() const;
  // The help window; null until the first help command and after ReleaseHelp.
  HelpWindow* Window() const { return FHelpWindow.get(); }
  // Closes the help window (the main window closes).
  void ReleaseHelp();

  // The splash screen of start-up: kept until RemoveSplash, which waits for its minimum time.
  // Without one (tests), RemoveSplash does nothing.
  void SetSplash(std::unique_ptr<StartupSplash> splash);
  void RemoveSplash();

  // Runs on the About command's box just before it is shown modally (tests answer it there).
  void SetAboutBoxHook(std::function<void(TAboutBox&)> hook) { FAboutBoxHook = std::move(hook); }

  // The platform's help viewer, tried before the program's own window (ShowPlatformHelp unless
  // set): true when it shows the page (null: the default topic) of the help file. Tests of the
  // own window give one that declines, as a Windows without HTML Help does.
  using PlatformViewer = std::function<bool(const std::filesystem::path& chm, const char* page)>;
  void SetPlatformViewer(PlatformViewer viewer) { FPlatformViewer = std::move(viewer); }

 private:
  // page: a page of the help file, null for its default topic.
  void ShowHelpTopic(const char* page);

  QWidget* FWindow;
  std::function<MessageBoxes&()> FMessages;
  std::filesystem::path FHelpBase;
  std::unique_ptr<HelpWindow> FHelpWindow;
  std::unique_ptr<StartupSplash> FSplash;
  std::function<void(TAboutBox&)> FAboutBoxHook;
  PlatformViewer FPlatformViewer;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_HELP_HELP_CONTROLLER_H_
