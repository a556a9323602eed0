#include "dialogs/spin_edit.h"

#include <algorithm>

#include <QLineEdit>

#include "dialogs/integer_text.h"

namespace veltrane {

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  // validate() never reports an unfinished text, so leaving the field corrects nothing: the
  // typed text is what OK reads.
  SetValue(0);
}

void SpinEdit::SetRange(int minimum, int maximum) {
  FMinimum = minimum;
  FMaximum = std::max(minimum, maximum);
}

int SpinEdit::Clamp(int value) const { return std::clamp(value, FMinimum, FMaximum); }

void SpinEdit::SetValue(int value) { SetText(QString::number(Clamp(value))); }

int SpinEdit::Value() const {
  const auto value = ParseInteger(Text().toStdString());
  return value ? Clamp(*value) : FMinimum;
}

void SpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::stepBy(int steps) {
  // Wide arithmetic: a step from the largest int must not wrap around.
  const long long next = static_cast<long long>(Value()) + steps;
  SetText(QString::number(std::clamp<long long>(next, FMinimum, FMaximum)));
  lineEdit()->selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
  for (QChar c : input) {
    const bool digit = c >= u'0' && c <= u'9';
    if (!digit && c != u'-' && c != u'+' && c != u' ') return QValidator::Invalid;
  }
  // Every other text is left as it stands; the dialog judges it on OK.
  return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  const int value = Value();
  StepEnabled enabled = StepNone;
  if (value < FMaximum) enabled |= StepUpEnabled;
  if (value > FMinimum) enabled |= StepDownEnabled;
  return enabled;
}

}  // namespace veltrane
