// The step after the open dialog of Append and Import: which encoding each chosen file is read
// in, with a preview of the first lines as they will be stored.
//
// Each file starts at the encoding detection finds for it (UTF-16 LE and BE are listed apart),
// and the user may choose another for the file shown; with several files a list chooses which
// one is shown, and each keeps its own choice. The dialog names the encoding used for the file
// shown, previews its first lines and says how many of its bytes are no character of that
// encoding (shown and stored as U+FFFD; in GB18030 they are kept as they are). Enter accepts
// (OK is the default button), Escape cancels.
#ifndef VELTRANE_DIALOGS_ENCODING_FORM_H_
#define VELTRANE_DIALOGS_ENCODING_FORM_H_

#include <optional>
#include <string>
#include <vector>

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

  // The encoding of the file shown, and of every file in the order given.
  text::TextEncoding Choice() const;
  std::vector<text::TextEncoding> Choices() const;

  // Lines of the preview.
  static constexpr int kPreviewLines = 20;
  // How many characters of a file name the form is made wide enough for; longer names are cut.
  static constexpr int kNameChars = 48;

  // Components, owned by the form.
  QComboBox* FileComboBox = nullptr;      // hidden for one file
  QComboBox* EncodingComboBox = nullptr;  // "自动检测" first
  QLabel* UsedLabel = nullptr;            // "使用的编码：Big5"
  QLabel* UnreadableLabel = nullptr;      // how many bytes cannot be read; hidden when none
  QPlainTextEdit* PreviewEdit = nullptr;  // read-only
  QPushButton* OkButton = nullptr;        // "确定", the default
  QPushButton* CancelButton = nullptr;    // "取消"

 private:
  void FileComboBoxChange();
  void UpdatePreview();

  void EncodingComboBoxChange();

  QStringList FFiles;
  // Each file's encoding; kDetect until the file has been shown (it is read as detected).
  std::vector<text::TextEncoding> FChoices;
  std::string FBytes;  // the file shown, whole (up to kReadLimit bytes)
  QString FError;      // why the file shown could not be read, or empty
  bool FLoading = false;

 public:
  // Files longer than this are looked at only so far (detection looks at much less).
  static constexpr size_t kReadLimit = 64u << 20;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_ENCODING_FORM_H_
