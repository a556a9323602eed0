// The main window: the outline of titles on the left, the current title's text on the right,
// menus, toolbar, status bar, and the window's side of the library store.
//
// One class, implemented by concern in main_form_*.cc. The window owns one LibraryStore for the
// whole run; its handlers are thin and translate between the widgets and the store:
//   main_form.cc             constructor, event dispatch to the handlers
//   main_form_layout.cc      panes, splitter, captions, status bar, fonts
//   main_form_actions.cc     the command table's rows; menus, toolbar and popups built from it
//   main_form_menus.cc       the enabling rules the rows name
//   library_session/         the library session: start-up, shutdown, title switch, Save,
//                            Compact, read-only, reading places, back / forward
//   main_form_view.cc        view toggles, Exit
//   main_form_outline.cc     title commands
//   editor_commands/         the editor's commands and caret status (EditorCommands)
//   main_form_files.cc       text file commands and printing
//   main_form_settings.cc    settings and the options dialog
//   main_form_search.cc      the library search's part and its wiring
//
// Life cycle. The constructor builds the widgets and touches no file. The first show runs the
// session's FormShow, which opens the library (LibraryStore::Open); closing runs its FormClose
// (app/library_session/library_session.h). When FormShow
// fails, the error is shown and the library stays closed: every command that touches the store
// does nothing, the editor is read-only and the caption says so. A library that can still be
// read (a damaged outline, a folder that cannot be written, a missing companion file) is then
// opened read-only instead: shown, searched, exported and printed, never changed.
// When another program holds the
// library, that is shown and the window closes again without touching anything. When a step of
// FormClose fails, the error is shown and the window stays open; a further close that fails
// again asks whether to quit without saving.
//
// Tests construct the form on a library base of their own and a fake MessageBoxes, show it,
// drive it through its actions, widgets and handlers, and close it.
#ifndef VELTRANE_APP_MAIN_FORM_H_
#define VELTRANE_APP_MAIN_FORM_H_

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>

#include <QKeySequence>
#include <QMainWindow>
#include <QMetaObject>
#include <QModelIndex>
#include <QString>

#include "library/library_store.h"
#include "library/outline.h"
#include "library/status.h"
#include "outline/title_view.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QSplitter;
class QToolBar;

namespace veltrane {

class BevelPanel;
class CommandTable;
class EditorCommands;
class Env;
class FileDialogs;
class HelpController;
class LibrarySession;
class LibraryStore;
class MessageBoxes;
class OutlineUndo;
class ReadingController;
class ReadingPlaces;
class SearchController;
class ShadowLabel;
class StoredLengthCounter;
class TChapterSplitDialog;
class TEbookExportDialog;
class TitleModel;
class TitleView;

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
  HelpController& HelpPart() const { return *FHelp; }
  EditorCommands& EditorPart() const { return *FEditor; }
  // The library session: the store, the model, the open / read-only / closing states, the title
  // switch, Save, Compact, reading places.
  LibrarySession& Session() const { return *FSession; }

  // --- State for the commands ----------------------------------------------------------------
  // The session's, for the commands still on the form (the parts take them from Session()).
  LibraryStore& Store() const { return *FStore; }
  TitleModel* Model() const { return FModel; }
  MessageBoxes& Messages() const { return *FMessages; }
  bool LibraryOpen() const;
  bool LibraryReadable() const;
  bool LibraryReadOnly() const;
  bool EditorModified() const;
  // The editor's whole text, character for character (no-break spaces and line separators
  // kept; blocks separated by U+2029). Everything that stores, exports or prints the text
  // reads it here: QPlainTextEdit::toPlainText() silently turns U+00A0 into a space.
  QString EditorText() const;
  std::string EditorStoredText() const;
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool on) { FAutoSave = on; }
  int LineCount() const { return FLineCount; }
  void SetLineCount(int width) { FLineCount = width; }

  // Sets both copies of the title bar caption above the editor.
  void SetTitleCaption(const QString& text);
  QString TitleCaption() const;
  // Status bar panels 0..3.
  void SetStatusPanel(int panel, const QString& text);
  QString StatusPanelText(int panel) const;
  // "总记录数：" and the number of titles in panel 3; "总长：" and the text length in panel 2.
  void ShowRecordCount();
  void ShowTextLength();

  // The session's (app/library_session/library_session.h).
  bool StoreOk(const Status& status);
  bool SaveEditorText();
  bool SettlePendingText();
  void LoadTitleText();

  // --- Menu enabling (main_form_menus.cc) -----------------------------------------------------
  void FileMenuItemClick();
  void EditMenuItemClick();

  // --- View and exit (main_form_view.cc) -------------------------------------------------------
  void ToolsMenuItemClick();
  void StatusMenuItemClick();
  void ExitMenuItemClick();
  void PanelResize();

  // --- Title commands (main_form_outline.cc) ---------------------------------------------------
  void AddNodeMenuItemClick();
  void AddSubNodeMenuItemClick();
  void EditNodeMenuItemClick();
  void TreeViewEdited(const QModelIndex& index, const QString& text);
  void DelNodeMenuItemClick();
  void ExtNodeMenuItemClick();
  void ExtAllNodeMenuItemClick();
  void CoalitionNodeMenuItemClick();
  void CoalitionAllNodeMenuItemClick();
  void TreeViewEndDrag(bool moved);

  // --- Undo, redo and keyboard moves (main_form_undo.cc) ---------------------------------------
  void UndoMenuItemClick();
  void RedoMenuItemClick();
  // Part of the Edit menu's opening: enables Undo and Redo for the side that has the focus and
  // names the outline step they would act on.
  void EnableUndoEntries();
  // True when Undo and Redo act on the editor's typing (the editor has the focus); otherwise
  // they act on the outline.
  bool UndoActsOnEditor() const;
  OutlineUndo& OutlineHistory() const { return *FOutlineUndo; }

  // --- Splitting a title into chapters (main_form_chapters.cc) ---------------------------------
  void ChapterSplitMenuItemClick();
  // Runs on the split's preview dialog just before it is shown modally (tests answer it there).
  void SetChapterSplitHook(std::function<void(TChapterSplitDialog&)> hook) {
    FChapterSplitHook = std::move(hook);
  }

  // --- E-books (main_form_ebook.cc) ------------------------------------------------------------
  // "导出为电子书": the current title and its descendants as an EPUB book, after the dialog.
  void ExportEbookMenuItemClick();
  // Runs on the export dialog just before it is shown modally (tests answer it there).
  void SetEbookExportHook(std::function<void(TEbookExportDialog&)> hook) {
    FEbookExportHook = std::move(hook);
  }
  // Whether Append and Import read the file as an e-book (.epub, .html, .htm).
  static bool IsBookFile(const QString& file);
  // Append of an e-book, as a new title before `before` (invalid: the last top-level title): an
  // HTML file as one title with its text (in the editor, as a text file's); an EPUB as a title
  // with a child per chapter, all stored and committed at once. The new title is selected and
  // returned; invalid when the run stops (an error shown).
  QModelIndex AppendBookFile(const QString& file, const QModelIndex& before);
  // Import of an e-book: its text into the editor; an EPUB's chapters become children of the
  // current title, stored and committed at once.
  void ImportBookFile(const QString& file);

  // --- Text file commands (main_form_files.cc) -------------------------------------------------
  void AppendMenuItemClick();
  void ImportMenuItemClick();
  void ExportMenuItemClick();
  void PrintMenuItemClick();
  // The open and save dialogs of these commands. Tests install their own (not owned, must
  // outlive the form); nullptr goes back to the real ones, made on first use.
  void SetFileDialogs(FileDialogs* dialogs);
  FileDialogs& Dialogs();

  // --- Settings (main_form_settings.cc) --------------------------------------------------------
  // Errors come back for FormShow / FormClose to show.
  // LoadSettings reads every value that is there, each on its own: one that is missing or of the
  // wrong type keeps its default; a wrong one is reported (all of them, a line each), which
  // neither stops the reading nor keeps the library closed. A key with none of the values is a
  // first run. Settings that cannot be written are reported by SaveSettings only.
  Status LoadSettings();
  Status SaveSettings();
  void OptionsMenuItemClick();

  void ViewMenuItemClick();

  // --- Widgets ---------------------------------------------------------------------------------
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

  // Menus and their entries.
  QMenu* FileMenu = nullptr;
  QAction* AppendMenuItem = nullptr;
  QAction* ImportMenuItem = nullptr;
  QAction* ExportMenuItem = nullptr;
  QAction* PrintMenuItem = nullptr;
  QAction* ExitMenuItem = nullptr;

  QMenu* EditMenu = nullptr;
  QAction* UndoMenuItem = nullptr;
  QAction* RedoMenuItem = nullptr;

  QMenu* ViewMenu = nullptr;
  QAction* ToolsMenuItem = nullptr;
  QAction* StatusMenuItem = nullptr;
  QAction* OptionsMenuItem = nullptr;
  QAction* BackMenuItem = nullptr;
  QAction* ForwardMenuItem = nullptr;

  QMenu* OperateMenu = nullptr;
  QAction* AddNodeMenuItem = nullptr;
  QAction* AddSubNodeMenuItem = nullptr;
  QAction* EditNodeMenuItem = nullptr;
  QAction* DelNodeMenuItem = nullptr;
  QAction* ExtNodeMenuItem = nullptr;
  QAction* ExtAllNodeMenuItem = nullptr;
  QAction* CoalitionNodeMenuItem = nullptr;
  QAction* CoalitionAllNodeMenuItem = nullptr;
  QAction* MoveUpMenuItem = nullptr;

  QAction* ChapterSplitMenuItem = nullptr;  // "按章节拆分", also in the title popup

  QMenu* DatabaseMenu = nullptr;
  QAction* OpenMenuItem = nullptr;  // hidden, runs nothing
  QAction* SaveMenuItem = nullptr;
  QAction* CompressMenuItem = nullptr;

  QMenu* HelpMenu = nullptr;

  // Toolbar; the buttons are actions of ToolBar.
  QToolBar* ToolBar = nullptr;
  QAction* SaveToolButton = nullptr;
  QAction* PrintToolButton = nullptr;
  QAction* AddNodeToolButton = nullptr;
  QAction* AddSubNodeToolButton = nullptr;
  QAction* EditNodeToolButton = nullptr;
  QAction* DelNodeToolButton = nullptr;
  QAction* ExtAllToolButton = nullptr;
  QAction* CoalitionAllToolButton = nullptr;
  QAction* ExitToolButton = nullptr;

  // Popup menus.

  QMenu* TreeViewPopupMenu = nullptr;
  QAction* AddNodePopupItem = nullptr;
  QAction* AddSubNodePopupItem = nullptr;
  QAction* DelNodePopupItem = nullptr;
  QAction* EditNodePopupItem = nullptr;
  QAction* IndentPopupItem = nullptr;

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
  // The outline's undo history, the Undo and Redo entries and the keyboard moves.
  void CreateUndo();
  void RunOutlineUndo(bool redo);
  // Hands the session the window's widgets and the callbacks of the other parts.
  void ConnectSession();

  // Points the named entry fields at the table's entries.
  void NameEntries();
  // Enable rules and captions of the command table's rows.
  bool UndoEntryEnabled(bool redo) const;
  QString UndoEntryCaption(bool redo) const;
  // Moves the selected title; a move marks the outline changed as a drag does.
  void MoveCurrentTitle(TitleView::Move move);

  // Shows or hides a bar; the View menu's check mark follows (main_form_view.cc).
  void ShowToolBar(bool visible);
  void ShowStatusBar(bool visible);

  // Text length as the enabling rules see it: 0 for an empty editor.
  bool EditorHasText() const;
  // The editor's change handler: Save is offered, Print when there is text.
  void RichEditChange();

  // Disables the entries that would change a read-only library again (after a menu opened or
  // the selection changed, which enable entries).
  void DisableEditingEntries();
  // The session's: the change handler is detached while a text is loaded.
  void AttachRichEditChange();
  void DetachRichEditChange();
  // Puts a loaded text file into the editor as the user's edit: the change handler runs and the
  // text is marked unsaved; undoable: one Undo brings the text it replaced back
  // (main_form_files.cc).
  void LoadFileIntoEditor(const QString& text, bool undoable);

  CommandTable* FCommands = nullptr;
  // Made first, so that its store goes after the members below (the outline undo holds titles)
  // and before the rest of the QObject tree.
  LibrarySession* FSession = nullptr;
  LibraryStore* FStore = nullptr;  // the session's
  TitleModel* FModel = nullptr;    // the session's
  std::unique_ptr<OutlineUndo> FOutlineUndo;
  // The side Undo and Redo act on, as of the Edit menu's opening (the menu bar may hold the
  // focus while its menu is open).
  bool FUndoOnEditor = false;
  std::unique_ptr<MessageBoxes> FOwnMessages;
  MessageBoxes* FMessages = nullptr;
  StoredLengthCounter* FTextLength = nullptr;
  ReadingController* FReadingView = nullptr;  // the reading view (app/reading_view/)
  FileDialogs* FFileDialogs = nullptr;  // the real ones are children of the form

  bool FAutoSave = true;
  int FLineCount = 70;

  // The first run could not mark the settings key as the program's: the close writes it too.
  bool FSettingsDefaultPending = false;

  HelpController* FHelp = nullptr;
  EditorCommands* FEditor = nullptr;  // app/editor_commands/, made with its rows
  std::function<void(TChapterSplitDialog&)> FChapterSplitHook;
  QString FChapterPattern;  // the user's heading pattern, kept for the run
  std::function<void(TEbookExportDialog&)> FEbookExportHook;
  QString FEbookAuthor;  // the last book's author, kept for the run
  QString FEbookFolder;  // where the last book went

  // The library search (app/search_controller.h), made with its rows.
  void CreateLibrarySearch();
  SearchController* FSearch = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_MAIN_FORM_H_
