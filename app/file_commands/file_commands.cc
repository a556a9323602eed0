// Text file commands: append, import, export and print; Exit.
#include "app/file_commands/file_commands.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>

#include "app/file_commands/append_progress.h"
#include "app/command_table.h"
#include "app/error_display.h"
#include "app/file_commands/file_dialogs.h"
#include "app/message_boxes.h"
#include "app/outline_commands/outline_commands.h"
#include "app/file_commands/printing.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/song_font.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"
#include "text/editor_form.h"
#include "text/local_path.h"
#include "text/text_file.h"
#include "text/title_name.h"

namespace veltrane {

FileCommands::FileCommands(LibraryStore& store, TitleModel& model, Window window, QObject* parent)
    : QObject(parent), FStore(store), FModel(model), FWindow(std::move(window)) {}

void FileCommands::AddCommands(CommandTable& table) {
  FCommands = &table;
  const char* file = "menu.file";
  // Print follows its toolbar button, which the editor's changes set.
  CommandTable* commands = &table;
  auto printButton = [commands] {
    return commands->Entry("file.print", CommandPlace::kToolBar)->isEnabled();
  };
  table.Add({
      {.id = "file.append", .caption = "添加(&A)", .handler = [this] { AppendMenuItemClick(); },
       .writes = true},
      {.id = "file.import", .caption = "引入(&I)...", .key = QKeySequence(Qt::CTRL | Qt::Key_I),
       .handler = [this] { ImportMenuItemClick(); }, .keyScope = file, .writes = true},
      {.id = "file.export", .caption = "导出(&E)...", .handler = [this] { ExportMenuItemClick(); },
       .enabled = [this] { return EditorHasText(); }},
      {.id = "file.ebook", .caption = "导出为电子书(&B)...",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), .popupCaption = "导出为电子书...",
       .handler = [this] { ExportEbookMenuItemClick(); },
       .enabled = [this] { return FWindow.libraryOpen() && FStore.CurrentNode() != nullptr; }},
      {.id = "file.print", .caption = "打印(&P)", .icon = "print", .hint = "打印",
       .handler = [this] { PrintMenuItemClick(); },
       .enabled = printButton},
      {.id = "file.exit", .caption = "退出(&X)", .key = QKeySequence(Qt::ALT | Qt::Key_F4),
       .icon = "exit", .hint = "退出", .handler = [this] { ExitMenuItemClick(); }, .keyScope = file},
  });
}

void FileCommands::SetPrintable(bool printable) {
  if (FPrintButton == nullptr) FPrintButton = FCommands->Entry("file.print", CommandPlace::kToolBar);
  FPrintButton->setEnabled(printable);
}

FileDialogs& FileCommands::Dialogs() {
  if (FFileDialogs == nullptr) FFileDialogs = new QtFileDialogs(FWindow.frame);
  return *FFileDialogs;
}

bool FileCommands::EditorModified() const { return FWindow.editor->document()->isModified(); }

bool FileCommands::EditorHasText() const { return !FWindow.editor->document()->isEmpty(); }

void FileCommands::AppendMenuItemClick() {
  if (!FWindow.libraryOpen()) return;
  const QStringList files = Dialogs().GetOpenFileNames(QString::fromUtf8("添加文件"));
  if (files.isEmpty()) return;
  // E-books say their own encoding: the encoding step is for the text files among them, each
  // with its own encoding.
  QStringList textFiles;
  for (const QString& file : files) {
    if (!IsBookFile(file)) textFiles << file;
  }
  std::vector<text::TextEncoding> encodings;
  if (!textFiles.isEmpty()) {
    const std::optional<std::vector<text::TextEncoding>> chosen = Dialogs().GetFileEncodings(textFiles);
    if (!chosen) return;
    encodings = *chosen;
  }
  size_t nextTextFile = 0;
  // The text the user has been typing goes first: stored, dropped or kept with the command
  // given up, as the user answers (with auto-save off).
  if (!FWindow.settlePendingText()) return;
  // A large file takes a moment to read and to lay out; the progress shows for many files.
  BusyCursor busy;
  AppendProgress progress(FWindow.frame, int(files.size()));
  // The new titles are one step of the outline's undo history.
  OutlineUndo::Group undoStep(FWindow.outlineUndo(), QString::fromUtf8("添加"));
  // The new titles stand in the dialog's order, above the title selected at the start (with
  // none selected, the first goes where a new title goes, the others after it).
  QPersistentModelIndex before = FWindow.outline->CurrentTitle();
  bool atEnd = false;
  for (int i = 0; i < files.size(); ++i) {
    // A cancelled run keeps what it appended; the last file's text waits in the editor as usual.
    if (!progress.Continue(i)) break;
    const QString& file = files[i];
    const text::TextEncoding encoding = IsBookFile(file) || nextTextFile >= encodings.size()
                                            ? text::TextEncoding::kDetect
                                            : encodings[nextTextFile++];
    // The previous file's text is stored into its title before the next one is made: appending
    // the files is the user's own step, with auto-save on or off.
    if (i > 0 && EditorModified() && !FWindow.saveEditorText()) return;
    if (IsBookFile(file)) {
      const QModelIndex book = AppendBookFile(file, atEnd ? QModelIndex() : QModelIndex(before));
      if (!book.isValid()) return;
      if (i == 0 && !before.isValid()) {
        const QModelIndex next = book.sibling(book.row() + 1, 0);
        before = next;
        atEnd = !next.isValid();
      }
      continue;
    }
    const QString name = text::DecodeStored(text::ExtractTitleName(file));
    const QModelIndex title = atEnd ? FModel.AppendChildTitle(QModelIndex(), name)
                                    : FModel.InsertTitleBefore(before, name);
    if (i == 0 && !before.isValid()) {
      const QModelIndex next = title.sibling(title.row() + 1, 0);
      before = next;
      atEnd = !next.isValid();
    }
    FWindow.outline->SelectTitle(title);
    // It could not store the text before (shown already): that title keeps it in the editor.
    if (!FWindow.libraryOpen() || FStore.CurrentNode() != FModel.NodeOf(title)) return;
    QString text;
    // The title made for a file that cannot be opened stays, selected and without text.
    if (!ShowIfFailed(Messages(), text::LoadTextFileForEditor(file, &text, encoding))) {
      return;
    }
    LoadFileIntoEditor(text, /*undoable=*/false);
  }
  FWindow.showRecordCount();
}

void FileCommands::ImportMenuItemClick() {
  // The editor is read-only without a library: nothing could keep the text.
  if (!FWindow.libraryOpen()) return;
  const QStringList files = Dialogs().GetOpenFileNames(QString::fromUtf8("引入文件"));
  if (files.isEmpty()) return;
  if (IsBookFile(files.front())) {
    BusyCursor busy;
    ImportBookFile(files.front());
    return;
  }
  const std::optional<std::vector<text::TextEncoding>> encodings =
      Dialogs().GetFileEncodings({files.front()});
  if (!encodings || encodings->empty()) return;
  BusyCursor busy;
  QString text;
  if (!ShowIfFailed(Messages(),
                    text::LoadTextFileForEditor(files.front(), &text, encodings->front()))) {
    return;
  }
  // With no title current the text is shown but goes nowhere: saving needs a title. The text it
  // replaces may be the only copy the user has in view: Undo brings it back.
  LoadFileIntoEditor(text, /*undoable=*/true);
}

void FileCommands::ExportMenuItemClick() {
  // Export only reads the editor, so it also rescues text the library could not take.
  if (!EditorHasText()) return;
  // The dialog proposes the title's name (text shown without a title: "未命名").
  Outline::Node* node = FStore.CurrentNode();
  const QString file = Dialogs().GetSaveFileName(text::ExportFileName(
      node != nullptr ? FModel.data(FModel.IndexOf(node)).toString() : QString()));
  if (file.isEmpty()) return;
  const QString shown = QDir::toNativeSeparators(file);
  // Written over one of the library's own files (by any name of it), the export would destroy
  // the library while the program goes on writing into the file it has open.
  if (IsLibraryFile(FStore.Paths(), LocalPath(file))) {
    Messages().ShowError(
        QString::fromUtf8("不能导出到文件“%1”：它是资料库自己的文件，写入会毁掉资料库。"
                          "没有写入任何内容，请另选一个文件名。")
            .arg(shown));
    return;
  }
  if (QFileInfo::exists(file) &&
      Messages().Question(QString::fromUtf8("导出到文件"),
                          QString::fromUtf8("文件“%1”已存在。是否替换它？").arg(shown),
                          MessageBoxes::Icon::kQuestion,
                          MessageBoxes::Buttons::kYesNo) != MessageBoxes::Answer::kYes) {
    return;
  }
  BusyCursor busy;
  // The stored form with each line's own end, as a save would store it.
  ShowIfFailed(Messages(),
               text::SaveTextFile(file, text::StoredToExport(FWindow.editorStoredText(),
                                                             Dialogs().GetExportEncoding())));
}

void FileCommands::PrintMenuItemClick() {
  if (!EditorHasText()) return;
  Status status;
  {
    BusyCursor busy;
    QPlainTextEdit* editor = FWindow.editor;
    // Character for character: toPlainText() would turn no-break spaces into spaces.
    status = PrintOnDefaultPrinter(editor->document()->toRawText(), SongPrintFont(editor->font()),
                                   editor->logicalDpiY(), PrintJobName(FWindow.titleCaption()));
  }
  ShowIfFailed(Messages(), status);
}

// Closing runs the window's close handling through its closeEvent.
void FileCommands::ExitMenuItemClick() { FWindow.frame->close(); }

void FileCommands::LoadFileIntoEditor(const QString& fileText, bool undoable) {
  // Already in the editor's form, as it will be stored (no NULs; stray bytes of a GB18030 file
  // kept as they stand, which text from outside the program may not bring).
  const QString& text = fileText;
  // The change handler runs exactly once, after the whole text is in, as for a paste.
  QPlainTextEdit* editor = FWindow.editor;
  FWindow.detachChange();
  if (undoable) {
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
  } else {
    editor->setPlainText(text);
  }
  FWindow.attachChange();
  editor->moveCursor(QTextCursor::Start);
  editor->document()->setModified(true);
  FWindow.edited();
}

}  // namespace veltrane
