// Every message box of the main window goes through MessageBoxes, so that tests can record the
// messages and answer the questions. The program uses QtMessageBoxes; tests install a fake.
#ifndef VELTRANE_APP_MESSAGE_BOXES_H_
#define VELTRANE_APP_MESSAGE_BOXES_H_

#include <QString>

class QWidget;

namespace veltrane {

class MessageBoxes {
 public:
  enum class Icon { kNone, kInformation, kWarning, kQuestion, kStop };
  enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
  enum class Answer { kOk, kCancel, kYes, kNo };

  virtual ~MessageBoxes() = default;

  // The application's error display: stop icon, OK, the caption made from the executable's
  // name, and message with the full-stop rule applied (see error_display.h).
  virtual void ShowError(const QString& message) = 0;
  // A question; the answer is one of the buttons given. Closing the box without a button counts
  // as Cancel (kOkCancel, kYesNoCancel) or No (kYesNo).
  // The default button (Enter) is OK for kOkCancel, No for kYesNo and Yes for kYesNoCancel (the
  // question whether to save: Enter keeps the work).
  // Every box of QtMessageBoxes shows the normal cursor, also in the middle of work that shows
  // the busy one (dialogs/busy_cursor.h).
  virtual Answer Question(const QString& caption, const QString& text, Icon icon,
                          Buttons buttons) = 0;
  // A message with an OK button only.
  virtual void Information(const QString& caption, const QString& text,
                           Icon icon = Icon::kNone) = 0;
};

// The real boxes, modal over parent (which may be null), or over the program's dialog that is
// the active window when the box opens. The program's own English messages (the library's, the
// file layer's) are shown in Chinese (dialogs/window_messages.h).
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent) : FParent(parent) {}

  void ShowError(const QString& message) override;
  Answer Question(const QString& caption, const QString& text, Icon icon,
                  Buttons buttons) override;
  void Information(const QString& caption, const QString& text, Icon icon) override;

 private:
  QWidget* Owner() const;

  QWidget* FParent = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_MESSAGE_BOXES_H_
