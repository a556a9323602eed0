/*
 * Turns typed text into an int by trimming it, settling the plus sign and leaving digits and range
 * to from_chars.
 */
#include "dialogs/integer_text.h"

#include <charconv>

namespace veltrane {

std::optional<int> ParseInteger(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // from_chars takes a minus sign but not a plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Otherwise "+-5" would lose its plus and be read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // "1-2" is read as 1 with "-2" left over, and so refused; a number too large for int sets ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string InvalidIntegerMessage(std::string_view text) {
  std::string message = "'";
  message.append(text);
  message.append("' is not a valid integer value");
  return message;
}

}  // namespace veltrane
