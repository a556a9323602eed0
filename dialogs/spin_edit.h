// A number field with up and down buttons whose text stays exactly what the user typed.
//
// Unlike QSpinBox it never rewrites or refuses the typed text (only digits, signs and spaces
// can be typed), so the dialog that owns it decides what a text that is no number, or one out
// of range, means when it is confirmed. The buttons and the arrow keys step from the number
// in the field (from the minimum when the text is no number) and stay inside the range.
#ifndef VELTRANE_DIALOGS_SPIN_EDIT_H_
#define VELTRANE_DIALOGS_SPIN_EDIT_H_

#include <QAbstractSpinBox>
#include <QString>

namespace veltrane {

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  int Minimum() const { return FMinimum; }
  int Maximum() const { return FMaximum; }

  // Shows value, brought into the range.
  void SetValue(int value);
  // The field's number, brought into the range; the minimum when the text is no number.
  int Value() const;

  // The raw text, as typed.
  void SetText(const QString& text);
  QString Text() const;

  void stepBy(int steps) override;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  StepEnabled stepEnabled() const override;

 private:
  int Clamp(int value) const;

  int FMinimum = 0;
  int FMaximum = 99;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_SPIN_EDIT_H_
