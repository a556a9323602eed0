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
  // Codes Big5 does not map are kept as bytes.
  EXPECT_EQ(TextFileToStored("\xA4\xA4\xFF\x80", TextEncoding::kBig5), Gbk("中") + "\xFF\x80");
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
