/*
 * Collects the settings for exporting a title as an EPUB file; it writes no file itself. The
 * constructor fills the fields with defaults drawn from its arguments, edits to the title and file
 * fields run UpdateOk, and GetChoice reads the widgets back in normalised form. Paths are shown
 * with native separators but passed to the callbacks and returned with forward slashes. Choosing a
 * file or a cover is left to callbacks, and an empty answer from them keeps the field as it was.
 */
#include "dialogs/ebook_export_dialog.h"

#include <string>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ebook/chinese_script.h"
#include "text/title_name.h"

namespace veltrane {

namespace {

// Swaps a final ".txt" in any letter case for ".epub", so "Book.TXT" becomes "Book.epub" and not
// "Book.TXT.epub". A name without that ending just gets the new one added.
QString EpubName(const QString& title) {
  QString name = text::ExportFileName(title);
  if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) name.chop(4);
  return name + QLatin1String(".epub");
}

}  // namespace

TEbookExportDialog::TEbookExportDialog(const QString& titleName, const QString& author,
                                       QStringView sample, const QString& folder,
                                       std::function<QString(const QString&)> browse,
                                       QWidget* parent)
    : QDialog(parent), FBrowse(std::move(browse)) {
  setWindowTitle(QString::fromUtf8("导出为电子书"));
  TitleEdit = new QLineEdit(titleName, this);
  AuthorEdit = new QLineEdit(author, this);
  LanguageComboBox = new QComboBox(this);
  LanguageComboBox->addItem(QString::fromUtf8("简体中文"), QStringLiteral("zh-CN"));
  LanguageComboBox->addItem(QString::fromUtf8("繁體中文"), QStringLiteral("zh-TW"));
  // A view of the same UTF-16 units without a copy, valid only while sample's text lives; it is
  // used for the guess below and not kept.
  const std::u16string_view text(reinterpret_cast<const char16_t*>(sample.utf16()),
                                 static_cast<size_t>(sample.size()));
  // The indices follow the order of the addItem calls above: 0 is zh-CN, 1 is zh-TW. The guess
  // only preselects an entry, which the user can change.
  LanguageComboBox->setCurrentIndex(ebook::LooksTraditional(text) ? 1 : 0);
  HorizontalButton = new QRadioButton(QString::fromUtf8("横排"), this);
  VerticalButton = new QRadioButton(QString::fromUtf8("竖排（从右到左翻页）"), this);
  HorizontalButton->setChecked(true);
  // The group makes the two directions exclude each other independently of other radio buttons
  // that may share their parent.
  auto* group = new QButtonGroup(this);
  group->addButton(HorizontalButton);
  group->addButton(VerticalButton);
  auto* layoutRow = new QHBoxLayout;
  layoutRow->addWidget(HorizontalButton);
  layoutRow->addWidget(VerticalButton);
  layoutRow->addStretch();
  FileEdit = new QLineEdit(QDir::toNativeSeparators(QDir(folder).filePath(EpubName(titleName))),
                           this);
  FileEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  BrowseButton = new QPushButton(QString::fromUtf8("浏览(&W)..."), this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FileEdit, 1);
  fileRow->addWidget(BrowseButton);

  CoverEdit = new QLineEdit(this);
  // An empty cover is a valid answer, so UpdateOk does not look at this field and GetChoice
  // returns it empty.
  CoverEdit->setPlaceholderText(QString::fromUtf8("（不选：以书名生成封面）"));
  CoverButton = new QPushButton(QString::fromUtf8("选择(&C)..."), this);
  auto* coverRow = new QHBoxLayout;
  coverRow->addWidget(CoverEdit, 1);
  coverRow->addWidget(CoverButton);

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("书名(&T)："), TitleEdit);
  form->addRow(QString::fromUtf8("作者(&A)："), AuthorEdit);
  form->addRow(QString::fromUtf8("语言(&L)："), LanguageComboBox);
  form->addRow(QString::fromUtf8("排版："), layoutRow);
  form->addRow(QString::fromUtf8("文件(&F)："), fileRow);
  form->addRow(QString::fromUtf8("封面(&P)："), coverRow);

  auto* buttons = new QDialogButtonBox(this);
  // The roles, not the labels, decide whether the box emits accepted or rejected.
  OkButton = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
  CancelButton = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
  OkButton->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(TitleEdit, &QLineEdit::textChanged, this, &TEbookExportDialog::UpdateOk);
  connect(FileEdit, &QLineEdit::textChanged, this, &TEbookExportDialog::UpdateOk);
  // Setting the chosen path fires textChanged, so OK is updated without a call here.
  connect(BrowseButton, &QPushButton::clicked, this, [this] {
    if (!FBrowse) return;
    const QString chosen = FBrowse(QDir::fromNativeSeparators(FileEdit->text()));
    if (!chosen.isEmpty()) FileEdit->setText(QDir::toNativeSeparators(chosen));
  });
  // FPickCover is looked up at the click, so it can be set after construction; until then the
  // button does nothing.
  connect(CoverButton, &QPushButton::clicked, this, [this] {
    if (!FPickCover) return;
    const QString chosen = FPickCover(QDir::fromNativeSeparators(CoverEdit->text()));
    if (!chosen.isEmpty()) CoverEdit->setText(QDir::toNativeSeparators(chosen));
  });
  // The fields were filled before textChanged was connected, so the initial state of OK has to be
  // set by hand, for instance when the title starts out blank.
  UpdateOk();
}

// Spaces alone count as empty, matching GetChoice, which trims both fields; otherwise a blank
// title could be accepted.
void TEbookExportDialog::UpdateOk() {
  OkButton->setEnabled(!TitleEdit->text().trimmed().isEmpty() &&
                       !FileEdit->text().trimmed().isEmpty());
}

TEbookExportDialog::Choice TEbookExportDialog::GetChoice() const {
  Choice choice;
  choice.title = TitleEdit->text().trimmed();
  choice.author = AuthorEdit->text().trimmed();
  choice.language = LanguageComboBox->currentData().toString();
  choice.vertical = VerticalButton->isChecked();
  choice.file = QDir::fromNativeSeparators(FileEdit->text().trimmed());
  choice.cover = QDir::fromNativeSeparators(CoverEdit->text().trimmed());
  // Checked after trimming, so a trailing space does not hide the ending. "a.EPUB" stays as typed,
  // while "a" becomes "a.epub" and "a.txt" becomes "a.txt.epub".
  if (!choice.file.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)) {
    choice.file += QLatin1String(".epub");
  }
  return choice;
}

}  // namespace veltrane
