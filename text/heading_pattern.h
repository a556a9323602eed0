// The user's own pattern for chapter headings (text/chapter_headings.h): a regular expression in
// the syntax of QRegularExpression, searched in each line's characters (without indentation and
// trailing spaces); write ^ and $ to match the whole line.
#ifndef VELTRANE_TEXT_HEADING_PATTERN_H_
#define VELTRANE_TEXT_HEADING_PATTERN_H_

#include <QString>

#include "text/chapter_headings.h"

namespace veltrane::text {

// The rule for pattern; an empty rule for an empty pattern. An invalid pattern gives an empty
// rule and *error (the expression's own message and where it stopped).
HeadingRule PatternHeadingRule(const QString& pattern, QString* error);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_HEADING_PATTERN_H_
