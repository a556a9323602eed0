#include "text/encoding_detect.h"

#include <string>
#include <vector>

#include <QStringEncoder>

#include <gtest/gtest.h>

#include "text/big5.h"
#include "text/codepage.h"
#include "text/text_file.h"

namespace veltrane::text {
namespace {

using namespace std::string_literals;

std::string Gbk(const char* utf8) { return EncodeStored(QString::fromUtf8(utf8)); }

std::string Big5(const char* utf8) {
  QStringEncoder encoder("Big5", QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
  return bytes.toStdString();
}

std::string Utf16(const char* utf8, bool little_endian, bool bom) {
  std::string out = !bom ? "" : little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (QChar c : QString::fromUtf8(utf8)) {
    const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
    out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Every GB2312 character whose two GBK bytes also make one valid UTF-8 character.
std::string GbkThatIsValidUtf8() {
  std::string out;
  for (int lead = 0xC2; lead <= 0xDF; ++lead) {
    for (int trail = 0xA1; trail <= 0xBF; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      const QString c = DecodeStored(std::string_view(pair, 2));
      if (c.size() == 1 && !c[0].isSurrogate()) out.append(pair, 2);
    }
  }
  return out;
}

const char* const kLongChinese =
    "第一章 山下的小镇\n"
    "天还没有亮，镇上的人们就已经起来了。他们知道今天会有一场大雨，所以要在雨来之前把地里的事情"
    "做完。老张站在门口看了看天，说：“这雨怕是要下好几天。”他的儿子没有说话，只是把车上的东西"
    "一件一件地搬进屋里。\n";
const char* const kTraditional =
    "第一章 山下的小鎮\n"
    "天還沒有亮，鎮上的人們就已經起來了。他們知道今天會有一場大雨，所以要在雨來之前把地裡的事情"
    "做完。老張站在門口看了看天，說：「這雨怕是要下好幾天。」\n";

struct DetectCase {
  const char* name;
  std::string bytes;
  TextEncoding expected;
  std::string stored;  // the file's text in the stored form
};

std::vector<DetectCase> Cases() {
  const std::string both = GbkThatIsValidUtf8();
  return {
      {"short GBK that is valid UTF-8", Gbk("陆路 木目牛 平品"), TextEncoding::kGb18030,
       Gbk("陆路 木目牛 平品")},
      {"two GBK characters", Gbk("茅台"), TextEncoding::kGb18030, Gbk("茅台")},
      {"all GB2312 characters whose GBK bytes are UTF-8", both, TextEncoding::kGb18030, both},
      {"GBK text", Gbk(kLongChinese), TextEncoding::kGb18030, Gbk(kLongChinese)},
      {"UTF-8 Chinese", kLongChinese, TextEncoding::kUtf8, Gbk(kLongChinese)},
      {"UTF-8 Chinese, one line", "第一章 开始", TextEncoding::kUtf8, Gbk("第一章 开始")},
      {"UTF-8 French", "Le café où l'élève a lu « À la recherche » près de la forêt.",
       TextEncoding::kUtf8, Gbk("Le café où l'élève a lu « À la recherche » près de la forêt.")},
      {"UTF-8 Russian", "Привет, как дела? Москва — столица России, и я живу в ней.",
       TextEncoding::kUtf8, Gbk("Привет, как дела? Москва — столица России, и я живу в ней.")},
      {"UTF-8 German one word", "Grüße", TextEncoding::kUtf8, Gbk("Grüße")},
      {"GB18030 with four-byte characters", Gbk("蒙古文ᠮᠣᠩᠭᠣᠯ和表情😀，还有𠀀字。"),
       TextEncoding::kGb18030, Gbk("蒙古文ᠮᠣᠩᠭᠣᠯ和表情😀，还有𠀀字。")},
      {"UTF-16 LE with BOM", Utf16(kLongChinese, true, true), TextEncoding::kUtf16Le,
       Gbk(kLongChinese)},
      {"UTF-16 BE with BOM", Utf16(kLongChinese, false, true), TextEncoding::kUtf16Be,
       Gbk(kLongChinese)},
      {"UTF-16 LE without BOM", Utf16(kLongChinese, true, false), TextEncoding::kUtf16Le,
       Gbk(kLongChinese)},
      {"UTF-16 BE without BOM", Utf16(kLongChinese, false, false), TextEncoding::kUtf16Be,
       Gbk(kLongChinese)},
      {"UTF-16 LE without BOM, no ASCII", Utf16("天还没有亮镇上的人们就已经起来了", true, false),
       TextEncoding::kUtf16Le, Gbk("天还没有亮镇上的人们就已经起来了")},
      {"ASCII", "plain text\nline two", TextEncoding::kGb18030, "plain text\r\nline two"},
      {"empty", "", TextEncoding::kGb18030, ""},
      {"bytes valid in no encoding", "\x80" "abc\xFF\xFF\x80\xD6"s, TextEncoding::kGb18030,
       "\x80" "abc\xFF\xFF\x80\xD6"s},
  };
}

std::string Normalized(std::string stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) out += '\r';
    out += stored[i];
  }
  return out;
}

TEST(EncodingDetectTest, TableOfCasesIsDetectedAndStored) {
  for (const DetectCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingName(DetectEncoding(c.bytes).FEncoding), std::string(EncodingName(c.expected)));
    EXPECT_EQ(TextFileToStored(c.bytes), Normalized(c.stored));
  }
}

TEST(EncodingDetectTest, Big5IsToldFromGbk) {
  if (!Big5Available()) GTEST_SKIP() << "no Big5 converter";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Big5 traditional text", Big5(kTraditional)},
      {"Big5 one line", Big5("臺灣的朋友們說這是真的")},
      {"Big5 short", Big5("歡迎光臨")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(DetectEncoding(c.bytes).FEncoding, TextEncoding::kBig5);
    const std::string stored = TextFileToStored(c.bytes);
    EXPECT_EQ(StoredToEditor(stored), StoredToEditor(TextFileToStored(c.bytes, TextEncoding::kBig5)));
  }
  EXPECT_EQ(TextFileToStored(Big5(kTraditional)), Normalized(Gbk(kTraditional)));
}

TEST(EncodingDetectTest, DetectionLooksOnlyAtTheStartOfTheFile) {
  // GBK after a long ASCII start is still found; a fault far past the window does not change a
  // decision made on its start, and its bytes are kept.
  const std::string ascii(3 * kDetectWindow, 'a');
  EXPECT_EQ(DetectEncoding(ascii + Gbk("茅台")).FEncoding, TextEncoding::kGb18030);
  std::string utf8;
  while (utf8.size() < 2 * kDetectWindow) utf8 += kLongChinese;
  const std::string tail = "\xB0\xA1\xFF";
  EXPECT_EQ(DetectEncoding(utf8 + tail).FEncoding, TextEncoding::kUtf8);
  const std::string stored = TextFileToStored(utf8 + tail);
  EXPECT_EQ(stored.substr(stored.size() - tail.size()), tail);
}

TEST(EncodingDetectTest, ChosenEncodingOverridesDetection) {
  EXPECT_EQ(TextFileToStored(Gbk("茅台"), TextEncoding::kUtf8), Gbk("ę́"));
  EXPECT_EQ(TextFileToStored("\xE8\x8C\x85", TextEncoding::kGb18030), "\xE8\x8C\x85");
  EXPECT_EQ(ResolveEncoding(Utf16("ab", false, false), TextEncoding::kUtf16).FEncoding,
            TextEncoding::kUtf16Be);
  EXPECT_EQ(ResolveEncoding("\xFE\xFF\0a"s, TextEncoding::kUtf16).FBomLength, 2u);
  EXPECT_EQ(TextFileToStored("\xEF\xBB\xBF" "ab"s, TextEncoding::kGb18030),
            "\xEF\xBB\xBF" "ab"s);
}

TEST(EncodingDetectTest, FilesWithABomKeepBytesThatDoNotDecode) {
  // A GBK word after a UTF-8 BOM, a stray last byte and a lone surrogate in UTF-16.
  EXPECT_EQ(TextFileToStored("\xEF\xBB\xBF" "ab\xB0\xA1" "cd"s), "ab\xB0\xA1" "cd");
  EXPECT_EQ(TextFileToStored("\xFF\xFE" "a\0b\0\xC8"s), "ab\xC8");
  EXPECT_EQ(TextFileToStored("\xFE\xFF\0a\0b\x41"s), "abA");
  EXPECT_EQ(TextFileToStored("\xFF\xFE" "a\0\x01\xD8" "b\0"s), "a\x01\xD8" "b");
}

TEST(EncodingDetectTest, NamesAreParsedAsTheCommandLineWritesThem) {
  EXPECT_EQ(ParseEncodingName("gbk"), TextEncoding::kGb18030);
  EXPECT_EQ(ParseEncodingName("GB18030"), TextEncoding::kGb18030);
  EXPECT_EQ(ParseEncodingName("utf8"), TextEncoding::kUtf8);
  EXPECT_EQ(ParseEncodingName("UTF-16LE"), TextEncoding::kUtf16Le);
  EXPECT_EQ(ParseEncodingName("big5_hkscs"), TextEncoding::kBig5);
  EXPECT_EQ(ParseEncodingName("latin1"), std::nullopt);
  for (TextEncoding e : {TextEncoding::kDetect, TextEncoding::kGb18030, TextEncoding::kUtf8,
                         TextEncoding::kUtf16Le, TextEncoding::kUtf16Be, TextEncoding::kBig5,
                         TextEncoding::kUtf16}) {
    EXPECT_EQ(ParseEncodingName(EncodingName(e)), e);
  }
}

TEST(EncodingDetectTest, ExportWritesUtf8WithOrWithoutBomKeepingStrayBytes) {
  const std::string stored = Gbk("书名\r\n😀") + "\xFF";
  EXPECT_EQ(StoredToExport(stored, ExportEncoding::kGb18030), stored);
  EXPECT_EQ(StoredToExport(stored, ExportEncoding::kUtf8), "书名\r\n😀\xFF");
  EXPECT_EQ(StoredToExport(stored, ExportEncoding::kUtf8Bom), "\xEF\xBB\xBF书名\r\n😀\xFF");
  EXPECT_EQ(TextFileToStored(StoredToExport(stored, ExportEncoding::kUtf8Bom)), stored);
}

}  // namespace
}  // namespace veltrane::text
