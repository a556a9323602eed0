/*
 * Checks ConvertChinese on text in the stored byte form, which Stored produces from UTF-8
 * literals. Each test first asserts HaveOpenCc, which points the converter at the dictionary
 * folder and tries one conversion, so a setup problem shows up there with its error text. One test
 * compares short inputs with exact bytes, the other feeds a long text and watches the progress
 * callback, once to the end and once stopped.
 */
#include "text/chinese_convert.h"

#include <string>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace veltrane::text {
namespace {

std::string Stored(const char* utf8) { return EncodeStored(QString::fromUtf8(utf8)); }

// Every build converts: with the OpenCC library, or (Windows) from its dictionaries in text
// form, here the ones the build wrote.
bool HaveOpenCc() {
  // Set before the first conversion, because a build without the library reads its dictionaries
  // from this folder.
  SetChineseTablesFolder(VELTRANE_TEST_CHINESE_TABLES);
  std::string out, error;
  const bool converted = ConvertChinese(ChineseConversion::kSimplifiedToTraditional, "a", out, &error);
  EXPECT_TRUE(converted) << error;
  return converted;
}

TEST(ChineseConvertTest, ConversionsKeepWhatTheyCannotMap) {
  ASSERT_TRUE(HaveOpenCc());
  const struct {
    const char* name;
    ChineseConversion conversion;
    std::string input;
    std::string expected;
  } cases[] = {
      {"phrases decide the form", ChineseConversion::kSimplifiedToTraditional,
       Stored("头发和发展, ASCII 123\r\n"), Stored("頭髮和發展, ASCII 123\r\n")},
      {"back to simplified", ChineseConversion::kTraditionalToSimplified, Stored("頭髮和發展"),
       Stored("头发和发展")},
      {"Taiwan forms", ChineseConversion::kSimplifiedToTaiwan, Stored("里为"), Stored("裡為")},
      {"standard forms differ", ChineseConversion::kSimplifiedToTraditional, Stored("里为"),
       Stored("裏爲")},
      {"from Taiwan forms", ChineseConversion::kTaiwanToSimplified, Stored("裡為著"),
       Stored("里为着")},
      // 刾 becomes 㓨, which only the four-byte form can store.
      {"result outside GBK stored in four bytes", ChineseConversion::kSimplifiedToTraditional,
       "\x84\x70", "\x82\x30\x87\x39"},
      {"four-byte input", ChineseConversion::kSimplifiedToTraditional, Stored("𠀀发"),
       Stored("𠀀發")},
      {"invalid bytes kept in place", ChineseConversion::kSimplifiedToTraditional,
       "\xFF" + Stored("头发") + "\x80", "\xFF" + Stored("頭髮") + "\x80"},
      {"empty", ChineseConversion::kTraditionalToSimplified, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content must be replaced, not appended to; the empty case would otherwise still hold
    // "stale".
    std::string out = "stale", error;
    ASSERT_TRUE(ConvertChinese(c.conversion, c.input, out, &error)) << error;
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ChineseConvertTest, LongTextGoesInPiecesWithProgressAndCanBeStopped) {
  ASSERT_TRUE(HaveOpenCc());
  std::string text, expected;
  for (int i = 0; i < 40000; ++i) {
    text += Stored("头发\r\n");
    expected += Stored("頭髮\r\n");
  }
  std::string out, error;
  int calls = 0;
  int64_t last = 0;
  ASSERT_TRUE(ConvertChinese(ChineseConversion::kSimplifiedToTraditional, text, out, &error,
                             [&](int64_t done, int64_t total) {
                               ++calls;
                               EXPECT_GT(done, last);
                               // Progress counts characters, not stored bytes: each round adds two
                               // ideographs, CR and LF, so 4 units but 6 bytes, and the total is
                               // 160000 instead of 240000.
                               EXPECT_EQ(total, 40000 * 4);
                               last = done;
                               return true;
                             }));
  EXPECT_EQ(out, expected);
  // Two calls at least prove that the text went through in more than one piece.
  EXPECT_GE(calls, 2);
  // A callback returning false ends the conversion as a failure without an error message, and out,
  // which still held the full result of the run above, comes back empty.
  EXPECT_FALSE(ConvertChinese(ChineseConversion::kSimplifiedToTraditional, text, out, &error,
                              [](int64_t, int64_t) { return false; }));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace veltrane::text
