/*
 * Turns a regular expression into a callable that decodes a stored line and searches it, or into
 * an empty rule.
 */
#include "text/heading_pattern.h"

#include <QRegularExpression>

#include "text/codepage.h"

namespace veltrane::text {

HeadingRule PatternHeadingRule(const QString& pattern, QString* error) {
  error->clear();
  if (pattern.isEmpty()) return {};
  QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
  if (!expression.isValid()) {
    *error = expression.errorString() + QStringLiteral(" (") +
             QString::number(expression.patternErrorOffset()) + QStringLiteral(")");
    return {};
  }
  // Captures by value, since the rule is called after the local expression is gone.
  return [expression](std::string_view line) {
    return expression.match(DecodeStored(line)).hasMatch();
  };
}

}  // namespace veltrane::text
