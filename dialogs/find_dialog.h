// The modeless find dialog: search text, match case, whole word, direction, Find Next, Cancel.
//
// The dialog does not search. Find Next (the default button, also Enter in the text field)
// emits FindRequested; the owner reads FindText(), MatchCase() and WholeWord() and searches.
// The dialog is meant to be created once and reused: Cancel, Escape and the close box only
// hide it, so it keeps its text and options between uses. The direction is offered as the
// platform's find dialog offers it; SearchDown() reports it, and callers may ignore it.
#ifndef VELTRANE_DIALOGS_FIND_DIALOG_H_
#define VELTRANE_DIALOGS_FIND_DIALOG_H_

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace veltrane {

class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(QWidget* parent = nullptr);
  TFindDialog(const TFindDialog&) = delete;
  TFindDialog& operator=(const TFindDialog&) = delete;

  QString FindText() const;
  bool MatchCase() const;
  bool WholeWord() const;
  bool SearchDown() const;

  // Shows the dialog (or raises it when it is open) with its text selected and focused.
  void Execute();

  // Components, owned by the dialog.
  QLineEdit* FindEdit = nullptr;
  QCheckBox* WholeWordCheckBox = nullptr;  // "全字匹配"
  QCheckBox* MatchCaseCheckBox = nullptr;  // "区分大小写"
  QRadioButton* UpRadioButton = nullptr;
  QRadioButton* DownRadioButton = nullptr;  // chosen until changed
  QPushButton* FindNextButton = nullptr;  // "查找下一个", enabled while the text is not empty
  QPushButton* CancelButton = nullptr;    // "取消"

 signals:
  void FindRequested();

 private:
  void FindNextButtonClick();
  void FindEditChange();
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_FIND_DIALOG_H_
