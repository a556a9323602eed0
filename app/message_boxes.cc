#include "app/message_boxes.h"

#include <QMessageBox>

#include "app/error_display.h"

namespace veltrane {

namespace {

QMessageBox::Icon ToQt(MessageBoxes::Icon icon) {
  switch (icon) {
    case MessageBoxes::Icon::kInformation: return QMessageBox::Information;
    case MessageBoxes::Icon::kWarning: return QMessageBox::Warning;
    case MessageBoxes::Icon::kQuestion: return QMessageBox::Question;
    case MessageBoxes::Icon::kStop: return QMessageBox::Critical;
    case MessageBoxes::Icon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBoxes::ShowError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorDisplayText(message),
                  QMessageBox::Ok, FParent);
  box.exec();
}

MessageBoxes::Answer QtMessageBoxes::Question(const QString& caption, const QString& text,
                                              Icon icon, Buttons buttons) {
  QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
  if (buttons == Buttons::kOkCancel) qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == Buttons::kYesNo) qtButtons = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(ToQt(icon), caption, text, qtButtons, FParent);
  if (buttons == Buttons::kOkCancel) box.setEscapeButton(QMessageBox::Cancel);
  if (buttons == Buttons::kYesNo) box.setEscapeButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: break;
  }
  return buttons == Buttons::kYesNo ? Answer::kNo : Answer::kCancel;
}

void QtMessageBoxes::Information(const QString& caption, const QString& text, Icon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, FParent);
  box.exec();
}

}  // namespace veltrane
