#include "text/title_name.h"

#include <string>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace veltrane::text {
namespace {

TEST(ExtractTitleNameTest, FileNameUpToTheFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\t\\a.b.txt", "a"},
      {"/home/u/书名.第一卷.txt", "书名"},
      {"/home/u/dir.d/README", "README"},
      {"relative/mixed\\style/名字", "名字"},
      {"plain.txt", "plain"},
      {"/home/u/.hidden", ""},
      {"/home/u/", ""},
      // 乗 is 81 5C in GBK: its trail byte is a backslash, but only characters count here.
      {"/home/u/乗り物.txt", "乗り物"},
  };
  for (const auto& [path, title] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ExtractTitleName(QString::fromUtf8(path)), EncodeStored(QString::fromUtf8(title)));
  }
}

TEST(ExtractTitleNameTest, LongNamesAreCutAtACharacterBoundary) {
  // Two letters and 150 two-byte characters: 302 bytes; byte 255 is the first of a character.
  const QString name = "xy" + QString(150, QChar(u'中'));
  std::string title = ExtractTitleName(QString("/books/") + name + ".txt");
  EXPECT_EQ(title.size(), 254u);
  EXPECT_EQ(title, EncodeStored(QStringView(name).left(128)));

  // Four-byte characters (emoji) are kept whole too: 63 of them make 252 bytes.
  QString emoji;
  for (int i = 0; i < 70; ++i) emoji += QString::fromUtf8("😀");
  title = ExtractTitleName(emoji);
  EXPECT_EQ(title.size(), 252u);
  EXPECT_EQ(DecodeStored(title), QStringView(emoji).left(126).toString());

  const QString exact(255, QChar(u'a'));
  EXPECT_EQ(ExtractTitleName(exact + "b"), exact.toStdString());
}

TEST(ExtractTitleNameTest, FileNameBytesAreReadLosslessly) {
  const struct {
    std::string path;
    std::string title;
  } cases[] = {
      {"/books/\xE8\x8C\x85\xE5\x8F\xB0.txt", "\xC3\xA9\xCC\xA8"},  // "茅台" in UTF-8
      {"/books/\xC3\xA9\xCC\xA8.txt", EncodeStored(QString(QChar(0xE9)) + QChar(0x328))},  // UTF-8 wins
      {"/\xE4\xB9\xA6/Caf\xC3\xA9.txt", "Caf\xA8\xA6"},               // UTF-8 "Café"
      {"/books/\xC3\xA9\xCC\xA8\xB0.txt", "\xC3\xA9\xCC\xA8\xB0"},  // not UTF-8, a stray byte kept
      {"/old\\\xB5\xDA\xD2\xBB.a.txt", "\xB5\xDA\xD2\xBB"},
      {"\xFF\x80name", "\xFF\x80name"},
      {"/\xBB\x4F\xC6\x57\xB8\xD6\xBF\xEF\xB6\xB0.txt", EncodeStored(QString::fromUtf8("臺灣詩選集"))},  // Big5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(ExtractTitleNameFromBytes(c.path), c.title);
  }
}

TEST(ExportFileNameTest, TitleBecomesANameEveryFileSystemTakes) {
  const struct {
    const char* title;
    const char* name;
  } cases[] = {
      {"第一章 风起", "第一章 风起.txt"},
      {"问答：何为道？/上", "问答：何为道？_上.txt"},  // full-width ： and ？ are fine
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.txt"},
      {"行一\t行二\x7f", "行一_行二_.txt"},
      {"  卷末. . ", "卷末.txt"},
      {"...", "未命名.txt"},
      {"", "未命名.txt"},
      {"con", "con_.txt"},
      {"COM1.卷", "COM1_.卷.txt"},
      {"CONSOLE", "CONSOLE.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(ExportFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name));
  }
  // Long titles are cut at a character, never inside a surrogate pair.
  QString emoji;
  for (int i = 0; i < 80; ++i) emoji += QString::fromUtf8("😀");
  const QString name = ExportFileName(emoji);
  EXPECT_EQ(name, QStringView(emoji).left(100).toString() + QStringLiteral(".txt"));
  EXPECT_LE(name.toUtf8().size(), 204);
  QString lone = QStringLiteral("a");
  lone += QChar(0xD800);
  EXPECT_EQ(ExportFileName(lone), QStringLiteral("a_.txt"));
}

}  // namespace
}  // namespace veltrane::text
