#include "app/file_commands/file_dialogs.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include "app/file_commands/typed_file_names.h"
#include "dialogs/encoding_form.h"

namespace veltrane {

namespace {

// The save dialog's file types, in the order of ExportEncoding.
const char* const kExportFilters[] = {"文本文件 GB18030 (*.txt)", "文本文件 UTF-8 (*.txt)",
                                      "文本文件 UTF-8 带 BOM (*.txt)"};

// The columns of Qt's file list.
enum FileColumn { kNameColumn, kSizeColumn, kTypeColumn, kDateColumn };

// How Qt's file list shows a date.
const char kDateFormat[] = "yyyy/M/d H:mm";

// Qt's file list gives its column titles, the type of each entry ("Folder", "plain text
// document"), its size ("21 bytes") and its date ("21 Dec 2026") in the system's language, and
// Qt's Chinese translation covers only part of them. This model between the list and Qt's shows
// them the way a Chinese file manager does.
class ChineseFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      switch (section) {
        case kNameColumn: return QString::fromUtf8("名称");
        case kSizeColumn: return QString::fromUtf8("大小");
        case kTypeColumn: return QString::fromUtf8("类型");
        case kDateColumn: return QString::fromUtf8("修改日期");
        default: break;
      }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files != nullptr && role == Qt::ToolTipRole && index.column() == kNameColumn) {
      return files->fileName(mapToSource(index));  // the whole of a name the column cuts
    }
    if (files == nullptr || role != Qt::DisplayRole || index.column() == kNameColumn) {
      return QIdentityProxyModel::data(index, role);
    }
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    switch (index.column()) {
      case kSizeColumn:
        if (files->isDir(source)) return QString();
        return FileSize(files->size(source));
      case kTypeColumn:
        return FileType(info);
      case kDateColumn: {
        const QDateTime modified = files->lastModified(source);
        if (!modified.isValid()) return QString();
        return modified.toString(QString::fromLatin1(kDateFormat));
      }
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

  static QString FileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QString::fromUtf8(" 字节");
    return QLocale(QLocale::Chinese, QLocale::China)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
  }

  static QString FileType(const QFileInfo& info) {
    if (info.isRoot()) return QString::fromUtf8("驱动器");
    if (info.isDir()) return QString::fromUtf8("文件夹");
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
      return QString::fromUtf8("文本文档");
    }
    if (suffix.isEmpty()) return QString::fromUtf8("文件");
    return suffix.toUpper() + QString::fromUtf8(" 文件");
  }
};

#ifdef Q_OS_WIN
constexpr bool kPlatformDialogs = true;  // Explorer's dialogs, as every Windows program has
#else
constexpr bool kPlatformDialogs = false;  // Qt's own, with the Chinese file list
#endif

}  // namespace

QFileDialog::Options OneOffDialogOptions() {
  return kPlatformDialogs ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontUseNativeDialog);
}

namespace {

// The file list of Qt's own dialog; null when the dialog is the platform's.
QTreeView* QtFileList(const QFileDialog* dialog) {
  return dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
}

// The widest texts the size, type and date columns show (the names are as long as they are).
QStringList WidestCells(FileColumn column) {
  switch (column) {
    case kSizeColumn:
      return {ChineseFileList::FileSize(1023), ChineseFileList::FileSize(1023 * 1024 + 1000),
              ChineseFileList::FileSize(qint64(1023) << 30)};
    case kTypeColumn:
      return {QString::fromUtf8("文本文档"), QString::fromUtf8("文件夹"),
              QString::fromUtf8("EPUB 文件"), QString::fromUtf8("HTML 文件")};
    case kDateColumn:
      return {QDateTime(QDate(2026, 12, 28), QTime(20, 58)).toString(QString::fromLatin1(kDateFormat))};
    default:
      return {};
  }
}

// Fits the columns of the dialog it watches each time the dialog is shown: its list has its
// width then, and the dialog is placed over its parent afterwards (QDialog's own show event).
class ColumnFitter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Qt's own dialog (also on Windows when the application asks for it) gets the Chinese file list
// and fitted columns; the platform's has no list of Qt's.
void SetUpDialog(QFileDialog* dialog) {
  if (!kPlatformDialogs) dialog->setOption(QFileDialog::DontUseNativeDialog);
  if (QtFileList(dialog) == nullptr) return;
  dialog->setProxyModel(new ChineseFileList(dialog));
  dialog->installEventFilter(new ColumnFitter(dialog));
}

// Qt sizes the columns of its own dialog for English short dates and the dialog for a name and
// three narrow columns. As the dialog opens, every column is made as wide as its widest text
// (a width the user gave a column wider than that stays) and the dialog as wide as the columns,
// as far as the screen allows.
void FitColumns(QFileDialog* dialog) {
  QTreeView* list = QtFileList(dialog);
  if (list == nullptr) return;
  QHeaderView* header = list->header();
  const QFontMetrics metrics(list->font());
  // The room a cell's text needs beside itself (as the item view's delegate gives it) and a
  // little air between the columns.
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) +
                     metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
  for (const FileColumn column : {kSizeColumn, kTypeColumn, kDateColumn}) {
    int needed = header->sectionSizeHint(column);
    for (const QString& cell : WidestCells(column)) {
      needed = std::max(needed, metrics.horizontalAdvance(cell) + margin);
    }
    if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
  }
  const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  const int missing = header->length() + scrollBar - list->viewport()->width();
  if (missing <= 0) return;
  const QScreen* screen = dialog->screen();
  const int room = screen != nullptr ? screen->availableGeometry().width() : dialog->width() + missing;
  dialog->resize(std::min(dialog->width() + missing, std::max(dialog->width(), room)), dialog->height());
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) FitColumns(static_cast<QFileDialog*>(watched));
  return false;
}

// Qt's dialog for existing files refuses a typed name that does not exist. The open dialog takes
// it anyway, so that the command reports the file it could not open; folders are still entered
// and a mix with a folder is left to Qt. Without Q_OBJECT on purpose: Qt gives a subclass of
// QFileDialog the platform's dialog only when its class name is QFileDialog's.
class OpenFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // The chosen files, with every typed name among them (see typed_file_names.h).
  QStringList ChosenFiles() const {
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return ChosenOrTypedFiles(selectedFiles(), name != nullptr ? name->text() : QString(),
                              directory().absolutePath());
  }

  void accept() override {
    const QStringList files = ChosenFiles();
    const bool anyMissing = std::any_of(files.begin(), files.end(),
                                        [](const QString& file) { return !QFileInfo::exists(file); });
    const bool anyFolder = std::any_of(files.begin(), files.end(),
                                       [](const QString& file) { return QFileInfo(file).isDir(); });
    if (anyMissing && !anyFolder) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

// The folder a dialog opens in before files have been chosen in it: the one Qt's dialogs
// remembered from an earlier run when it still exists, else the user's documents folder (the
// home folder when there is none).
QString StartFolder() {
  // Qt's dialogs keep the folder they showed last in Qt's own settings.
  const QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
  const QUrl last(qt.value(QStringLiteral("FileDialog/lastVisited")).toString());
  if (last.isLocalFile() && QFileInfo(last.toLocalFile()).isDir()) return last.toLocalFile();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

// Before a dialog opens: the folder it is in, or where a dialog starts when that has gone.
void EnsureFolderExists(QFileDialog* dialog) {
  if (!dialog->directory().exists()) dialog->setDirectory(StartFolder());
}

// After the user chose files: the dialog opens next in their folder (Qt's own dialog stays in the
// folder it lists, which is not that of a typed path; the platform's opens where it is told).
void KeepFolderOf(QFileDialog* dialog, const QStringList& files) {
  if (!files.isEmpty()) dialog->setDirectory(QFileInfo(files.front()).absolutePath());
}

// The dialogs are kept and reused. When the name box's completion list was showing as Enter
// accepted the dialog, the list stays open after the dialog has closed and holds the keyboard
// until the user clicks somewhere; close it with the dialog.
int ExecAndCloseCompletion(QFileDialog* dialog) {
  const int result = dialog->exec();
  for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
    if (QCompleter* completer = edit->completer(); completer && completer->popup()) {
      completer->popup()->hide();
    }
  }
  return result;
}

}  // namespace

QtFileDialogs::QtFileDialogs(QWidget* parent) : QObject(parent), FParent(parent) {
  FOpenDialog = new OpenFileDialog(parent);
  FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  SetUpDialog(FOpenDialog);
  FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  FOpenDialog->setFileMode(QFileDialog::ExistingFiles);
  FOpenDialog->setNameFilters(
      {QString::fromUtf8("文本文件和电子书，自动识别编码 (*.txt *.epub *.html *.htm)"),
       QString::fromUtf8("文本文件，自动识别编码 (*.txt)"),
       QString::fromUtf8("电子书，自动识别编码 (*.epub *.html *.htm)"),
       QString::fromUtf8("所有文件，自动识别编码 (*)")});

  FSaveDialog = new QFileDialog(parent, QString::fromUtf8("导出到文件"));
  FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
  SetUpDialog(FSaveDialog);
  FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  FSaveDialog->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const char* filter : kExportFilters) filters << QString::fromUtf8(filter);
  FSaveDialog->setNameFilters(filters);
  FSaveDialog->setDefaultSuffix(QStringLiteral("txt"));

  FOpenDialog->setDirectory(StartFolder());
  FSaveDialog->setDirectory(StartFolder());
}

QStringList QtFileDialogs::GetOpenFileNames(const QString& caption) {
  FOpenDialog->setWindowTitle(caption);
  EnsureFolderExists(FOpenDialog);
  if (ExecAndCloseCompletion(FOpenDialog) != QDialog::Accepted) return {};
  const QStringList files = static_cast<OpenFileDialog*>(FOpenDialog)->ChosenFiles();
  KeepFolderOf(FOpenDialog, files);
  return files;
}

QString QtFileDialogs::GetSaveFileName(const QString& name) {
  EnsureFolderExists(FSaveDialog);
  FSaveDialog->selectFile(name);
  // The platform's dialog starts each time with the type it was given: the one chosen last.
  FSaveDialog->selectNameFilter(FSaveDialog->selectedNameFilter());
  if (ExecAndCloseCompletion(FSaveDialog) != QDialog::Accepted) return {};
  const QStringList files = FSaveDialog->selectedFiles();
  KeepFolderOf(FSaveDialog, files);
  return files.isEmpty() ? QString() : files.front();
}

std::optional<std::vector<text::TextEncoding>> QtFileDialogs::GetFileEncodings(const QStringList& files) {
  TEncodingForm form(FParent, files);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choices();
}

text::ExportEncoding QtFileDialogs::GetExportEncoding() {
  const QString chosen = FSaveDialog->selectedNameFilter();
  for (int i = 0; i < 3; ++i) {
    if (chosen == QString::fromUtf8(kExportFilters[i])) return text::ExportEncoding(i);
  }
  return text::ExportEncoding::kGb18030;
}

}  // namespace veltrane
