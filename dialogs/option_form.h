// The options dialog: toolbar, status bar and auto-save switches, the split line width and
// the outline's font size.
//
// The dialog only holds the values while it is open. Its owner fills the components before
// exec() and, on QDialog::Accepted, reads them back: the two number fields through
// SpinEdit::Text(), the raw typed text, which the owner turns into numbers with ParseInteger
// (dialogs/integer_text.h) and reports with InvalidIntegerMessage when that fails.
#ifndef VELTRANE_DIALOGS_OPTION_FORM_H_
#define VELTRANE_DIALOGS_OPTION_FORM_H_

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace veltrane {

class BevelPanel;
class ShadowLabel;
class SpinEdit;

class TOptionForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 344;
  static constexpr int kClientHeight = 271;
  static constexpr int kLineCountMinimum = 30;
  static constexpr int kLineCountMaximum = 200;
  static constexpr int kTreeFontMinimum = 9;
  static constexpr int kTreeFontMaximum = 72;
  static constexpr int kReadingColumnMinimum = 10;
  static constexpr int kReadingColumnMaximum = 80;

  explicit TOptionForm(QWidget* parent = nullptr);
  TOptionForm(const TOptionForm&) = delete;
  TOptionForm& operator=(const TOptionForm&) = delete;

  // A click on a caption: the caption beside a check box toggles that box; the captions of
  // the number fields and of the template box do nothing.
  void LabelClick(ShadowLabel* label);

  // Components, owned by the dialog.
  BevelPanel* HtmlPanel = nullptr;
  BevelPanel* BarsPanel = nullptr;
  BevelPanel* NumbersPanel = nullptr;
  BevelPanel* ReadingPanel = nullptr;
  BevelPanel* AutoSavePanel = nullptr;
  BevelPanel* ButtonsPanel = nullptr;

  ShadowLabel* HtmlTemplateLabel = nullptr;
  QComboBox* HtmlTemplateComboBox = nullptr;  // disabled, empty; kept for its look
  QCheckBox* ToolBarCheckBox = nullptr;
  ShadowLabel* ToolBarLabel = nullptr;
  QCheckBox* StatusBarCheckBox = nullptr;
  ShadowLabel* StatusBarLabel = nullptr;
  ShadowLabel* LineCountLabel = nullptr;
  SpinEdit* LineCountEdit = nullptr;  // 30..200, the split line's bytes with its CR LF
  ShadowLabel* TreeFontLabel = nullptr;
  SpinEdit* TreeFontEdit = nullptr;  // 9..72 points
  // The reading view's options.
  QCheckBox* ResumeCheckBox = nullptr;
  ShadowLabel* ResumeLabel = nullptr;           // "启动时打开上次阅读的标题"
  QCheckBox* ReadingColoursCheckBox = nullptr;
  ShadowLabel* ReadingColoursLabel = nullptr;   // "正文区使用阅读配色"
  QCheckBox* FullScreenCheckBox = nullptr;
  ShadowLabel* FullScreenLabel = nullptr;       // "阅读时全屏"
  ShadowLabel* ReadingColumnLabel = nullptr;    // "每行字数："
  SpinEdit* ReadingColumnEdit = nullptr;        // the reading view's line, 10..80 characters
  QCheckBox* AutoSaveCheckBox = nullptr;
  ShadowLabel* AutoSaveLabel = nullptr;
  QPushButton* OkButton = nullptr;      // "确定", the default button
  QPushButton* CancelButton = nullptr;  // "放弃", also Escape

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ShadowLabel* AddCaption(QWidget* panel, const QString& text, int pixelSize, const QRect& place);
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_OPTION_FORM_H_
