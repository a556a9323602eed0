// The forward search of Find and Find next, on texts as the editor holds them.
#include "app/editor_commands/editor_search.h"

#include <gtest/gtest.h>

#include <QString>

namespace veltrane {
namespace {

TEST(EditorSearchTest, FindsTheFirstMatchAtOrAfterTheStart) {
  const struct {
    const char* text;
    const char* what;
    qsizetype from;
    bool matchCase, wholeWord;
    qsizetype expected;
  } cases[] = {
      {"abc ABC abc", "ABC", 0, true, false, 4},
      {"abc ABC abc", "ABC", 5, true, false, -1},
      {"abc ABC abc", "ABC", 1, false, false, 4},
      {"xxab", "ab", 2, true, false, 2},  // a match that ends the text
      {"xxab", "ab", 3, true, false, -1},
      {"aaab", "aab", 0, false, false, 1},  // a partial match just before the real one
      {"\xE2\x84\xAA" "elvin", "kelvin", 0, false, false, 0},  // the Kelvin sign folds to k
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86", 0, false, false, 0},
      {"a\xF0\xA0\x80\x80" "b", "\xF0\xA0\x80\x80", 0, false, false, 1},  // beyond the BMP
      {"hello_world hello", "hello", 0, false, true, 12},
      {"hello_world hello", "hello", 0, false, false, 0},
      {"xa.a.", "a.", 0, true, true, 3},  // the rejected match overlaps the next one
      {"我爱中国人", "中国", 0, true, true, 2},  // every Chinese character stands alone
      {"苹果apple", "apple", 0, true, true, 2},
      {"abc", "", 0, true, false, -1},
      {"abc", "c", 4, true, false, -1},
      {"abc", "c", -1, true, false, -1},
      {"ab", "abc", 0, false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.what);
    EXPECT_EQ(FindForward(QString::fromUtf8(c.text), QString::fromUtf8(c.what), c.from,
                          {c.matchCase, c.wholeWord}),
              c.expected);
  }
}

}  // namespace
}  // namespace veltrane
