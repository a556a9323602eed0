#include "app/file_dialogs.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "app/typed_file_names.h"
#include "dialogs/encoding_form.h"

namespace veltrane {

namespace {

// The save dialog's file types, in the order of ExportEncoding.
const char* const kExportFilters[] = {"文本文件 (*.txt)", "文本文件 UTF-8 (*.txt)",
                                      "文本文件 UTF-8 带 BOM (*.txt)"};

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
  FOpenDialog = new OpenFileDialog(parent, QStringLiteral("Veltrane"));
  FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
  FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  FOpenDialog->setFileMode(QFileDialog::ExistingFiles);
  FOpenDialog->setNameFilters(
      {QString::fromUtf8("文本文件 (*.txt)"), QString::fromUtf8("所有文件 (*)")});

  FSaveDialog = new QFileDialog(parent, QString::fromUtf8("导出到文件"));
  FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
  FSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
  FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  FSaveDialog->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const char* filter : kExportFilters) filters << QString::fromUtf8(filter);
  FSaveDialog->setNameFilters(filters);
  FSaveDialog->setDefaultSuffix(QStringLiteral("txt"));
  FSaveDialog->selectFile(QStringLiteral("Default.txt"));
}

QStringList QtFileDialogs::GetOpenFileNames() {
  if (ExecAndCloseCompletion(FOpenDialog) != QDialog::Accepted) return {};
  return static_cast<OpenFileDialog*>(FOpenDialog)->ChosenFiles();
}

QString QtFileDialogs::GetSaveFileName() {
  if (ExecAndCloseCompletion(FSaveDialog) != QDialog::Accepted) return {};
  const QStringList files = FSaveDialog->selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

std::optional<text::TextEncoding> QtFileDialogs::GetFileEncoding(const QStringList& files) {
  TEncodingForm form(FParent, files);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

text::ExportEncoding QtFileDialogs::GetExportEncoding() {
  const QString chosen = FSaveDialog->selectedNameFilter();
  for (int i = 0; i < 3; ++i) {
    if (chosen == QString::fromUtf8(kExportFilters[i])) return text::ExportEncoding(i);
  }
  return text::ExportEncoding::kGb18030;
}

}  // namespace veltrane
