#include "dialogs/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/song_font.h"

namespace veltrane {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(QStringLiteral("查找"));
  setModal(false);
  setFont(SongFont(12));

  FindEdit = new QLineEdit(this);
  auto* findLabel = new QLabel(QStringLiteral("查找内容(&N)："), this);
  findLabel->setBuddy(FindEdit);

  WholeWordCheckBox = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
  MatchCaseCheckBox = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);

  auto* directionBox = new QGroupBox(QStringLiteral("方向"), this);
  UpRadioButton = new QRadioButton(QStringLiteral("向上(&U)"), directionBox);
  DownRadioButton = new QRadioButton(QStringLiteral("向下(&D)"), directionBox);
  DownRadioButton->setChecked(true);
  auto* directionLayout = new QHBoxLayout(directionBox);
  directionLayout->addWidget(UpRadioButton);
  directionLayout->addWidget(DownRadioButton);

  FindNextButton = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
  FindNextButton->setDefault(true);
  FindNextButton->setEnabled(false);
  CancelButton = new QPushButton(QStringLiteral("取消"), this);
  // Some room beyond the text: a Song face's glyphs can be wider than the metrics promise.
  const int buttonWidth = FindNextButton->sizeHint().width() + 12;
  FindNextButton->setMinimumWidth(buttonWidth);
  CancelButton->setMinimumWidth(buttonWidth);

  // The platform's layout: text and options on the left, the buttons in a column on the right.
  auto* grid = new QGridLayout(this);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(FindEdit, 0, 1, 1, 2);
  auto* options = new QVBoxLayout;
  options->addStretch();
  options->addWidget(WholeWordCheckBox);
  options->addWidget(MatchCaseCheckBox);
  grid->addLayout(options, 1, 0, 1, 2);
  grid->addWidget(directionBox, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(FindNextButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 3, 2, 1);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(FindEdit, &QLineEdit::textChanged, this, &TFindDialog::FindEditChange);
  connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::FindNextButtonClick);
  // reject() only hides a modeless dialog, which keeps its text for the next use.
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const { return FindEdit->text(); }

bool TFindDialog::MatchCase() const { return MatchCaseCheckBox->isChecked(); }

bool TFindDialog::WholeWord() const { return WholeWordCheckBox->isChecked(); }

bool TFindDialog::SearchDown() const { return DownRadioButton->isChecked(); }

void TFindDialog::Execute() {
  show();
  raise();
  activateWindow();
  FindEdit->setFocus(Qt::OtherFocusReason);
  FindEdit->selectAll();
  // Hiding and focus changes leave queued cursor updates behind that would drop the selection;
  // select once more after them, so the next typing replaces the old text.
  QMetaObject::invokeMethod(FindEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void TFindDialog::FindNextButtonClick() {
  if (FindText().isEmpty()) return;
  emit FindRequested();
}

void TFindDialog::FindEditChange() { FindNextButton->setEnabled(!FindText().isEmpty()); }

}  // namespace veltrane
