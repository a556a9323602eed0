// The application's error display: a stop icon, an OK button, the error's message with a full
// stop appended when its last character sorts after '.', and the application's title as caption.
#ifndef VELTRANE_APP_ERROR_DISPLAY_H_
#define VELTRANE_APP_ERROR_DISPLAY_H_

#include <string>

#include <QString>

namespace veltrane {

class Status;

class MessageBoxes;

// The executable's file name up to its first dot, first character upper case and every later
// one lower case ("veltrane" -> "Veltrane"). Falls back to "Veltrane" before QCoreApplication
// exists.
QString ApplicationTitle();

// message with a full stop appended when its last character sorts after '.'; a message in
// Chinese (its first character is Chinese) gets the Chinese full stop "。" instead, unless it
// ends in a Chinese end mark or closing bracket (。！？…）」』”).
QString ErrorDisplayText(const QString& message);

// A message of the store (a status text or a warning): UTF-8 (file names); a message that is
// not valid UTF-8 carries stored bytes (a title quoted in an outline error) and is decoded from
// the stored code page instead.
QString MessageText(const std::string& bytes);

// The text of a failed status as the user sees it: its message and the system's reason, each
// decoded by MessageText.
QString StatusText(const Status& status);

// Shows a failed status through boxes' error display; does nothing for an ok status.
// Returns status.IsOk() so callers can write `if (!ShowIfFailed(...)) return;`.
bool ShowIfFailed(MessageBoxes& boxes, const Status& status);

}  // namespace veltrane

#endif  // VELTRANE_APP_ERROR_DISPLAY_H_
