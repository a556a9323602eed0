// Reading a whole number the user typed into a number field.
#ifndef VELTRANE_DIALOGS_INTEGER_TEXT_H_
#define VELTRANE_DIALOGS_INTEGER_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// A decimal integer with an optional sign, spaces allowed around it, that fits a signed 32-bit
// value ("73", " -5 ", "+12"). Anything else (empty text, letters, "1-2", too many digits)
// gives no value.
std::optional<int> ParseInteger(std::string_view text);

// The error shown for a text ParseInteger refuses: "'abc' is not a valid integer value".
std::string InvalidIntegerMessage(std::string_view text);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_INTEGER_TEXT_H_
