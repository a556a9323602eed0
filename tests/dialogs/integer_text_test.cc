#include "dialogs/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltrane {
namespace {

struct IntegerCase {
  std::string text;
  std::optional<int> value;
};

TEST(ParseIntegerTest, AcceptsSignedDecimalsThatFitAndNothingElse) {
  const IntegerCase cases[] = {
      {"73", 73},
      {"0", 0},
      {" 30 ", 30},
      {"+12", 12},
      {"-5", -5},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"1-2", std::nullopt},
      {"1 2", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
}

TEST(InvalidIntegerMessageTest, QuotesTheTextAsTyped) {
  EXPECT_EQ(InvalidIntegerMessage("abc"), "'abc' is not a valid integer value");
  EXPECT_EQ(InvalidIntegerMessage(""), "'' is not a valid integer value");
  EXPECT_EQ(InvalidIntegerMessage(" 1-2"), "' 1-2' is not a valid integer value");
}

}  // namespace
}  // namespace veltrane
