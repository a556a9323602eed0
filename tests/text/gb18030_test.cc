// The Qt-free conversion on its own: what the command-line tool and the Windows build rely on.
#include "text/gb18030.h"
#include "text/gb18030_layout.h"

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace veltrane::text::gb18030 {
namespace {

using namespace std::string_literals;

// The bytes must come back exactly from text, while utf8 may lose something: an escaped byte
// appears there as '?'.
struct Case {
  const char* name;
  std::string bytes;
  std::u16string text;
  std::string utf8;
};

// In the cut-off row, D6 D0 is 中 and the last D6 has no trail, so it becomes U+DCD6. Encode turns
// that into D6 again, while the UTF-8 form shows '?'.
TEST(Gb18030Test, DecodesKnownCodesAndEscapesTheRest_AndEncodesBack) {
  const Case cases[] = {
      {"ascii and nul", "a\0b\r\n"s, u"a\0b\r\n"s, "a\0b\r\n"s},
      {"gbk", "\xD6\xD0\xCE\xC4"s, u"中文", "中文"},
      {"trail below 0x80", "\x81\x40"s, u"丂", "丂"},
      {"private use two-byte", "\xAA\xA1"s, u"\uE000", "\uE000"},
      {"four-byte BMP first", "\x81\x30\x81\x30"s, u"\u0080", "\u0080"},
      {"four-byte replacement character", "\x84\x31\xA4\x37"s, u"\uFFFD", "\uFFFD"},
      {"supplementary", "\x94\x39\xFC\x36"s, u"😀", "😀"},
      {"last supplementary", "\xE3\x32\x9A\x35"s, u"\U0010FFFF", "\U0010FFFF"},
      {"0x80 and 0xFF", "\x80z\xFF"s, u"\xDC80z\xDCFF", "?z?"},
      {"cut-off lead", "\xD6\xD0\xD6"s, u"中\xDCD6", "中?"},
      {"unassigned four-byte", "\x84\x31\xA5\x30"s, u"\xDC84" u"1\xDCA5" u"0", "?1?0"},
      {"past the last supplementary", "\xE3\x32\x9A\x36"s, u"\xDCE3" u"2\xDC9A" u"6", "?2?6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = Decode(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Encode(text), c.bytes);
    EXPECT_EQ(EncodedLength(text), int64_t(c.bytes.size()));
    EXPECT_EQ(StoredToUtf8(c.bytes), c.utf8);
  }
}

TEST(Gb18030Test, EveryTwoByteCodeAndEveryCharacterRoundTrips) {
  for (uint32_t i = 0; i < kTwoByteCount; ++i) {
    const uint16_t code = TwoByteCodeOf(i);
    const std::string bytes{char(code >> 8), char(code & 0xFF)};
    const std::u16string text = Decode(bytes);
    // One unit means the code was mapped; an unmapped pair would come out as two, the lead's
    // escape and then the trail.
    ASSERT_EQ(text.size(), 1u) << std::hex << code;
    ASSERT_EQ(Encode(text), bytes) << std::hex << code;
  }
  // All characters go into one string, so the decoder must also find where each code ends with no
  // gap between neighbours. One wrong length would shift what follows.
  std::u16string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all += char16_t(c);
    } else {
      all += char16_t(0xD7C0 + (c >> 10));
      all += char16_t(0xDC00 | (c & 0x3FF));
    }
  }
  const std::string stored = Encode(all);
  // Every character has a code: the only '?' is U+003F itself (no trail byte is 0x3F).
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '?'), 1);
  EXPECT_EQ(Decode(stored), all);
  EXPECT_EQ(EncodedLength(all), int64_t(stored.size()));
}

TEST(Gb18030Test, RandomBytesRoundTripInBothForms) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(1 + rng() % 300, '\0');
    for (char& b : bytes) {
      // Leads (0x81 to 0xFE), digits and line breaks are drawn more often than chance would give.
      // That makes four-byte codes, broken ones and codes cut by a break common, which evenly
      // spread bytes would rarely form.
      switch (rng() % 5) {
        case 0: b = char(0x81 + rng() % 0x7E); break;
        case 1: b = char(0x30 + rng() % 10); break;
        case 2: b = "\r\n"[rng() % 2]; break;
        default: b = char(rng() % 256); break;
      }
    }
    ASSERT_EQ(Encode(Decode(bytes)), bytes) << "round " << round;
    // The editor's form keeps everything but the kind of line break.
    const std::u16string editor = Decode(bytes, true);
    ASSERT_EQ(editor.find(u'\r'), std::u16string::npos);
    // The comparison is between editor texts, not bytes: a lone CR in the input is LF in the
    // editor and CR LF once encoded, so the original bytes need not return.
    ASSERT_EQ(Decode(Encode(editor, true), true), editor) << "round " << round;
    ASSERT_EQ(EncodedLength(editor, true), int64_t(Encode(editor, true).size()));
  }
}

TEST(Gb18030Test, EditorFormTurnsEveryBreakIntoCrLf_AndHalvesOfCharactersIntoReplacements) {
  EXPECT_EQ(Decode("a\r\nb\rc\nd"s, true), u"a\nb\nc\nd");
  EXPECT_EQ(Encode(u"x\r\ny\rz\u2028w\u2029v\n", true), "x\r\ny\r\nz\r\nw\r\nv\r\n");
  EXPECT_EQ(Encode(u"\u2028"), "\x81\x36\xA6\x35"s);  // a character outside the editor's form
  // U+D800, U+DC41 and U+DBFF are lone halves. U+DC41 lies below U+DC80, where the byte escapes
  // begin, so it is written as U+FFFD (84 31 A4 37) like the other two.
  EXPECT_EQ(Encode(u"\xD800" u"a\xDC41\xDBFF"),
            "\x84\x31\xA4\x37" "a\x84\x31\xA4\x37\x84\x31\xA4\x37"s);
}

}  // namespace
}  // namespace veltrane::text::gb18030
