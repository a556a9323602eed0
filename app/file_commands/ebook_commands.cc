// E-books: "导出为电子书" writes the current title with its descendants as an EPUB book
// (ebook/library_books.h); Append and Import take .epub, .html and .htm files beside text files
// (ebook/book_reader.h). An HTML file is one text, loaded as a text file is; an EPUB's titles
// and texts are stored at once and committed as one step of the outline's undo.
#include "app/file_commands/file_commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/file_commands/append_progress.h"
#include "app/error_display.h"
#include "app/file_commands/file_dialogs.h"
#include "app/message_boxes.h"
#include "app/outline_commands/outline_commands.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/ebook_export_dialog.h"
#include "ebook/book_reader.h"
#include "ebook/library_books.h"
#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"
#include "text/local_path.h"
#include "text/text_file.h"
#include "text/title_name.h"

namespace veltrane {

namespace {

// Counts bytes of the stored form, before decoding: this much of a title's text is enough of a
// sample for the export dialog.
constexpr int kSampleBytes = 64 * 1024;

// Goes by the file name alone, without its folder and without opening the file, so the answer is
// available before any reading.
ebook::BookKind KindOf(const QString& file) {
  return ebook::BookKindOf(QFileInfo(file).fileName().toStdString());
}

// A book is read whole: its parts are found through the zip's directory at its end.
Status ReadWholeFile(const QString& path, std::string* bytes) {
  QFile file(path);
  // A directory is refused before open is tried and gets the same message as a file that cannot be
  // opened.
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
    return Status::IOError("Cannot open file " + QDir::toNativeSeparators(path).toStdString(),
                           file.errorString().toStdString());
  }
  const QByteArray all = file.readAll();
  // readAll returns whatever it got before a read error and does not report the error itself;
  // without this check a cut-off book would go to the reader as if it were whole.
  if (file.error() != QFileDevice::NoError) {
    return Status::IOError("Cannot open file " + QDir::toNativeSeparators(path).toStdString(),
                           file.errorString().toStdString());
  }
  bytes->assign(all.constData(), size_t(all.size()));
  return Status::Ok();
}

// The length is passed explicitly, so a NUL inside the string does not end the copy.
std::u16string Utf16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// An EPUB or HTML file read into one title with its chapters; the file's bytes go as soon as
// they are read.
Status ReadBookFile(const QString& file, ebook::BookTitle* book, std::vector<std::string>* warnings) {
  std::string bytes;
  Status status = ReadWholeFile(file, &bytes);
  if (!status.IsOk()) return status;
  // Only the EPUB reader receives warnings; for an HTML file the list stays as the caller passed
  // it. HTML gets its title name from the file name.
  return KindOf(file) == ebook::BookKind::kEpub
             ? ebook::ReadEpub(bytes, QDir::toNativeSeparators(file).toStdString(), book, warnings)
             : ebook::ReadHtml(bytes, text::ExtractTitleName(file), book);
}

}  // namespace

// The append and import commands ask this first, to keep books out of the encoding step and send
// them to AppendBookFile or ImportBookFile.
bool FileCommands::IsBookFile(const QString& file) {
  return KindOf(file) != ebook::BookKind::kNone;
}

void FileCommands::ExportEbookMenuItemClick() {
  Outline::Node* node = FStore.CurrentNode();
  if (!FWindow.libraryOpen() || node == nullptr) return;
  // The book is made from the stored texts: the editor's changes are stored first.
  if (EditorModified() && !FWindow.saveEditorText()) return;
  std::string sample;
  if (!FWindow.storeOk(FStore.LoadTitleText(node, &sample))) return;
  // A title without text of its own borrows its first child's as the sample. A failed load is
  // ignored here because the sample only feeds the dialog.
  if (sample.empty() && FStore.GetOutline().ChildCount(node) > 0) {
    (void)FStore.LoadTitleText(FStore.GetOutline().ChildAt(node, 0), &sample);
  }
  // The minimum makes this only ever shorten: 100000 bytes become 65536, while 10 stay 10 instead
  // of being padded with NULs.
  sample.resize(std::min<size_t>(sample.size(), kSampleBytes));
  const QString titleName = FModel.data(FModel.IndexOf(node)).toString();
  if (FEbookFolder.isEmpty()) FEbookFolder = QDir::homePath();
  TEbookExportDialog dialog(
      titleName, FEbookAuthor, text::DecodeStored(sample), FEbookFolder,
      [this](const QString& current) {
        // The file dialog does not ask about overwriting because this command asks itself after
        // the export dialog is accepted; otherwise the user would be asked twice.
        return QFileDialog::getSaveFileName(FWindow.frame, QString::fromUtf8("导出为电子书"), current,
                                            QString::fromUtf8("EPUB 电子书 (*.epub)"), nullptr,
                                            OneOffDialogOptions() | QFileDialog::DontConfirmOverwrite);
      },
      FWindow.frame);
  dialog.SetCoverPicker([this](const QString& current) {
    return QFileDialog::getOpenFileName(FWindow.frame, QString::fromUtf8("选择封面图片"), current,
                                        QString::fromUtf8("图片 (*.png *.jpg *.jpeg)"), nullptr,
                                        OneOffDialogOptions());
  });
  // Runs after the dialog is fully set up and before exec blocks, so a hook can still reach it.
  if (FEbookExportHook) FEbookExportHook(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const TEbookExportDialog::Choice choice = dialog.GetChoice();
  // Author and folder are remembered as soon as the dialog is accepted, so an export that is
  // refused or cancelled below still offers them next time.
  FEbookAuthor = choice.author;
  FEbookFolder = QFileInfo(choice.file).absolutePath();
  const QString shown = QDir::toNativeSeparators(choice.file);
  // Comes before the replace question, so that answering Yes can never let the export write over
  // the library.
  if (IsLibraryFile(FStore.Paths(), LocalPath(choice.file))) {
    Messages().ShowError(
        QString::fromUtf8("不能导出到文件“%1”：它是资料库自己的文件。请另选一个文件名。").arg(shown));
    return;
  }
  if (QFileInfo::exists(choice.file) &&
      Messages().Question(QString::fromUtf8("导出为电子书"),
                          QString::fromUtf8("文件“%1”已存在。是否替换它？").arg(shown),
                          MessageBoxes::Icon::kQuestion,
                          MessageBoxes::Buttons::kYesNo) != MessageBoxes::Answer::kYes) {
    return;
  }

  const std::filesystem::path idFile = ebook::BookIdentifiers::FileFor(FStore.Paths().outline);
  ebook::BookIdentifiers ids;
  ids.Load(Env::Default(), idFile);
  ebook::EpubBook book;
  book.title = Utf16(choice.title);
  book.author = Utf16(choice.author);
  book.language = choice.language.toStdString();
  book.vertical = choice.vertical;
  // Looked up under the title held in the outline, not choice.title, so another book title chosen
  // in the dialog still finds the same identifier.
  book.identifier = ids.For(std::string(FStore.GetOutline().Title(node)));
  book.modified = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  // The cover is loaded before the export starts, so an unreadable image ends the command with an
  // existing target file still untouched.
  if (!choice.cover.isEmpty()) {
    const Status cover = ebook::LoadCoverImage(Env::Default(), LocalPath(choice.cover), &book.coverImage);
    if (!cover.IsOk()) {
      Messages().ShowError(
          QString::fromUtf8("不能用“%1”作封面：它不是可读的 PNG 或 JPEG 图片。")
              .arg(QDir::toNativeSeparators(choice.cover)));
      return;
    }
  }
  BusyCursor busy;
  // Created after the last question: its clock starts here, so time spent in dialogs does not
  // count towards the delay before the progress appears.
  AppendProgress progress(FWindow.frame, FStore.GetOutline().SubtreeSize(node),
                          QString::fromUtf8("正在导出电子书：%1 / %2"));
  bool cancelled = false;
  const Status status = ebook::ExportTitleAsEpub(
      FStore, node, book, LocalPath(choice.file),
      [&](int32_t done, int32_t) { return progress.Continue(done); }, &cancelled);
  // A failed status is shown even if cancelled is set. Either case returns before the identifiers
  // are saved.
  if (!FWindow.storeOk(status) || cancelled) return;
  // The identifier is kept once a book carries it; a failure to keep it costs only that.
  (void)ids.Save(Env::Default(), idFile);
}

// Adds the file above before, or at the end of the top level when before is invalid, and leaves
// the new title selected. An invalid result makes AppendMenuItemClick stop its run.
QModelIndex FileCommands::AppendBookFile(const QString& file, const QModelIndex& before) {
  ebook::BookTitle book;
  std::vector<std::string> warnings;
  if (!ShowIfFailed(Messages(), ReadBookFile(file, &book, &warnings))) return {};
  const bool epub = KindOf(file) == ebook::BookKind::kEpub;
  if (!epub) {
    // One text, as a text file's: the new title gets it through the editor.
    const QString name = text::DecodeStored(book.name);
    const QModelIndex title = before.isValid() ? FModel.InsertTitleBefore(before, name)
                                               : FModel.AppendChildTitle(QModelIndex(), name);
    FWindow.outline->SelectTitle(title);
    // If the selection did not move to the new title, the editor still belongs to another one, and
    // loading the file would overwrite that title's text.
    if (!FWindow.libraryOpen() || FStore.CurrentNode() != FModel.NodeOf(title)) return {};
    LoadFileIntoEditor(text::StoredToEditor(book.text), /*undoable=*/false);
    return title;
  }
  // The previous title's text is stored first (as a title switch would), so that selecting the
  // book afterwards has nothing left to store.
  if (EditorModified() && !FWindow.saveEditorText()) return {};
  std::vector<int32_t> offsets;
  // The texts are stored before the outline changes, because the new titles need the offsets this
  // fills in. If it fails, no title has been added.
  if (!FWindow.storeOk(ebook::StoreBookTexts(FStore, {&book}, &offsets))) return {};
  Outline& outline = FStore.GetOutline();
  Outline::Node* target = FModel.NodeOf(before);
  Outline::Node* parent = target != nullptr ? outline.Parent(target) : nullptr;
  // The book takes the target's row and pushes it down. With three top-level titles, a target in
  // second place gives row 1; no target gives row 3, one past the last.
  const int32_t row = target != nullptr ? outline.Row(target) : outline.ChildCount(nullptr);
  std::vector<Outline::Node*> added;
  {
    OutlineUndo::Group step(FWindow.outlineUndo(), QString::fromUtf8("添加电子书"));
    // First and last row are the same because one book adds one row at this level; its chapters
    // sit beneath it. Qt models have to announce new rows around the change itself, so the outline
    // is changed inside the callback.
    FModel.InsertRowsWith(FModel.IndexOf(parent), row, row, [&] {
      ebook::InsertBookTitles(outline, parent, row, {&book}, offsets, &added);
    });
    if (TitleChanges* changes = FModel.Changes()) {
      changes->TitleAdded(added.front(), TitleChanges::Added::kTitle);
    }
  }
  const Status status = FStore.SaveOutline();
  // Taking the book back needs a store that is still open. The titles are undone first and the
  // undone step forgotten, so that Redo cannot bring back titles whose texts are dropped next.
  if (!status.IsOk() && FStore.IsOpen()) {
    FWindow.outlineUndo().Undo();
    FWindow.outlineUndo().ForgetUndone();
    (void)FStore.DropLastAppend();
    FWindow.storeOk(status);
    return {};
  }
  if (!FWindow.storeOk(status)) return {};
  // The caller finds the place for the next file from this index's following sibling, so it must
  // be the book's own row, not a chapter's.
  const QModelIndex title = FModel.IndexOf(added.front());
  FWindow.outline->SelectTitle(title);
  if (!warnings.empty()) {
    QString text = QString::fromUtf8("电子书已添加，但有些部分未能读取：");
    for (const std::string& w : warnings) text += QLatin1Char('\n') + QString::fromStdString(w);
    Messages().Information(QString::fromUtf8("添加电子书"), text, MessageBoxes::Icon::kWarning);
  }
  return title;
}

// With no title current, the chapters are left out and only the book's own text reaches the
// editor.
void FileCommands::ImportBookFile(const QString& file) {
  ebook::BookTitle book;
  std::vector<std::string> warnings;
  if (!ShowIfFailed(Messages(), ReadBookFile(file, &book, &warnings))) return;
  Outline::Node* current = FStore.CurrentNode();
  // The book's chapters become children of the current title, stored at once; its own text
  // goes into the editor, as an imported text file's does.
  if (current != nullptr && !book.children.empty()) {
    std::vector<const ebook::BookTitle*> chapters;
    // These pointers refer into book.children, which must not be changed until the titles have
    // been inserted.
    for (const ebook::BookTitle& c : book.children) chapters.push_back(&c);
    std::vector<int32_t> offsets;
    if (!FWindow.storeOk(ebook::StoreBookTexts(FStore, chapters, &offsets))) return;
    Outline& outline = FStore.GetOutline();
    const int32_t first = outline.ChildCount(current);
    // The last row is inclusive: a title with 2 children receiving 3 chapters gets rows 2 to 4.
    // The check for empty children above keeps last from falling below first.
    const int32_t last = first + int32_t(chapters.size()) - 1;
    std::vector<Outline::Node*> added;
    {
      // The inner scope closes the group before the outline is saved, so the Undo after a failed
      // save finds a finished step.
      OutlineUndo::Group step(FWindow.outlineUndo(), QString::fromUtf8("引入电子书"));
      FModel.InsertRowsWith(FModel.IndexOf(current), first, last, [&] {
        ebook::InsertBookTitles(outline, current, first, chapters, offsets, &added);
      });
      if (TitleChanges* changes = FModel.Changes()) {
        for (Outline::Node* n : added) changes->TitleAdded(n, TitleChanges::Added::kChild);
      }
    }
    const Status status = FStore.SaveOutline();
    if (!status.IsOk() && FStore.IsOpen()) {
      FWindow.outlineUndo().Undo();
      FWindow.outlineUndo().ForgetUndone();
      (void)FStore.DropLastAppend();
    }
    // Reports the failure whether or not the titles were taken back, and returns before the
    // editor's text is replaced.
    if (!FWindow.storeOk(status)) return;
    FWindow.outline->expand(FModel.IndexOf(current));
  }
  // Done last, so a failure above leaves the editor as it was. The editor's undo covers this text
  // only; the chapters belong to the outline's undo.
  LoadFileIntoEditor(text::StoredToEditor(book.text), /*undoable=*/true);
  if (!warnings.empty()) {
    QString text = QString::fromUtf8("电子书已引入，但有些部分未能读取：");
    for (const std::string& w : warnings) text += QLatin1Char('\n') + QString::fromStdString(w);
    Messages().Information(QString::fromUtf8("引入电子书"), text, MessageBoxes::Icon::kWarning);
  }
  // AppendBookFile has no such call, since the append command refreshes the count once after its
  // loop.
  FWindow.showRecordCount();
}

}  // namespace veltrane
