// The committed tables against ICU's own GB18030 converter, over every two-byte and four-byte
// sequence and every character. Built where ICU is (Linux); a difference means the tables are
// stale or the generator is wrong (see text/tools/make_gb18030_tables.cc).
#include <unicode/ucnv.h>

#include <string>

#include <gtest/gtest.h>

#include "text/gb18030.h"
#include "text/gb18030_layout.h"

namespace veltrane::text::gb18030 {
namespace {

// Holds one ICU converter for the length of a test. IcuDecode and IcuEncode share it and each
// resets its own direction first, so every sequence starts from the initial state. Expected builds
// on both to decide whether a code stands for a character.
class Gb18030IcuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode error = U_ZERO_ERROR;
    FConverter = ucnv_open("gb18030", &error);
    ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    // With the STOP callbacks ICU reports an error at input it cannot map. Its default is to put
    // in a substitute character, which the tests could not tell from a real mapping.
    ucnv_setToUCallBack(FConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(FConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  }
  void TearDown() override { ucnv_close(FConverter); }

  // Returns the empty string when ICU refuses the bytes. Eight units are ample, since the tests
  // pass at most four bytes.
  std::u16string IcuDecode(const std::string& bytes) {
    UChar units[8];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_resetToUnicode(FConverter);
    const int32_t n =
        ucnv_toUChars(FConverter, units, 8, bytes.data(), int32_t(bytes.size()), &error);
    if (U_FAILURE(error)) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(units), size_t(n));
  }

  std::string IcuEncode(const std::u16string& text) {
    char out[16];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_resetFromUnicode(FConverter);
    const int32_t n = ucnv_fromUChars(FConverter, out, sizeof out,
                                      reinterpret_cast<const UChar*>(text.data()),
                                      int32_t(text.size()), &error);
    return U_FAILURE(error) ? std::string() : std::string(out, size_t(n));
  }

  // What a code decodes to by the rule: ICU's one character when that encodes back to the same
  // bytes, else `fallback` (the byte-by-byte escapes).
  std::u16string Expected(const std::string& code, const std::u16string& fallback) {
    // A single character is one unit that is neither ASCII nor a surrogate, or two units that
    // begin with a high surrogate. An empty result fails both tests and so leads to the fallback.
    const std::u16string icu = IcuDecode(code);
    const bool one_character =
        icu.size() == 1 ? icu[0] >= 0x80 && (icu[0] < 0xD800 || icu[0] > 0xDFFF)
                        : icu.size() == 2 && (icu[0] & 0xFC00) == 0xD800;
    // Encoding back drops codes that ICU reads but does not write: where two codes decode to the
    // same character, just the one ICU encodes to counts.
    return one_character && IcuEncode(icu) == code ? icu : fallback;
  }

  UConverter* FConverter = nullptr;
};

// Maps a byte to a lone low surrogate, 0xFF to U+DCFF for example. Well-formed text holds no such
// unit, so an escape cannot be mistaken for a character.
std::u16string Escape(uint8_t b) { return std::u16string(1, char16_t(0xDC00 + b)); }

TEST_F(Gb18030IcuTest, EveryTwoByteSequenceDecodesAsIcuSays) {
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      const std::string code{char(lead), char(trail)};
      // Whatever is not a two-byte code is the lead's escape, then the trail on its own.
      const std::u16string fallback =
          Escape(uint8_t(lead)) + (trail < 0x80 ? std::u16string(1, char16_t(trail))
                                                : Escape(uint8_t(trail)));
      const std::u16string expected =
          IsTwoByteTrail(uint8_t(trail)) ? Expected(code, fallback) : fallback;
      ASSERT_EQ(Decode(code), expected) << std::hex << lead << ' ' << trail;
      // Holds for escapes as well as characters: whatever the two bytes decoded to must give the
      // same two bytes again.
      ASSERT_EQ(Encode(expected), code) << std::hex << lead << ' ' << trail;
    }
  }
}

TEST_F(Gb18030IcuTest, EveryFourByteSequenceDecodesAsIcuSays) {
  for (int b1 = 0x81; b1 <= 0xFE; ++b1) {
    for (int b2 = 0x30; b2 <= 0x39; ++b2) {
      for (int b3 = 0x81; b3 <= 0xFE; ++b3) {
        for (int b4 = 0x30; b4 <= 0x39; ++b4) {
          const std::string code{char(b1), char(b2), char(b3), char(b4)};
          const std::u16string fallback = Escape(uint8_t(b1)) + char16_t(b2) +
                                          Escape(uint8_t(b3)) + char16_t(b4);
          const std::u16string decoded = Decode(code);
          ASSERT_EQ(decoded, Expected(code, fallback))
              << std::hex << b1 << ' ' << b2 << ' ' << b3 << ' ' << b4;
          ASSERT_EQ(Encode(decoded), code);
        }
      }
    }
  }
}

TEST_F(Gb18030IcuTest, EveryCharacterEncodesAsIcuSays) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::u16string text;
    if (c < 0x10000) {
      text = std::u16string(1, char16_t(c));
    } else {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 in the same step. U+1F600 gives
      // 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
      text = {char16_t(0xD7C0 + (c >> 10)), char16_t(0xDC00 | (c & 0x3FF))};
    }
    std::string expected = IcuEncode(text);
    // A lone byte for a character beyond ASCII is neither a two-byte nor a four-byte code, so it
    // counts as having no code and '?' is expected.
    if (expected.size() == 1 && c >= 0x80) expected = "?";
    if (expected.empty()) expected = "?";
    ASSERT_EQ(Encode(text), expected) << std::hex << uint32_t(c);
  }
}

}  // namespace
}  // namespace veltrane::text::gb18030
