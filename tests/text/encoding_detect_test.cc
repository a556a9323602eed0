#include "text/encoding_detect.h"

#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/text_file.h"
#include "tests/text/encoding_cases.h"

namespace veltrane::text {
namespace {

using namespace std::string_literals;

std::string Replacement() { return "\x84\x31\xA4\x37"; }  // U+FFFD

TEST(EncodingDetectTest, TableOfCasesIsDetectedAndStored) {
  QTemporaryDir dir;
  for (const DetectCase& c : DetectCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingName(DetectEncoding(c.bytes).FEncoding), std::string(EncodingName(c.expected)));
    // Each case as a file, loaded as Append loads it.
    const QString path = dir.filePath(QStringLiteral("case.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes.data(), qint64(c.bytes.size()));
    file.close();
    std::string stored;
    ASSERT_TRUE(LoadTextFile(path, &stored).IsOk());
    EXPECT_EQ(stored, Normalized(c.stored));
  }
}

TEST(EncodingDetectTest, Big5StoresTheSameTextAsGbk) {
  EXPECT_EQ(TextFileToStored(Big5(kTraditional)), Normalized(Gbk(kTraditional)));
  // Codes Big5 does not map are U+FFFD, counted.
  size_t unreadable = 0;
  EXPECT_EQ(TextFileToStored("\xA4\xA4\xFF\x80", TextEncoding::kBig5, &unreadable),
            Gbk("中") + Replacement() + Replacement());
  EXPECT_EQ(unreadable, 2u);
}

TEST(EncodingDetectTest, DetectionLooksOnlyAtTheStartOfTheFile) {
  // GBK after a long ASCII start is still found; a fault far past the window does not change a
  // decision made on its start, and reads as U+FFFD.
  const std::string ascii(3 * kDetectWindow, 'a');
  EXPECT_EQ(DetectEncoding(ascii + Gbk("茅台")).FEncoding, TextEncoding::kGb18030);
  std::string utf8;
  while (utf8.size() < 2 * kDetectWindow) utf8 += kLongChinese;
  const std::string tail = "\xB0\xA1\xFF";
  EXPECT_EQ(DetectEncoding(utf8 + tail).FEncoding, TextEncoding::kUtf8);
  size_t unreadable = 0;
  const std::string stored = TextFileToStored(utf8 + tail, TextEncoding::kDetect, &unreadable);
  EXPECT_EQ(stored.substr(stored.size() - 12), Replacement() + Replacement() + Replacement());
  EXPECT_EQ(unreadable, 3u);
}

// A character cut by the window's end or by the file's ends is no proof against UTF-8, nor are a
// few damaged sequences; the stored text then agrees with the name detection gives.
TEST(EncodingDetectTest, Utf8CutAtEitherEndOrSlightlyDamagedIsStillUtf8) {
  std::string utf8;
  while (utf8.size() < kDetectWindow + 100) utf8 += kLongChinese;
  // Byte 65,536 of the file inside a character: the window's end cuts it.
  size_t start = 0;
  while ((uint8_t(utf8[start + kDetectWindow]) & 0xC0) != 0x80) ++start;
  const std::string big = std::string(start, 'a') + utf8;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"window ends inside a character", big},
      {"only the start of that file (as the encoding step reads it)", big.substr(0, kDetectWindow)},
      {"a piece cut at both ends", utf8.substr(1, 3000)},
      {"a piece cut at its start only", utf8.substr(2, 3000) + "\r\n"},
      {"two damaged sequences", utf8.substr(0, 3000) + "\xE9s" + utf8.substr(0, 3000) + "\xB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingName(DetectEncoding(c.bytes).FEncoding), std::string("UTF-8"));
  }
  size_t unreadable = 0;
  const std::string damaged = kLongChinese + "\xE9s"s;
  ASSERT_EQ(DetectEncoding(damaged).FEncoding, TextEncoding::kUtf8);
  EXPECT_EQ(TextFileToStored(damaged, TextEncoding::kDetect, &unreadable),
            TextFileToStored(kLongChinese, TextEncoding::kUtf8) + Replacement() + "s");
  EXPECT_EQ(unreadable, 1u);
  // GBK is still GBK, also cut at both ends.
  const std::string gbk = Gbk(kLongChinese);
  EXPECT_EQ(DetectEncoding(gbk).FEncoding, TextEncoding::kGb18030);
  EXPECT_EQ(DetectEncoding(gbk.substr(1, gbk.size() - 2)).FEncoding, TextEncoding::kGb18030);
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

// Bytes that are no character of a file's encoding cannot be stored as bytes (B0 A1 would be
// 啊, and "caf\xE9s" would lose its 's' to 閟): they are U+FFFD, and counted. A GB18030 file
// keeps them as they stand, where they stay alone.
TEST(EncodingDetectTest, BytesThatAreNoCharacterOfTheFilesEncodingAreReplacementCharacters) {
  const std::string r = Replacement();
  const struct {
    const char* name;
    std::string file;
    TextEncoding encoding;
    std::string stored;
    size_t unreadable;
  } cases[] = {
      {"GBK word after a UTF-8 BOM", "\xEF\xBB\xBF" "ab\xB0\xA1" "cd"s, TextEncoding::kDetect,
       "ab" + r + r + "cd", 2},
      {"Latin-1 letter in UTF-8", "caf\xE9s ok"s, TextEncoding::kUtf8, "caf" + r + "s ok", 1},
      {"stray last byte in UTF-16 LE", "\xFF\xFE" "a\0b\0\xC8"s, TextEncoding::kDetect, "ab" + r, 1},
      {"stray last byte in UTF-16 BE", "\xFE\xFF\0a\0b\x41"s, TextEncoding::kDetect, "ab" + r, 1},
      {"lone surrogate in UTF-16", "\xFF\xFE" "a\0\x01\xD8" "b\0"s, TextEncoding::kDetect,
       "a" + r + "b", 2},
      {"stray byte in GB18030", "\xD6\xD0\x80s"s, TextEncoding::kGb18030, "\xD6\xD0\x80s"s, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t unreadable = 99;
    EXPECT_EQ(TextFileToStored(c.file, c.encoding, &unreadable), c.stored);
    EXPECT_EQ(unreadable, c.unreadable);
  }
}

// Every character of a file is kept as it is, the line and paragraph separators too: only CR,
// LF and CR LF are line breaks.
TEST(EncodingDetectTest, LineAndParagraphSeparatorsAreKeptInEveryEncoding) {
  const QString text = QString::fromUtf8("甲\u2028乙\u2029丙\r\n丁");
  const std::string stored = EncodeStored(text);
  const QByteArray utf8 = text.toUtf8();
  std::string le, be;
  for (QChar c : text) {
    le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
    be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
  }
  EXPECT_EQ(TextFileToStored(std::string(utf8.constData(), size_t(utf8.size())), TextEncoding::kUtf8), stored);
  EXPECT_EQ(TextFileToStored(le, TextEncoding::kUtf16Le), stored);
  EXPECT_EQ(TextFileToStored(be, TextEncoding::kUtf16Be), stored);
  EXPECT_EQ(TextFileToStored(stored, TextEncoding::kGb18030), stored);
  EXPECT_EQ(StoredToEditor(TextFileToStored(std::string(utf8.constData(), size_t(utf8.size())))).count(u'\n'), 1);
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
  // Read back as UTF-8, the stray byte is no character: U+FFFD.
  EXPECT_EQ(TextFileToStored(StoredToExport(stored, ExportEncoding::kUtf8Bom)),
            Gbk("书名\r\n😀") + Replacement());
}

}  // namespace
}  // namespace veltrane::text
