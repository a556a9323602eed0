// The search of the Find and Find next commands, over the editor's text.
//
// Searching runs forward only. Without match case, characters are compared by their simple case
// folding (as Qt::CaseInsensitive does: "a" finds "A", and Greek and Cyrillic letters fold too);
// Chinese characters have no case. A whole-word match must begin and end on a word boundary as
// Unicode text segmentation finds them: between two Chinese characters there always is one, so
// "中国" is found in "我爱中国人" as a whole word, while "hello" is not found in "hello_world".
#ifndef VELTRANE_APP_EDITOR_COMMANDS_EDITOR_SEARCH_H_
#define VELTRANE_APP_EDITOR_COMMANDS_EDITOR_SEARCH_H_

#include <QStringView>

namespace veltrane {

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;
};

// Position of the first match of what in text that starts at from or later, or -1. An empty
// what, or a from outside [0, text.size()], finds nothing. Whole-word boundaries are judged on
// the whole text, also before from.
qsizetype FindForward(QStringView text, QStringView what, qsizetype from, SearchOptions options);

}  // namespace veltrane

#endif  // VELTRANE_APP_EDITOR_COMMANDS_EDITOR_SEARCH_H_
