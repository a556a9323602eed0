// The program's help window: the pages of the compiled help file with back, forward and home.
//
// One window is meant to serve the whole run; each help command opens a topic in it and brings
// it to the front. It is a window of its own (Qt::Window) even when it has a parent.
#ifndef VELTRANE_DIALOGS_HELP_WINDOW_H_
#define VELTRANE_DIALOGS_HELP_WINDOW_H_

#include <filesystem>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "dialogs/chm_browser.h"

class QPushButton;

namespace veltrane {

class ChmFile;

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  ~HelpWindow() override;
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Loads the help file and shows page in it (empty: the file's default topic); does not show
  // the window. False, with the error in *error and the window's content unchanged, when the
  // file cannot be read ("Cannot open file <chm>") or lacks the page
  // ("Cannot open file <chm>::/<page>").
  bool Open(const std::filesystem::path& chmPath, const std::string& page, QString* error);
  // The same for a viewer's topic name, "<chm>" or "<chm>::book6.htm" (see ParseHelpName).
  bool OpenName(const QString& name, QString* error);

  // What the help commands run: opens the topic named and shows and raises the window. When
  // the help file does not exist, nothing opens and the result is MissingHelpMessage for
  // hlpPath, the older help file that cannot be shown here. Returns the error for the
  // application's error display, empty when the topic is shown.
  QString ShowTopic(const QString& name, const std::filesystem::path& hlpPath);

  // The page shown ("/book6.htm"); empty before the first Open.
  std::string CurrentPage() const { return Browser->CurrentPage(); }
  void SetLinkOpener(ChmBrowser::LinkOpener opener) { Browser->SetLinkOpener(std::move(opener)); }

  // Components, owned by the window.
  ChmBrowser* Browser = nullptr;
  QPushButton* BackButton = nullptr;     // "后退"
  QPushButton* ForwardButton = nullptr;  // "前进"
  QPushButton* HomeButton = nullptr;     // "主页": the file's default topic

 private:
  void HomeButtonClick();
  void BrowserSourceChange();

  std::unique_ptr<ChmFile> FFile;
  std::string FHomePage;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_HELP_WINDOW_H_
