/*
 * Lays out a dialog of fixed size by hand: panels at set pixel positions, and inside them controls
 * placed in the panel's own coordinates. A check box and its caption are separate widgets, so a
 * click on a caption travels through AddCaption's connection to LabelClick, which toggles the
 * matching box. No layout corrects the positions, so a longer text or a new control means working
 * out its neighbours again.
 */
#include "dialogs/option_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPalette>
#include <QPushButton>

#include "dialogs/bevel_panel.h"
#include "dialogs/shadow_label.h"
#include "dialogs/song_font.h"
#include "dialogs/spin_edit.h"
#include "dialogs/window_placement.h"

namespace veltrane {
namespace {

constexpr int kCaptionPixels = 15;
constexpr int kAutoSaveCaptionPixels = 16;

BevelPanel* AddPanel(QWidget* parent, const QRect& place) {
  auto* panel = new BevelPanel(parent);
  panel->SetBevels(BevelPanel::Bevel::kLowered, BevelPanel::Bevel::kRaised);
  panel->setGeometry(place);
  return panel;
}

// The box has no text of its own, so its size hint covers little more than the mark. It has to be
// resized here because no layout does it, and the caption starts close to its right.
QCheckBox* AddCheckBox(QWidget* panel, const QPoint& at) {
  auto* box = new QCheckBox(panel);
  box->move(at);
  box->resize(box->sizeHint());
  return box;
}

// The range is set before the value, so that the minimum is already allowed when it is set. The
// field holds it until the owner fills in its own value.
SpinEdit* AddSpinEdit(QWidget* panel, const QRect& place, int minimum, int maximum) {
  auto* edit = new SpinEdit(panel);
  edit->SetRange(minimum, maximum);
  edit->SetValue(minimum);
  edit->setGeometry(place);
  return edit;
}

}  // namespace

TOptionForm::TOptionForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("选项设置"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(SongFont(12));

  // The panels cover the client area with gaps of 4 pixels. A split row is 4 + 136 + 4 + 196 + 4 =
  // 344, the client width, and the last row ends at 218 + 49 + 4 = 271, the client height. A
  // change to one panel has to be made up in its neighbours or in those constants.
  HtmlPanel = AddPanel(this, QRect(4, 4, 336, 38));
  BarsPanel = AddPanel(this, QRect(4, 46, 136, 94));
  NumbersPanel = AddPanel(this, QRect(144, 46, 196, 94));
  ReadingPanel = AddPanel(this, QRect(4, 144, 336, 70));
  AutoSavePanel = AddPanel(this, QRect(4, 218, 136, 49));
  ButtonsPanel = AddPanel(this, QRect(144, 218, 196, 49));

  HtmlTemplateLabel =
      AddCaption(HtmlPanel, QStringLiteral("Html模板名："), kCaptionPixels, QRect(10, 9, 104, 20));
  HtmlTemplateComboBox = new QComboBox(HtmlPanel);
  HtmlTemplateComboBox->setEditable(true);
  HtmlTemplateComboBox->setEnabled(false);
  HtmlTemplateComboBox->setGeometry(118, 8, 208, 22);

  ToolBarCheckBox = AddCheckBox(BarsPanel, QPoint(20, 22));
  ToolBarLabel =
      AddCaption(BarsPanel, QStringLiteral("工具条"), kCaptionPixels, QRect(44, 20, 80, 20));
  StatusBarCheckBox = AddCheckBox(BarsPanel, QPoint(20, 56));
  StatusBarLabel =
      AddCaption(BarsPanel, QStringLiteral("状态栏"), kCaptionPixels, QRect(44, 54, 80, 20));

  LineCountLabel =
      AddCaption(NumbersPanel, QStringLiteral("每行字符数："), kCaptionPixels, QRect(8, 20, 110, 20));
  LineCountEdit = AddSpinEdit(NumbersPanel, QRect(120, 18, 64, 22), kLineCountMinimum,
                              kLineCountMaximum);
  TreeFontLabel = AddCaption(NumbersPanel, QStringLiteral("树形视图字体："), kCaptionPixels,
                             QRect(8, 54, 110, 20));
  TreeFontEdit = AddSpinEdit(NumbersPanel, QRect(120, 52, 64, 22), kTreeFontMinimum,
                             kTreeFontMaximum);

  // Two options share each row, which limits the captions: this one ends at 34 + 190 = 224, just
  // before the next box at 232.
  ResumeCheckBox = AddCheckBox(ReadingPanel, QPoint(12, 12));
  ResumeLabel = AddCaption(ReadingPanel, QStringLiteral("启动时打开上次阅读的标题"), kCaptionPixels,
                           QRect(34, 10, 190, 20));
  FullScreenCheckBox = AddCheckBox(ReadingPanel, QPoint(232, 12));
  FullScreenLabel =
      AddCaption(ReadingPanel, QStringLiteral("阅读时全屏"), kCaptionPixels, QRect(254, 10, 78, 20));
  ReadingColoursCheckBox = AddCheckBox(ReadingPanel, QPoint(12, 42));
  ReadingColoursLabel = AddCaption(ReadingPanel, QStringLiteral("正文区使用阅读配色"),
                                   kCaptionPixels, QRect(34, 40, 150, 20));
  ReadingColumnLabel =
      AddCaption(ReadingPanel, QStringLiteral("每行字数："), kCaptionPixels, QRect(190, 40, 80, 20));
  ReadingColumnEdit = AddSpinEdit(ReadingPanel, QRect(268, 38, 56, 22), kReadingColumnMinimum,
                                  kReadingColumnMaximum);

  AutoSaveCheckBox = AddCheckBox(AutoSavePanel, QPoint(20, 16));
  AutoSaveLabel = AddCaption(AutoSavePanel, QStringLiteral("自动存盘"), kAutoSaveCaptionPixels,
                             QRect(44, 13, 80, 22));

  OkButton = new QPushButton(QStringLiteral("确定"), ButtonsPanel);
  OkButton->setGeometry(14, 12, 75, 25);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("放弃"), ButtonsPanel);
  CancelButton->setGeometry(106, 12, 75, 25);
  // Escape is QDialog's own reject(), the same as this button.
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Each call puts its second widget directly after its first, so the chain is built from front to
  // back. A new field needs a link in and a link out. The template box is left out because it is
  // disabled and takes no focus.
  setTabOrder(ToolBarCheckBox, StatusBarCheckBox);
  setTabOrder(StatusBarCheckBox, LineCountEdit);
  setTabOrder(LineCountEdit, TreeFontEdit);
  setTabOrder(TreeFontEdit, ResumeCheckBox);
  setTabOrder(ResumeCheckBox, FullScreenCheckBox);
  setTabOrder(FullScreenCheckBox, ReadingColoursCheckBox);
  setTabOrder(ReadingColoursCheckBox, ReadingColumnEdit);
  setTabOrder(ReadingColumnEdit, AutoSaveCheckBox);
  setTabOrder(AutoSaveCheckBox, OkButton);
  setTabOrder(OkButton, CancelButton);
}

// The connection captures the label, which is how LabelClick knows the caption that was clicked.
// The text colour is taken from the dialog's palette once, when the caption is made.
ShadowLabel* TOptionForm::AddCaption(QWidget* panel, const QString& text, int pixelSize,
                                     const QRect& place) {
  ShadowLabel* label = NewSongCaption(text, pixelSize, palette().color(QPalette::WindowText),
                                      Qt::AlignLeft | Qt::AlignVCenter, panel);
  label->setGeometry(place);
  connect(label, &ShadowLabel::Clicked, this, [this, label] { LabelClick(label); });
  return label;
}

// Captions are told apart by pointer, and one that matches no line leaves box null. A new check
// box needs its line here, or its caption will not respond to clicks.
void TOptionForm::LabelClick(ShadowLabel* label) {
  QCheckBox* box = nullptr;
  if (label == ToolBarLabel) box = ToolBarCheckBox;
  if (label == StatusBarLabel) box = StatusBarCheckBox;
  if (label == AutoSaveLabel) box = AutoSaveCheckBox;
  if (label == ResumeLabel) box = ResumeCheckBox;
  if (label == FullScreenLabel) box = FullScreenCheckBox;
  if (label == ReadingColoursLabel) box = ReadingColoursCheckBox;
  if (box != nullptr) box->toggle();
}

// Runs at each showing, so a dialog the user has moved is centred again the next time. QDialog's
// own handler positions a dialog that has not been moved yet, so the centring goes before it.
void TOptionForm::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
}

}  // namespace veltrane
