// The window's settings: read at start-up, written at shutdown, changed in the options dialog
// ("查看 > 选项"); the View menu's two toggles (tool bar, status bar).
//
// Owns: the auto-save flag, the width a split line is cut at, whether the first run's mark of
// the settings key is still to be written, and the rows "view.toolbar", "view.status_bar" and
// "view.options". Touches through Window: the frame (its size and place, its status bar), the
// splitter's pane widths, the tool bar, the fonts of the editor and the outline, the reading
// view's preferences, the message boxes. Never the form.
//
// GUI thread only. Owned by the window.
#ifndef VELTRANE_APP_WINDOW_SETTINGS_WINDOW_SETTINGS_H_
#define VELTRANE_APP_WINDOW_SETTINGS_WINDOW_SETTINGS_H_

#include <functional>

#include <QObject>

#include "library/status.h"

class QMainWindow;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QWidget;

namespace veltrane {

class CommandTable;
class MessageBoxes;
class ReadingController;

class WindowSettings : public QObject {
  Q_OBJECT

 public:
  // What the settings may touch of the window.
  struct Window {
    QMainWindow* frame = nullptr;  // sized and placed; its status bar shown or hidden
    QSplitter* splitter = nullptr;  // the left pane, then the right pane
    std::function<QToolBar*()> toolBar;  // made after the commands
    QPlainTextEdit* editor = nullptr;  // its font size
    QWidget* outline = nullptr;         // its font size
    ReadingController* reading = nullptr;  // the reading view's preferences
    // The window's message boxes as it holds them (the close may put others in the slot).
    MessageBoxes** messages = nullptr;
    // The left pane's width before the user sets one (the first run).
    std::function<int()> designedLeftPaneWidth;
    // The editor's font sizes the font commands allow; a stored size outside is taken as the
    // nearest.
    int editorFontMinimum = 6;
    int editorFontMaximum = 72;
  };

  explicit WindowSettings(Window window, QObject* parent = nullptr);

  // The rows "view.toolbar", "view.status_bar" and "view.options"; the toggles' check marks
  // follow the bars from then on.
  void AddCommands(CommandTable& table);

  // Errors come back for the start-up and the close to show.
  // LoadSettings reads every value that is there, each on its own: one that is missing or of the
  // wrong type keeps its default; a wrong one is reported (all of them, a line each), which
  // neither stops the reading nor keeps the library closed. A key with none of the values is a
  // first run. Settings that cannot be written are reported by SaveSettings only.
  Status LoadSettings();
  Status SaveSettings();
  // "选项": the dialog, and its values applied in order when it is accepted.
  void OptionsMenuItemClick();

  // "工具栏" and "状态栏": show the bar when it is hidden, hide it when shown.
  void ToolsMenuItemClick();
  void StatusMenuItemClick();
  // Shows or hides a bar; the View menu's check mark follows.
  void ShowToolBar(bool visible);
  void ShowStatusBar(bool visible);

  // Whether a title switch (and Append, an undo) stores the editor's text without asking.
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool on) { FAutoSave = on; }
  // The bytes of a line before "分割段落" breaks it.
  int LineCount() const { return FLineCount; }
  void SetLineCount(int width) { FLineCount = width; }

 private:
  MessageBoxes& Messages() const { return **FWindow.messages; }
  int LeftPaneWidth() const;
  struct WindowSize {
    int width;
    int height;
    int leftWidth;
  };
  void SetLeftPaneWidth(int width);
  void PlaceWindow(WindowSize size);
  int ClampEditorFont(int points) const;

  Window FWindow;
  CommandTable* FCommands = nullptr;
  bool FAutoSave = true;
  int FLineCount = 70;
  // The first run could not mark the settings key as the program's: the close writes it too.
  bool FSettingsDefaultPending = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_WINDOW_SETTINGS_WINDOW_SETTINGS_H_
