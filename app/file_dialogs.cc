#include "app/file_dialogs.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>

#include "app/typed_file_names.h"
#include "dialogs/encoding_form.h"

namespace veltrane {

namespace {

// The save dialog's file types, in the order of ExportEncoding.
const char* const kExportFilters[] = {"文本文件 GB18030 (*.txt)", "文本文件 UTF-8 (*.txt)",
                                      "文本文件 UTF-8 带 BOM (*.txt)"};

// The columns of Qt's file list.
enum FileColumn { kNameColumn, kSizeColumn, kTypeColumn, kDateColumn };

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
        return modified.toString(QStringLiteral("yyyy/M/d H:mm"));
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

// Qt's own dialog with the Chinese file list, for the program's files.
void SetUpDialog(QFileDialog* dialog) {
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new ChineseFileList(dialog));
}

// Qt's dialog for existing files refuses a typed name that does not exist. The open dialog takes
// it anyway, so that the command reports the file it could not open; folders are still entered
// and a mix with a folder is left to Qt.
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
      {QString::fromUtf8("文本文件（自动识别编码）和电子书 (*.txt *.epub *.html *.htm)"),
       QString::fromUtf8("文本文件，自动识别编码 (*.txt)"),
       QString::fromUtf8("电子书 (*.epub *.html *.htm)"),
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
}

QStringList QtFileDialogs::GetOpenFileNames(const QString& caption) {
  FOpenDialog->setWindowTitle(caption);
  if (ExecAndCloseCompletion(FOpenDialog) != QDialog::Accepted) return {};
  return static_cast<OpenFileDialog*>(FOpenDialog)->ChosenFiles();
}

QString QtFileDialogs::GetSaveFileName(const QString& name) {
  FSaveDialog->selectFile(name);
  if (ExecAndCloseCompletion(FSaveDialog) != QDialog::Accepted) return {};
  const QStringList files = FSaveDialog->selectedFiles();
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
