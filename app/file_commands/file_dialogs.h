// The open and save dialogs of the text file commands, behind an interface so that tests can
// answer them. The program uses QtFileDialogs; tests install a fake (FileCommands::SetFileDialogs).
#ifndef VELTRANE_APP_FILE_COMMANDS_FILE_DIALOGS_H_
#define VELTRANE_APP_FILE_COMMANDS_FILE_DIALOGS_H_

#include <optional>
#include <vector>

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include "text/file_encoding.h"
#include "text/text_file.h"

class QWidget;

namespace veltrane {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // The open dialog (Append, Import), with caption as its title: the chosen files in the order
  // the dialog lists them, as absolute paths; empty when the user cancelled. A typed name of a
  // file that does not exist is returned as well: loading it reports the error.
  virtual QStringList GetOpenFileNames(const QString& caption) = 0;
  // The save dialog (Export), proposing the file name name in the folder last used: the chosen
  // file; empty when the user cancelled. The dialog does not ask about an existing file: Export
  // asks before it replaces one.
  virtual QString GetSaveFileName(const QString& name) = 0;

  // The step after the open dialog: the encoding each chosen file is read in, in the order of
  // files (kDetect: as detected); nothing when the user cancelled. Unless a dialog overrides
  // it, detection for every file.
  virtual std::optional<std::vector<text::TextEncoding>> GetFileEncodings(const QStringList& files) {
    return std::vector<text::TextEncoding>(size_t(files.size()), text::TextEncoding::kDetect);
  }
  // The encoding the last save dialog chose (by its file type); GB18030 unless overridden.
  virtual text::ExportEncoding GetExportEncoding() { return text::ExportEncoding::kGb18030; }
};

// The real dialogs, created once and reused. On Windows they are the platform's own (Explorer's
// side bar, columns and recent places, in the system's language); elsewhere Qt's own, whose file
// list shows names, types, sizes and dates in Chinese whatever the system's language (Qt's model
// gives them in that language, which its translation does not reach), with columns wide enough
// for each of them. Each dialog opens in the folder of the files last chosen in it; before that,
// in the folder Qt's dialogs last showed in an earlier run, else in the user's documents folder.
//   open: the caption as title, file types that say the encoding is found by itself (the next
//         step shows the encoding found and lets the user change it), several files at once (no
//         read-only box); Qt's dialog also returns a typed name of a missing file (Windows'
//         dialog says itself that the file does not exist);
//   save: title "导出到文件", the proposed name, default suffix "txt", no question of its own
//         before replacing a file (Export asks, in Chinese); its file types choose the export
//         encoding: "文本文件 GB18030 (*.txt)" (the stored bytes as they are, the default),
//         "文本文件 UTF-8 (*.txt)" and "文本文件 UTF-8 带 BOM (*.txt)"; the type last chosen
//         stays chosen.
//   encoding: TEncodingForm (dialogs/encoding_form.h).
// Qt's own dialogs are used on Windows as well when the application asks for them
// (Qt::AA_DontUseNativeDialogs, as the window's tests do to drive them).
// The options of a one-off dialog (QFileDialog::getSaveFileName and friends) of the same kind as
// the real dialogs: the platform's own on Windows, Qt's elsewhere.
QFileDialog::Options OneOffDialogOptions();

class QtFileDialogs : public QObject, public FileDialogs {
 public:
  // parent: the window the dialogs are modal over; it owns them and this object.
  explicit QtFileDialogs(QWidget* parent);
  QtFileDialogs(const QtFileDialogs&) = delete;
  QtFileDialogs& operator=(const QtFileDialogs&) = delete;

  QStringList GetOpenFileNames(const QString& caption) override;
  QString GetSaveFileName(const QString& name) override;
  std::optional<std::vector<text::TextEncoding>> GetFileEncodings(const QStringList& files) override;
  text::ExportEncoding GetExportEncoding() override;

  QFileDialog* OpenDialog() const { return FOpenDialog; }
  QFileDialog* SaveDialog() const { return FSaveDialog; }

 private:
  QFileDialog* FOpenDialog = nullptr;
  QFileDialog* FSaveDialog = nullptr;
  QWidget* FParent = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_FILE_COMMANDS_FILE_DIALOGS_H_
