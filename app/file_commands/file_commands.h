// The File menu's commands: Append ("添加"), Import ("引入"), Export ("导出"), the e-book export
// ("导出为电子书"), Print and Exit; the open and save dialogs they ask.
//
// Owns: the file dialogs (the real ones made on first use, or a test's), the e-book export's
// last author and folder and its test hook, and the rows "file.append", "file.import",
// "file.export", "file.ebook", "file.print" and "file.exit". Touches: the store and the model
// (new titles, their texts, the current title's name), the outline view (selection), the editor
// (a loaded file goes in as the user's edit; Export and Print read it), the outline's undo, the
// message boxes, and through Window the window's session: whether a library is open, storing
// the editor's text, the change handler, the record count. Never the form.
//
// A loaded file counts as the user's edit: it is stored like typed text, by the next title
// switch (auto-save on), Save or the shutdown. Errors of the files and the printer are shown
// through the error display and end the command where it is.
//
// GUI thread only. Owned by the window.
#ifndef VELTRANE_APP_FILE_COMMANDS_FILE_COMMANDS_H_
#define VELTRANE_APP_FILE_COMMANDS_FILE_COMMANDS_H_

#include <functional>
#include <string>

#include <QModelIndex>
#include <QObject>
#include <QString>

#include "library/status.h"

class QPlainTextEdit;
class QWidget;

class QAction;

namespace veltrane {

class CommandTable;
class FileDialogs;
class LibraryStore;
class MessageBoxes;
class OutlineUndo;
class TEbookExportDialog;
class TitleModel;
class TitleView;

class FileCommands : public QObject {
  Q_OBJECT

 public:
  // What the file commands may touch of the window.
  struct Window {
    QWidget* frame = nullptr;  // the dialogs' and the progress' parent; Exit closes it
    QPlainTextEdit* editor = nullptr;
    TitleView* outline = nullptr;
    // The window's message boxes as it holds them (the close may put others in the slot).
    MessageBoxes** messages = nullptr;
    std::function<OutlineUndo&()> outlineUndo;  // made after the commands
    // The session's side: a library is open; storing the editor's text into the current title
    // (false: it failed, shown); the pending text settled before it is replaced (false: stay);
    // a store failure shown (false: it failed); the editor's text in the stored form.
    std::function<bool()> libraryOpen;
    std::function<bool()> saveEditorText;
    std::function<bool()> settlePendingText;
    std::function<bool(const Status&)> storeOk;
    std::function<std::string()> editorStoredText;
    // The editor's change handler, off while a file's text goes in; edited() runs what typing
    // runs (the change handler and the caret's status) once the text is in.
    std::function<void()> detachChange;
    std::function<void()> attachChange;
    std::function<void()> edited;
    std::function<void()> showRecordCount;
    std::function<QString()> titleCaption;  // the print job is named after it
  };

  FileCommands(LibraryStore& store, TitleModel& model, Window window, QObject* parent = nullptr);

  // The rows of the File menu (Print also a toolbar button, the e-book export also in the
  // title popup).
  void AddCommands(CommandTable& table);
  // Print's button (and its menu entry with it): on when there is something to print. The
  // session's events set it: a title's text loaded (it has a record), the editor's text changed.
  void SetPrintable(bool printable);

  void AppendMenuItemClick();
  void ImportMenuItemClick();
  void ExportMenuItemClick();
  void PrintMenuItemClick();
  // Closing runs the window's close (and so its questions).
  void ExitMenuItemClick();

  // The open and save dialogs of these commands. Tests install their own (not owned, must
  // outlive the part); nullptr goes back to the real ones, made on first use.
  void SetFileDialogs(FileDialogs* dialogs) { FFileDialogs = dialogs; }
  FileDialogs& Dialogs();

  // --- E-books (ebook_commands.cc) -------------------------------------------------------------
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

 private:
  MessageBoxes& Messages() const { return **FWindow.messages; }
  bool EditorModified() const;
  bool EditorHasText() const;
  // Puts a loaded text file into the editor as the user's edit: the change handler runs and the
  // text is marked unsaved; undoable: one Undo brings the text it replaced back.
  void LoadFileIntoEditor(const QString& text, bool undoable);

  LibraryStore& FStore;
  TitleModel& FModel;
  Window FWindow;
  FileDialogs* FFileDialogs = nullptr;  // the real ones are children of the frame
  CommandTable* FCommands = nullptr;
  QAction* FPrintButton = nullptr;  // Print's toolbar entry, looked up once (it is set per key)
  std::function<void(TEbookExportDialog&)> FEbookExportHook;
  QString FEbookAuthor;  // the last book's author, kept for the run
  QString FEbookFolder;  // where the last book went
};

}  // namespace veltrane

#endif  // VELTRANE_APP_FILE_COMMANDS_FILE_COMMANDS_H_
