/*
 * Passes each message to the attended boxes or, while nobody can answer, writes it to the error
 * output and returns without waiting, counting errors and questions as failures.
 */
#include "app/unattended_messages.h"

#include <cstdio>

#include "app/error_display.h"

namespace veltrane {

namespace {

void WriteOut(const QString& caption, const QString& text) {
  // The temporary byte arrays live until the whole call ends, so both pointers stay valid while it
  // prints.
  std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

void UnattendedMessages::ShowError(const QString& message) {
  if (!Unanswered()) return FAttended->ShowError(message);
  ++FFailures;
  WriteOut(ApplicationTitle(), ErrorDisplayText(message));
}

MessageBoxes::Answer UnattendedMessages::Question(const QString& caption, const QString& text,
                                                  Icon icon, Buttons buttons) {
  if (!Unanswered()) return FAttended->Question(caption, text, icon, buttons);
  ++FFailures;
  WriteOut(caption, text);
  return buttons == Buttons::kYesNo || buttons == Buttons::kYesNoCancel ? Answer::kYes : Answer::kOk;
}

void UnattendedMessages::Information(const QString& caption, const QString& text, Icon icon) {
  if (!Unanswered()) return FAttended->Information(caption, text, icon);
  // FFailures stays as it is: a notice, unlike an error or a question, does not count as a
  // failure.
  WriteOut(caption, text);
}

}  // namespace veltrane
