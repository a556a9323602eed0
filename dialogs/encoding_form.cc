/*
 * Lets the user settle which encoding each chosen file is read in, judged by a preview of the
 * converted text. Showing a file reads its bytes into FBytes, detects its encoding if none is
 * recorded yet, moves the encoding list to it and redraws the preview. Choosing another encoding
 * only records it and converts the same bytes again. FChoices runs parallel to FFiles, so the
 * index of the file list addresses both. A failed read leaves its message in FError, which takes
 * the place of the preview and blocks recording a choice.
 */
#include "dialogs/encoding_form.h"
#include "dialogs/window_messages.h"

#include <algorithm>
#include <cstdint>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/encoding_detect.h"
#include "text/text_file.h"

namespace veltrane {

namespace {

struct EncodingChoice {
  const char* caption;
  text::TextEncoding encoding;
};

// The first row is also where the list falls back when a file's encoding has no row here. kDetect
// has none, so a file that could not be read shows the first row while its slot stays kDetect.
constexpr EncodingChoice kChoices[] = {
    {"GB18030/GBK", text::TextEncoding::kGb18030}, {"UTF-8", text::TextEncoding::kUtf8},
    {"UTF-16 LE", text::TextEncoding::kUtf16Le},  {"UTF-16 BE", text::TextEncoding::kUtf16Be},
    {"Big5", text::TextEncoding::kBig5},
};

}  // namespace

TEncodingForm::TEncodingForm(QWidget* parent, const QStringList& files)
    : QDialog(parent), FFiles(files) {
  setObjectName(QStringLiteral("EncodingForm"));
  setWindowTitle(QString::fromUtf8("文件编码"));

  FileComboBox = new QComboBox(this);
  FileComboBox->setObjectName(QStringLiteral("FileComboBox"));
  for (const QString& file : files) FileComboBox->addItem(QFileInfo(file).fileName());
  // A very long file name must not widen the form past the screen (the buttons would go).
  FileComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FileComboBox->setMinimumContentsLength(kNameChars);
  EncodingComboBox = new QComboBox(this);
  EncodingComboBox->setObjectName(QStringLiteral("EncodingComboBox"));
  // The enum value travels as the item's data: Choice() casts it back and FileComboBoxChange finds
  // the row by it, so rows can be reordered freely.
  for (const EncodingChoice& c : kChoices) {
    EncodingComboBox->addItem(QString::fromUtf8(c.caption), int(c.encoding));
  }
  UsedLabel = new QLabel(this);
  UsedLabel->setObjectName(QStringLiteral("UsedLabel"));
  UnreadableLabel = new QLabel(this);
  UnreadableLabel->setObjectName(QStringLiteral("UnreadableLabel"));
  UnreadableLabel->setWordWrap(true);
  UnreadableLabel->hide();
  // kDetect marks a file whose encoding is still to be detected. The slots must exist before the
  // call of FileComboBoxChange below, which indexes them.
  FChoices.assign(size_t(files.size()), text::TextEncoding::kDetect);
  PreviewEdit = new QPlainTextEdit(this);
  PreviewEdit->setObjectName(QStringLiteral("PreviewEdit"));
  PreviewEdit->setReadOnly(true);
  PreviewEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The preview is looked at, not worked in: the keyboard stays on the choice and the buttons.
  PreviewEdit->setFocusPolicy(Qt::NoFocus);
  PreviewEdit->setMinimumSize(520, 260);

  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
  CancelButton = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
  OkButton->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  if (files.size() > 1) {
    form->addRow(QString::fromUtf8("文件(&F)："), FileComboBox);
  } else {
    // The list is only hidden: it still holds the one file at index 0, so the handlers work the
    // same for one file as for several.
    FileComboBox->hide();
    const QString path = QDir::toNativeSeparators(files.value(0));
    auto* name = new QLabel(this);
    // Cut in the middle, so both the start of the path and the file name stay visible: 520 - 20 =
    // 500 pixels at most. The tool tip keeps the full path.
    name->setText(name->fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                 PreviewEdit->minimumWidth() - 20));
    name->setToolTip(path);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromUtf8("文件："), name);
  }
  form->addRow(QString::fromUtf8("编码(&E)："), EncodingComboBox);
  form->addRow(QString(), UsedLabel);
  form->addRow(QString(), UnreadableLabel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QString::fromUtf8("预览（存入后的前几行）："), this));
  layout->addWidget(PreviewEdit, 1);
  layout->addWidget(buttons);

  // Connected only now, because filling the lists already changes their current index and would
  // run the handlers before the labels and slots exist. The direct call below loads the first file
  // instead.
  connect(FileComboBox, &QComboBox::currentIndexChanged, this, &TEncodingForm::FileComboBoxChange);
  connect(EncodingComboBox, &QComboBox::currentIndexChanged, this,
          &TEncodingForm::EncodingComboBoxChange);
  FileComboBoxChange();
  EncodingComboBox->setFocus();
}

text::TextEncoding TEncodingForm::Choice() const {
  return text::TextEncoding(EncodingComboBox->currentData().toInt());
}

std::vector<text::TextEncoding> TEncodingForm::Choices() const { return FChoices; }

void TEncodingForm::FileComboBoxChange() {
  const int index = std::max(FileComboBox->currentIndex(), 0);
  const QString file = FFiles.value(index);
  // Both belong to the file shown; a message left from the file before would hide this one's
  // preview.
  FBytes.clear();
  FError.clear();
  // The whole file, as the import reads it: detection, the preview and the count of bytes that
  // cannot be read then see what will be stored.
  const Status status = text::ReadFileStart(file, kReadLimit, &FBytes);
  if (!status.IsOk()) {
    FError = QString::fromStdString(status.Message());
    if (!status.Reason().empty()) FError += QStringLiteral(" (") + QString::fromStdString(status.Reason()) + u')';
    FError = ChineseMessage(FError);
  } else if (FChoices[size_t(index)] == text::TextEncoding::kDetect) {
    // Reached only while the slot is kDetect, so coming back to a file keeps the user's choice. A
    // file that failed to read is detected when a later showing succeeds.
    FChoices[size_t(index)] = text::DetectEncoding(FBytes).FEncoding;
  }
  // Moving the list emits currentIndexChanged; without the flag EncodingComboBoxChange would
  // record the fallback row as the user's choice and draw the preview a second time.
  FLoading = true;
  const int shown = EncodingComboBox->findData(int(FChoices[size_t(index)]));
  EncodingComboBox->setCurrentIndex(std::max(shown, 0));
  FLoading = false;
  UpdatePreview();
}

void TEncodingForm::EncodingComboBoxChange() {
  if (FLoading) return;
  const int index = std::max(FileComboBox->currentIndex(), 0);
  if (FError.isEmpty()) FChoices[size_t(index)] = Choice();
  UpdatePreview();
}

void TEncodingForm::UpdatePreview() {
  // Hidden first, so the warning for the previous file or encoding does not stay when this one has
  // nothing to report or could not be read.
  UnreadableLabel->hide();
  if (!FError.isEmpty()) {
    UsedLabel->setText(QString());
    PreviewEdit->setPlainText(FError);
    return;
  }
  // The caption and the conversion both take the resolved encoding, so the name shown is the one
  // the preview was made with.
  const text::EncodingGuess used = text::ResolveEncoding(FBytes, Choice());
  QString caption = QString::fromUtf8("使用的编码：") + QString::fromUtf8(text::EncodingName(used.FEncoding));
  if (used.FBomLength > 0) caption += QString::fromUtf8("（带 BOM）");
  UsedLabel->setText(caption);
  size_t unreadable = 0;
  // All of FBytes is converted, not just the lines previewed, so the count covers bytes further
  // down as well.
  const std::string stored = text::TextFileToStored(FBytes, used.FEncoding, &unreadable);
  if (unreadable > 0) {
    UnreadableLabel->setText(
        used.FEncoding == text::TextEncoding::kGb18030
            ? QString::fromUtf8("有 %1 个字节不是 GB18030 字符，将原样保存。如果预览是乱码，请换一种编码。")
                  .arg(unreadable)
            : QString::fromUtf8("有 %1 个字节不能按 %2 读取，将显示并保存为“\uFFFD”。"
                                "如果这样的字节很多，请换一种编码。")
                  .arg(unreadable)
                  .arg(QString::fromUtf8(text::EncodingName(used.FEncoding))));
    UnreadableLabel->show();
  }
  PreviewEdit->setPlainText(text::StoredPreview(stored, kPreviewLines));
}

}  // namespace veltrane
