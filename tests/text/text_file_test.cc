/*
 * Checks the way from a text file to the stored form, GB18030 with CR LF, and to the editor's text
 * with plain LF, and the way back on export. Most tests write raw bytes into a temporary folder,
 * load them through the functions under test and compare the exact result. The line break cases
 * call TextFileToStored directly and need no file. Failure cases check the message and that the
 * caller's output stays as it was.
 */
#include "text/text_file.h"

#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/encoding_detect.h"

namespace veltrane::text {
namespace {

using namespace std::string_literals;

// "第一章 开始", a line break, "二" in GBK, with CR LF: the stored form of the sample text.
const std::string kStoredSample = "\xB5\xDA\xD2\xBB\xD5\xC2 \xBF\xAA\xCA\xBC\r\n\xB6\xFE"s;
// The break here is a bare LF, so the CR in kStoredSample has to come from the conversion.
const char* const kSampleUtf8 = "第一章 开始\n二";

// Writes the byte order mark and then both bytes of every UTF-16 unit. 第 is U+7B2C: 2C 7B in
// little endian, 7B 2C in big endian.
std::string Utf16(const char* utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (QChar c : QString::fromUtf8(utf8)) {
    const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
    out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Each test gets a fixture of its own and with it a new folder, which QTemporaryDir deletes at the
// end, so no test sees another's files.
class TextFileTest : public testing::Test {
 protected:
  QString PathOf(const char* name) { return FDir.filePath(QString::fromUtf8(name)); }

  // The file is closed when the function returns, so its bytes are written out before a caller
  // loads the path. WriteOnly empties an existing file, which lets a loop use one name again.
  QString WriteFile(const char* name, const std::string& bytes) {
    QString path = PathOf(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
  }

  // Opened without QIODevice::Text, so CR LF arrives unchanged on every platform.
  std::string ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }

  QTemporaryDir FDir;
};

struct EncodingCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
};

TEST_F(TextFileTest, SameTextInEveryEncodingGivesTheSameStoredBytes) {
  const EncodingCase cases[] = {
      {"utf-8", kSampleUtf8, TextEncoding::kUtf8},
      {"utf-8 with BOM", "\xEF\xBB\xBF"s + kSampleUtf8, TextEncoding::kUtf8},
      {"utf-16 le", Utf16(kSampleUtf8, true), TextEncoding::kUtf16Le},
      {"utf-16 be", Utf16(kSampleUtf8, false), TextEncoding::kUtf16Be},
      {"gbk", "\xB5\xDA\xD2\xBB\xD5\xC2 \xBF\xAA\xCA\xBC\n\xB6\xFE"s, TextEncoding::kGb18030},
      {"gbk with CR LF", kStoredSample, TextEncoding::kGb18030},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked apart from the loading, so that a wrong guess at the encoding shows up as such and
    // not just as wrong bytes.
    EXPECT_EQ(DetectEncoding(c.bytes).FEncoding, c.encoding);
    std::string stored;
    ASSERT_TRUE(LoadTextFile(WriteFile("sample.txt", c.bytes), &stored).IsOk());
    EXPECT_EQ(stored, kStoredSample);
    QString text;
    ASSERT_TRUE(LoadTextFileForEditor(PathOf("sample.txt"), &text).IsOk());
    EXPECT_EQ(text, QString::fromUtf8(kSampleUtf8));
  }
}

// In "d\r\r\ne" the first CR is a break of its own and CR LF a second one. NULs go before breaks
// are paired: CR NUL LF yields a single CR LF.
TEST_F(TextFileTest, LineBreaksBecomeCrLfAndNulsAreDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\rc\r\nd\r\r\ne", "a\r\nb\r\nc\r\nd\r\n\r\ne"},
      {"last line ends in a lone CR\r", "last line ends in a lone CR\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"ab\0cd\0"s, "abcd"},
      {"\xD6\xD0\0\r\0\n\xCE\xC4"s, "\xD6\xD0\r\n\xCE\xC4"},
      // Not UTF-8, not GBK: kept byte for byte.
      {"\x80" "abc\xFF\r\xD6"s, "\x80" "abc\xFF\r\n\xD6"s},
      {"", ""},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(TextFileToStored(bytes), expected);
  }
  EXPECT_EQ(TextFileToStored(Utf16("a\r\rb", true) + "\0\0"s), "a\r\n\r\nb");
  EXPECT_EQ(TextFileToStored("\xEF\xBB\xBF" "a\0\r"s), "a\r\n");
}

TEST_F(TextFileTest, FilesThatCannotBeOpenedOrCreatedNameTheFile) {
  const QString missing = PathOf("missing.txt");
  // A value set beforehand shows that a failed load leaves the output alone.
  std::string stored = "unchanged";
  Status status = LoadTextFile(missing, &stored);
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(status.Message(), "Cannot open file " + QDir::toNativeSeparators(missing).toStdString());
  EXPECT_EQ(stored, "unchanged");

  QString text = "unchanged";
  // The folder itself serves as a path that exists but cannot be opened as a file.
  status = LoadTextFileForEditor(FDir.path(), &text);
  EXPECT_EQ(status.Message(), "Cannot open file " + QDir::toNativeSeparators(FDir.path()).toStdString());
  EXPECT_EQ(text, "unchanged");

  const QString nowhere = PathOf("no such folder/out.txt");
  status = SaveEditorTextFile(nowhere, u"text");
  EXPECT_FALSE(status.IsOk());
  EXPECT_EQ(status.Message(), "Cannot create file " + QDir::toNativeSeparators(nowhere).toStdString());
  status = SaveTextFile(FDir.path(), "text");
  EXPECT_EQ(status.Message(), "Cannot create file " + QDir::toNativeSeparators(FDir.path()).toStdString());
}

TEST_F(TextFileTest, ExportWritesGb18030WithCrLfAndImportGivesTheSameText) {
  // Chinese, a four-byte character, an emoji and a stray byte from another code page.
  const QString text = QString::fromUtf8("书名\n€ 😀 ") + QChar(char16_t(0xDC80 + 0x7F)) +
                       QString::fromUtf8("\n\n最后一行");
  const QString path = PathOf("导出.txt");
  // The longer old content would leave a tail behind if saving did not replace the whole file.
  WriteFile("导出.txt", "old content that is longer than the new one");
  ASSERT_TRUE(SaveEditorTextFile(path, text).IsOk());
  // The escape U+DCFF is written as the single byte FF it stands for, between a four-byte emoji
  // and the CR LF.
  EXPECT_EQ(ReadFile(path),
            "\xCA\xE9\xC3\xFB\r\n\xA2\xE3 \x94\x39\xFC\x36 \xFF\r\n\r\n\xD7\xEE\xBA\xF3\xD2\xBB\xD0\xD0"s);
  QString loaded;
  ASSERT_TRUE(LoadTextFileForEditor(path, &loaded).IsOk());
  EXPECT_EQ(loaded, text);
  std::string stored;
  ASSERT_TRUE(LoadTextFile(path, &stored).IsOk());
  EXPECT_EQ(stored, EditorToStored(text));
  // The export must leave no second file, such as a temporary one, beside its target.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"导出.txt"});
}

}  // namespace
}  // namespace veltrane::text
