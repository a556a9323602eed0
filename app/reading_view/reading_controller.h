// The reading view as a part of the window: its command (查看 > 阅读模式, F11, a toolbar
// button), entering and leaving it, its preferences in the settings, and opening the title that
// was current at the last close ("启动时打开上次阅读的标题").
//
// Entering hides the main window and shows the selected title's text in the view, full screen
// or maximized, at the place the editor shows; leaving (Esc, F11) shows the window again as it
// was and the title reached at the place reached, through the window's own title switch (which
// stores pending text as any switch does). The view reads only: a text is never changed here.
//
// Window thread only. Owned by the window.
#ifndef VELTRANE_APP_READING_VIEW_READING_CONTROLLER_H_
#define VELTRANE_APP_READING_VIEW_READING_CONTROLLER_H_

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "app/reading_view/reading_preferences.h"
#include "library/outline.h"

class QPlainTextEdit;
class QWidget;

namespace veltrane {

class CommandTable;
class LibraryStore;
class ReadingPlaces;
class ReadingView;
class WindowReadingSource;

class ReadingController : public QObject {
  Q_OBJECT

 public:
  // What the part may touch of the window.
  struct Window {
    QWidget* window = nullptr;  // hidden while reading
    LibraryStore* store = nullptr;
    QPlainTextEdit* editor = nullptr;
    std::function<ReadingPlaces*()> places;  // made after the commands
    std::function<bool()> readable;                // a library is shown
    std::function<void(Outline::Node*)> showTitle;  // select it: the window's title switch
  };

  ReadingController(Window window, QObject* parent);
  ~ReadingController() override;

  // The command "view.reading" as a row of the window's table.
  void AddCommands(CommandTable& table);

  // Shows the current title in the view (a title without text: the next one that has one);
  // false when there is none or the library is not readable.
  bool Enter();
  bool Reading() const;
  ReadingView* View() const { return FView.get(); }
  ReadingPreferences& Preferences() { return FPreferences; }

  // The preferences, and at close the title current then and whether the view was open, in
  // the user's own key (reading_preferences.h), beside the program's settings.
  void LoadSettings();
  void SaveSettings();
  // After the library opened at start: the last title, and the view if it was open.
  void Resume();
  // The editor in the view's colours, or in its own, as the option says.
  void ApplyEditorColours();

 private:
  void Leave();
  WindowReadingSource& Source();

  Window FWindow;
  ReadingPreferences FPreferences;
  std::unique_ptr<WindowReadingSource> FSource;
  std::unique_ptr<ReadingView> FView;
  Qt::WindowStates FWindowState;
  int FLastTitle = -1;       // position read from the settings
  bool FLastInReading = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_CONTROLLER_H_
