// The main window: the outline of titles on the left, the current title's text on the right,
// menus, toolbar, status bar; it lays them out and wires its parts together.
//
// Implemented by concern in main_form_*.cc, the parts in folders of their own (the library
// session owns the one LibraryStore of the run and the model over it):
//   main_form.cc             constructor, event dispatch to the handlers
//   main_form_layout.cc      panes, splitter, captions, status bar, fonts
//   main_form_actions.cc     the command table's rows; menus, toolbar and popups built from it
//   main_form_menus.cc       the enabling rules the rows name
//   library_session/         the library session: start-up, shutdown, title switch, Save,
//                            Compact, read-only, reading places, back / forward
//   outline_commands/        the title commands, outline undo and moves, the chapter split
//                            (OutlineCommands)
//   editor_commands/         the editor's commands and caret status (EditorCommands)
//   file_commands/           the File menu: Append, Import, Export, e-books, Print, Exit
//                            (FileCommands)
//   window_settings/         settings, the options dialog, the tool bar and status bar toggles
//                            (WindowSettings)
//   library_search/          the library search (SearchController); main_form_search.cc wires it
//   help/                    help, the about box, the splash (HelpController)
//
// Life cycle: the constructor builds the widgets and the parts and touches no file; the first
// show opens the library and closing closes it, both through the session
// (app/library_session/library_session.h, which says what happens when either fails).
//
// Tests construct the form on a library base of their own and a fake MessageBoxes, show it,
// run its commands by id (Commands()), reach its parts, find its widgets by object name
// (tests/app/window_probe.h), and close it.
#ifndef VELTRANE_APP_MAIN_FORM_H_
#define VELTRANE_APP_MAIN_FORM_H_

#include <array>
#include <filesystem>
#include <memory>

#include <QMainWindow>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolBar;

namespace veltrane {

class BevelPanel;
class CommandTable;
class EditorCommands;
class Env;
class FileCommands;
class HelpController;
class LibrarySession;
class MessageBoxes;
class OutlineCommands;
class ReadingController;
class SearchController;
class ShadowLabel;
class StoredLengthCounter;
class TitleView;
class WindowSettings;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // The caption of the window and the title bar's text before any title is current.
  static constexpr const char* kCaption = "Veltrane Version 2.5";
  static constexpr const char* kTitleBarCaption = "Veltrane  Version 2.5";

  // libraryBase: the base every library file name is derived from (LibraryPaths::FromBase):
  // the executable's path, or the outline file of another library. messages: every message box
  // goes through it; not owned, must outlive the form; nullptr uses the real boxes. env: the
  // file-system layer of the store (tests inject failures); not owned; nullptr is the real one.
  explicit TMainForm(const std::filesystem::path& libraryBase, MessageBoxes* messages = nullptr,
                     Env* env = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // --- Commands ------------------------------------------------------------------------------
  // Every command of the window by id (app/command_table.h): its entries, its enabling, and
  // Run(id), which acts as its key does.
  CommandTable& Commands() const { return *FCommands; }

  // --- Parts ---------------------------------------------------------------------------------
  SearchController& Search() const { return *FSearch; }
  OutlineCommands& OutlinePart() const { return *FOutline; }
  HelpController& HelpPart() const { return *FHelp; }
  FileCommands& Files() const { return *FFiles; }
  WindowSettings& Settings() const { return *FSettings; }
  EditorCommands& EditorPart() const { return *FEditor; }
  // The library session: the store, the model, the open / read-only / closing states, the title
  // switch, Save, Compact, reading places.
  LibrarySession& Session() const { return *FSession; }

  // --- State for the commands ----------------------------------------------------------------
  MessageBoxes& Messages() const { return *FMessages; }
  // The editor's whole text, character for character (no-break spaces and line separators
  // kept; blocks separated by U+2029). Everything that stores, exports or prints the text
  // reads it here: QPlainTextEdit::toPlainText() silently turns U+00A0 into a space.
  QString EditorText() const;

  // Sets both copies of the title bar caption above the editor.
  void SetTitleCaption(const QString& text);
  QString TitleCaption() const;
  // Status bar panels 0..3.
  void SetStatusPanel(int panel, const QString& text);
  QString StatusPanelText(int panel) const;
  // "总长：" and the text length in panel 2, "字数：" and the characters in panel 4.
  void ShowTextLength();

  // Places the captions of the two caption panels (main_form_layout.cc).
  void PanelResize();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreatePopupMenus();
  void CreateLayout();
  // The left pane's width before the user sets one: 8 Chinese characters of a title show.
  int DesignedLeftPaneWidth() const;
  void CreateStatusBar();
  void ConnectSignals();
  void CreateShortcuts();
  // The outline's commands (app/outline_commands/), made with their rows.
  void CreateOutlineCommands();
  // Hands the session the window's widgets and the callbacks of the other parts.
  void ConnectSession();

  // Disables the entries that would change a read-only library again (after a menu opened or
  // the selection changed, which enable entries).
  void DisableEditingEntries();

  // The widgets the window lays out; the parts are handed the ones they work on, and tests find
  // them by object name (the names below).
  QWidget* Panel1 = nullptr;  // left pane
  TitleView* TreeView = nullptr;
  BevelPanel* Panel3 = nullptr;  // bottom of the left pane
  ShadowLabel* MakerLabel = nullptr;
  QSplitter* Splitter = nullptr;
  QWidget* Panel2 = nullptr;  // right pane
  BevelPanel* Panel4 = nullptr;  // title bar above the editor
  ShadowLabel* TitleLabel = nullptr;  // draws both copies (white under black)
  QPlainTextEdit* RichEdit = nullptr;
  std::array<QLabel*, 5> StatusPanels{};
  QToolBar* ToolBar = nullptr;  // its buttons are the command table's entries

  CommandTable* FCommands = nullptr;
  // Made first, so that its store goes after the members below (the outline's history holds
  // titles) and before the rest of the QObject tree.
  LibrarySession* FSession = nullptr;
  std::unique_ptr<OutlineCommands> FOutline;
  std::unique_ptr<MessageBoxes> FOwnMessages;
  MessageBoxes* FMessages = nullptr;
  StoredLengthCounter* FTextLength = nullptr;
  ReadingController* FReadingView = nullptr;  // the reading view (app/reading_view/)

  HelpController* FHelp = nullptr;
  EditorCommands* FEditor = nullptr;  // app/editor_commands/, made with its rows

  // The library search (app/library_search/search_controller.h), made with its rows.
  void CreateLibrarySearch();
  SearchController* FSearch = nullptr;
  // The file commands (app/file_commands/) and the settings (app/window_settings/), made with
  // their rows.
  void CreateFileCommands();
  FileCommands* FFiles = nullptr;
  WindowSettings* FSettings = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_MAIN_FORM_H_
