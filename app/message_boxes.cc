#include "app/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "app/error_display.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/window_messages.h"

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

// Qt sizes a box to leave room beside its caption for one close button. Window managers that put
// more buttons in a dialog's title bar cut a short box's caption ("查找失败" over "找不到" and a
// short text) down to nothing, so the box is made wide enough for those buttons too.
constexpr int kTitleBarButtonsRoom = 120;

void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) +
                    kTitleBarButtonsRoom;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QWidget* QtMessageBoxes::Owner() const {
  // A message about the work of an open dialog (the find dialog's "找不到") belongs to that
  // dialog: it stands over it, and the dialog has the focus again once the box is closed.
  if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow())) return dialog;
  return FParent;
}

void QtMessageBoxes::ShowError(const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorDisplayText(ChineseMessage(message)),
                  QMessageBox::Ok, Owner());
  FitCaption(box);
  const NormalCursorWhileAsking asking;
  box.exec();
}

MessageBoxes::Answer QtMessageBoxes::Question(const QString& caption, const QString& text,
                                              Icon icon, Buttons buttons) {
  QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
  if (buttons == Buttons::kOkCancel) qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == Buttons::kYesNo) qtButtons = QMessageBox::Yes | QMessageBox::No;
  if (buttons == Buttons::kYesNoCancel) {
    qtButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  QMessageBox box(ToQt(icon), caption, ChineseMessage(text), qtButtons, Owner());
  if (buttons == Buttons::kYesNoCancel) {
    // Named here: the words of a save question must be these whatever Qt's texts are.
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("是(&Y)"));
    box.button(QMessageBox::No)->setText(QString::fromUtf8("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QString::fromUtf8("取消"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  if (buttons == Buttons::kOkCancel) box.setEscapeButton(QMessageBox::Cancel);
  if (buttons == Buttons::kYesNo) {
    box.setEscapeButton(QMessageBox::No);
    // Yes is the answer that gives something up ("quit without saving"): Enter must not.
    box.setDefaultButton(QMessageBox::No);
  }
  FitCaption(box);
  const NormalCursorWhileAsking asking;
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: break;
  }
  return buttons == Buttons::kYesNo ? Answer::kNo : Answer::kCancel;
}

void QtMessageBoxes::Information(const QString& caption, const QString& text, Icon icon) {
  QMessageBox box(ToQt(icon), caption, ChineseMessage(text), QMessageBox::Ok, Owner());
  FitCaption(box);
  const NormalCursorWhileAsking asking;
  box.exec();
}

}  // namespace veltrane
