// The step after the open dialog of Append and Import: which encoding the chosen files are read
// in, with a preview of the first lines as they will be stored.
//
// "自动检测" (detect, the default) reads each file as detection finds; the other choices
// (GB18030/GBK, UTF-8, UTF-16, Big5) apply to every chosen file. The dialog names the encoding
// that will be used for the file shown and previews its first lines; with several files a list
// chooses which one is shown. Enter accepts (OK is the default button), Escape cancels.
#ifndef VELTRANE_DIALOGS_ENCODING_FORM_H_
#define VELTRANE_DIALOGS_ENCODING_FORM_H_

#include <optional>
#include <string>

#include <QDialog>
#include <QStringList>

#include "text/encoding_detect.h"
#include "text/file_encoding.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace veltrane {

class TEncodingForm : public QDialog {
  Q_OBJECT

 public:
  // files: the chosen files, not empty.
  TEncodingForm(QWidget* parent, const QStringList& files);
  TEncodingForm(const TEncodingForm&) = delete;
  TEncodingForm& operator=(const TEncodingForm&) = delete;

  text::TextEncoding Choice() const;

  // Lines of the preview.
  static constexpr int kPreviewLines = 20;
  // How many characters of a file name the form is made wide enough for; longer names are cut.
  static constexpr int kNameChars = 48;

  // Components, owned by the form.
  QComboBox* FileComboBox = nullptr;      // hidden for one file
  QComboBox* EncodingComboBox = nullptr;  // "自动检测" first
  QLabel* UsedLabel = nullptr;            // "使用的编码：Big5"
  QPlainTextEdit* PreviewEdit = nullptr;  // read-only
  QPushButton* OkButton = nullptr;        // "确定", the default
  QPushButton* CancelButton = nullptr;    // "取消"

 private:
  void FileComboBoxChange();
  void UpdatePreview();

  QStringList FFiles;
  std::string FStart;  // the first bytes of the file shown
  std::optional<text::EncodingGuess> FDetected;  // detection on the whole file, when its start is ASCII
  QString FError;      // why the file shown could not be read, or empty
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_ENCODING_FORM_H_
