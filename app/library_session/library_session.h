// The window's library session: the one LibraryStore of the run and the TitleModel over it,
// whether the library is open, read-only, held by another program, lost after a failed commit,
// being compacted or closing; start-up and shutdown of the window's library, the title switch
// (storing or asking about the text left behind, loading the next one), Save, Compact, reading
// places and back / forward.
//
// Owns: the store, the model, the reading places (and through them their writer thread), the
// state flags above, the connection of the editor's change handler, the Save button's offer.
// Touches: the window only through Window: its caption, the editor (its text, modified flag and
// read-only state), the outline view (selecting a title), the status panels, the message boxes,
// and callbacks for what other parts own (settings, the splash, the help window, the search,
// the reading view, the caret status, Print's button).
// Adds the rows "library.open", "library.save", "library.compact", "library.export_html",
// "view.back" and "view.forward". Never the form.
//
// The editor's modified flag is the record of the current title's unsaved text; the store keeps
// the current title and whether the outline changed.
//
// Threads: GUI thread only (the reading places' writer thread is theirs: reading_places.h).
#ifndef VELTRANE_APP_LIBRARY_SESSION_LIBRARY_SESSION_H_
#define VELTRANE_APP_LIBRARY_SESSION_LIBRARY_SESSION_H_

#include <functional>
#include <memory>
#include <string>

#include <QMetaObject>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "library/status.h"

class QAction;
class QPlainTextEdit;
class QWidget;

namespace veltrane {

class CommandTable;
class Env;
class MessageBoxes;
class ReadingPlaces;
class StoredLengthCounter;
class TitleModel;
class TitleView;

class LibrarySession : public QObject {
  Q_OBJECT

 public:
  // What the session needs of the window.
  struct Window {
    // The window: its caption says when the library cannot be edited; it is centred at start-up,
    // closed again when another program holds the library, and parents the compaction's progress.
    QWidget* frame = nullptr;
    QString caption;  // the window's own caption, before what the session adds to it
    QString emptyTitleCaption;  // the title bar above the editor while no title is current
    QPlainTextEdit* editor = nullptr;  // the current title's text
    TitleView* outline = nullptr;      // the titles; a switch follows its current title
    // The window's message boxes as it holds them: a close that failed before holds its errors
    // back by putting other boxes in this slot while it runs.
    MessageBoxes** messages = nullptr;
    StoredLengthCounter* textLength = nullptr;  // the editor text's stored length and line ends
    std::function<void(const QString&)> setTitleCaption;
    std::function<void(int panel, const QString&)> setStatusPanel;
    // The rest of the editor's change handler, after the session has offered Save.
    std::function<void()> editorChanged;
    std::function<void()> caretMoved;     // the caret status after a new text is shown
    // A title's text was put into the editor; hasRecord: it has a stored text (it can be printed).
    std::function<void(bool hasRecord)> textLoaded;
    std::function<bool()> autoSave;       // store the text left behind without asking
    std::function<Status()> loadSettings;  // before the library opens
    std::function<Status()> saveSettings;  // when the window really closes
    std::function<void()> startupOver;     // the splash goes
    std::function<void()> closing;         // the window really closes (the help goes)
    std::function<void()> resumeReading;   // the library opened for writing (the reading view)
    std::function<void()> beforeCompaction;  // nothing may hold the data file open (the search)
  };

  // The store on the library at paths, its files reached through env (nullptr: the real one).
  // The model is made here too; the window connects its views to Model() before Connect.
  LibrarySession(Env* env, const LibraryPaths& paths, QObject* parent = nullptr);
  ~LibrarySession() override;
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // Receives the window once its widgets exist: follows the outline's current title and the
  // model's changes, attaches the editor's change handler, makes the reading places.
  void Connect(Window window);
  // The rows of the Database menu and back / forward, and the table's read-only rule; keeps the
  // table to apply that rule and to offer Save when the outline changes.
  void AddCommands(CommandTable& table);

  LibraryStore& Store() const { return *FStore; }
  TitleModel* Model() const { return FModel; }
  // The reading places, made by Connect.
  ReadingPlaces& Reading() const { return *FReading; }

  // True from a successful FormShow until FormClose, for writing; commands that touch the store
  // do nothing while it is false.
  bool LibraryOpen() const;
  // The library is open, for writing or read-only (its titles and texts can be read).
  bool LibraryReadable() const;
  // The library is open read-only: shown, searched, exported and printed, never changed.
  bool LibraryReadOnly() const;
  // The library lives in the per-user data folder because the program's own folder cannot be
  // written: the first start there tells the user where.
  void SetLibraryFallbackNotice(bool fellBack) { FLibraryFellBack = fellBack; }

  // --- Start-up and shutdown ------------------------------------------------------------------
  // The window is shown: the first time runs FormShow.
  void WindowShown();
  // The first show of the window: the settings, then the library, for writing, or read-only
  // when it can only be read, or not at all (the error shown, the editor read-only).
  void FormShow();
  // Stores what is pending and closes the library; true when the window may close. A step that
  // fails keeps the window open; a further close that fails again asks whether to quit.
  bool FormClose();
  // The window's close event: false while the data file is rewritten or when FormClose refuses;
  // a title name being typed counts as confirmed first. Once closed, it stays closed.
  bool WindowCloses();

  // Shows a failed store operation and returns status.IsOk(). When the store has closed the
  // library after the failure (a commit that failed half-way must be recovered by opening the
  // library again), the window stops editing: the editor turns read-only, the caption says so,
  // and closing asks before it drops unsaved text. Every command that calls the store should
  // pass its status through here.
  bool StoreOk(const Status& status);

  // --- The current title ---------------------------------------------------------------------
  // The outline's current title changed: the text left behind is settled, the new one loaded.
  void TreeViewChange(const QModelIndex& current);
  // Puts the current title's stored text into the editor (nothing for no title).
  void LoadTitleText();
  // Stores the editor's text into the current title (no-op without one) and shows a failure.
  // On failure the title keeps its old record and the editor its text and modified flag.
  bool SaveEditorText();
  // Before a step that would replace the editor's unsaved text (a title switch, Append, an undo
  // that changes the current title's text): with auto-save on the text is stored; with it off
  // the user is asked "是否保存对“标题”的修改？": 是 stores it (the default), 否 drops it, 取消
  // stays. True when the step may go on: nothing was pending, it was stored, or dropped.
  bool SettlePendingText();
  // The editor's modified flag: the current title's text is not stored yet.
  bool EditorModified() const;
  // The editor's text in the stored form, each line ending as it was stored (what a save stores).
  std::string EditorStoredText() const;
  // Puts text into the editor as a loaded text, not the user's change: the change handler is
  // detached meanwhile and the text is left unmodified.
  void ShowText(const QString& text);
  void AttachEditorChange();
  void DetachEditorChange();
  // The user changed the editor's text (typing, or a file loaded as the user's edit): Save is
  // offered, then the window's editorChanged runs. The attached handler calls it.
  void EditorChanged();
  // "总记录数：" and the number of titles in status panel 3.
  void ShowRecordCount();

  // The Save button (and the menu entry and key with it) is on: there is something to store
  // (an edit, or an outline change of another part).
  void OfferSave();

  // --- Commands ------------------------------------------------------------------------------
  void SaveMenuItemClick();
  void CompressMenuItemClick();
  void BackMenuItemClick();
  void ForwardMenuItemClick();
  // A title switch to node (back / forward, the reading view); nothing for none.
  void GoToTitle(Outline::Node* node);

 private:
  // Why the window shows a library read-only, for the caption.
  static QString ReadOnlyReason(LibraryStore::OpenFailure failure);
  // FormShow could only open the library read-only; shows it so. False when it did not open.
  bool ShowReadOnlyLibrary(const Status& status, const Status& settings);
  // FormShow failed: the store stays closed and the editor read-only; the caption says so.
  void RefuseLibrary();
  // The titles and texts are shown; every command that would change the library is disabled.
  void ShowLibraryReadOnly(const QString& reason);
  // The title switch could not store the previous title's text: select that title again.
  void ReturnToCurrentTitle();
  void SetCaption(const QString& suffix);
  MessageBoxes& Messages() const { return **FWindow.messages; }
  bool CanWalkHistory(bool forward) const;

  std::unique_ptr<LibraryStore> FStore;
  TitleModel* FModel = nullptr;
  Window FWindow;
  CommandTable* FCommands = nullptr;
  QAction* FSaveButton = nullptr;  // the Save command's toolbar entry
  ReadingPlaces* FReading = nullptr;
  QMetaObject::Connection FEditorChangeConnection;

  bool FFormShown = false;
  bool FLibraryOpen = false;
  bool FLibraryFellBack = false;
  // Another program holds the library: nothing was opened and the window closes.
  bool FLibraryBusy = false;
  bool FCloseFailed = false;
  // The store closed the library after a failed commit.
  bool FStoreLost = false;
  bool FClosed = false;
  // The window cannot close while the data file is being rewritten.
  bool FCompacting = false;
  // Set while the title switch re-selects the title whose text it could not store.
  bool FReturningToCurrent = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SESSION_LIBRARY_SESSION_H_
