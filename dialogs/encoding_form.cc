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

constexpr EncodingChoice kChoices[] = {
    {"自动检测", text::TextEncoding::kDetect}, {"GB18030/GBK", text::TextEncoding::kGb18030},
    {"UTF-8", text::TextEncoding::kUtf8},     {"UTF-16", text::TextEncoding::kUtf16},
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
  for (const EncodingChoice& c : kChoices) {
    EncodingComboBox->addItem(QString::fromUtf8(c.caption), int(c.encoding));
  }
  UsedLabel = new QLabel(this);
  UsedLabel->setObjectName(QStringLiteral("UsedLabel"));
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
    FileComboBox->hide();
    const QString path = QDir::toNativeSeparators(files.value(0));
    auto* name = new QLabel(this);
    name->setText(name->fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                 PreviewEdit->minimumWidth() - 20));
    name->setToolTip(path);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromUtf8("文件："), name);
  }
  form->addRow(QString::fromUtf8("编码(&E)："), EncodingComboBox);
  form->addRow(QString(), UsedLabel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QString::fromUtf8("预览（存入后的前几行）："), this));
  layout->addWidget(PreviewEdit, 1);
  layout->addWidget(buttons);

  connect(FileComboBox, &QComboBox::currentIndexChanged, this, &TEncodingForm::FileComboBoxChange);
  connect(EncodingComboBox, &QComboBox::currentIndexChanged, this, &TEncodingForm::UpdatePreview);
  FileComboBoxChange();
  EncodingComboBox->setFocus();
}

text::TextEncoding TEncodingForm::Choice() const {
  return text::TextEncoding(EncodingComboBox->currentData().toInt());
}

void TEncodingForm::FileComboBoxChange() {
  const QString file = FFiles.value(FileComboBox->currentIndex());
  FStart.clear();
  FError.clear();
  Status status = text::ReadFileStart(file, text::kDetectWindow, &FStart);
  // Detection looks past a plain ASCII start; so does the form, or it would name another
  // encoding than the one the file is read in.
  FDetected.reset();
  if (status.IsOk() && FStart.size() == text::kDetectWindow &&
      std::all_of(FStart.begin(), FStart.end(), [](char c) { return c != 0 && uint8_t(c) < 0x80; })) {
    std::string whole;
    status = text::ReadFileStart(file, size_t(QFileInfo(file).size()), &whole);
    FDetected = text::DetectEncoding(whole);
  }
  if (!status.IsOk()) {
    FError = QString::fromStdString(status.Message());
    if (!status.Reason().empty()) FError += QStringLiteral(" (") + QString::fromStdString(status.Reason()) + u')';
    FError = ChineseMessage(FError);
  }
  UpdatePreview();
}

void TEncodingForm::UpdatePreview() {
  if (!FError.isEmpty()) {
    UsedLabel->setText(QString());
    PreviewEdit->setPlainText(FError);
    return;
  }
  const text::EncodingGuess used = FDetected && Choice() == text::TextEncoding::kDetect
                                        ? *FDetected
                                        : text::ResolveEncoding(FStart, Choice());
  QString caption = QString::fromUtf8("使用的编码：") + QString::fromUtf8(text::EncodingName(used.FEncoding));
  if (used.FBomLength > 0) caption += QString::fromUtf8("（带 BOM）");
  UsedLabel->setText(caption);
  PreviewEdit->setPlainText(text::TextFilePreview(FStart, used.FEncoding, kPreviewLines));
}

}  // namespace veltrane
