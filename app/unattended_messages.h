// The main window's message boxes, passed on to the real ones while a user may answer them and
// written to the error output while nobody will (the program is being ended from outside: a box
// waiting for a click there would hold the program forever).
#ifndef VELTRANE_APP_UNATTENDED_MESSAGES_H_
#define VELTRANE_APP_UNATTENDED_MESSAGES_H_

#include "app/message_boxes.h"

namespace veltrane {

class UnattendedMessages : public MessageBoxes {
 public:
  // attended: the boxes shown while attended; not owned; may be set later, and null until then
  // (messages are then written out as when unattended).
  explicit UnattendedMessages(MessageBoxes* attended = nullptr) : FAttended(attended) {}
  void SetAttended(MessageBoxes* attended) { FAttended = attended; }

  // While unattended, errors and messages go to the error output and a question is answered
  // with its first button (OK or Yes): the only question asked while the program is being
  // closed from outside is whether to end without the text that could not be stored.
  void SetUnattended(bool unattended) { FUnattended = unattended; }
  bool Unattended() const { return FUnattended; }
  // Errors shown and questions answered while unattended since the last ResetFailures.
  int Failures() const { return FFailures; }
  void ResetFailures() { FFailures = 0; }

  void ShowError(const QString& message) override;
  Answer Question(const QString& caption, const QString& text, Icon icon,
                  Buttons buttons) override;
  void Information(const QString& caption, const QString& text, Icon icon) override;

 private:
  bool Unanswered() const { return FUnattended || FAttended == nullptr; }

  MessageBoxes* FAttended = nullptr;
  bool FUnattended = false;
  int FFailures = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_UNATTENDED_MESSAGES_H_
