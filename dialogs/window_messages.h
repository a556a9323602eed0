// The program's own messages in Chinese for the window. The library, the file layer and the help
// reader word their errors and warnings in English (the command-line tool prints them so); the
// window shows each of them in Chinese, with the file names, numbers and titles they carry.
#ifndef VELTRANE_DIALOGS_WINDOW_MESSAGES_H_
#define VELTRANE_DIALOGS_WINDOW_MESSAGES_H_

#include <QString>

namespace veltrane {

// message in Chinese: each line that is one of the program's English messages (a trailing full
// stop and a reason in brackets after it allowed) is replaced by its Chinese wording; any other
// line, Chinese already or a message of the platform this program does not know, stays as it is.
QString ChineseMessage(const QString& message);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_WINDOW_MESSAGES_H_
