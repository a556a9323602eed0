#include "text/codepage.h"

#include <random>
#include <string>

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace veltrane::text {
namespace {

using namespace std::string_literals;

QString Escape(unsigned char byte) { return QString(QChar(char16_t(0xDC00 + byte))); }

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// Every code point in s, as hex, for readable failures.
std::string Units(const QString& s) {
  std::string out;
  for (QChar c : s) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04X ", c.unicode());
    out += buf;
  }
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  QString text;
};

TEST(CodepageTest, DecodesValidAndEscapesInvalidBytes_AndEncodesBack) {
  const DecodeCase cases[] = {
      {"ascii", "abc 123\r\n"s, "abc 123\r\n"},
      {"nul is a character", "a\0b"s, QString("a") + QChar(0) + "b"},
      {"gbk", "\xD6\xD0\xCE\xC4"s, Utf8("中文")},
      {"gbk trail below 0x80", "\x81\x40"s, Utf8("丂")},
      {"0x80 alone", "\x80"s, Escape(0x80)},
      {"0xFF alone", "a\xFF" "b"s, "a" + Escape(0xFF) + "b"},
      {"truncated trailing lead", "\xD6\xD0\xD6"s, Utf8("中") + Escape(0xD6)},
      {"lead before DEL", "\x81\x7F"s, Escape(0x81) + QChar(0x7F)},
      {"lead before 0xFF", "\x81\xFF"s, Escape(0x81) + Escape(0xFF)},
      {"truncated four-byte", "\x81\x30\x81"s, Escape(0x81) + "0" + Escape(0x81)},
      {"four-byte lead with bad third byte", "\x81\x30\x41\x30"s, Escape(0x81) + "0A0"},
      {"four-byte BMP first", "\x81\x30\x81\x30"s, QString(QChar(0x80))},
      {"four-byte replacement character", "\x84\x31\xA4\x37"s, QString(QChar(0xFFFD))},
      {"unassigned four-byte", "\x84\x31\xA5\x30"s, Escape(0x84) + "1" + Escape(0xA5) + "0"},
      {"emoji", "\x94\x39\xFC\x36"s, Utf8("😀")},
      {"last supplementary", "\xE3\x32\x9A\x35"s, QString::fromUcs4(U"\U0010FFFF")},
      {"past last supplementary", "\xE3\x32\x9A\x36"s, Escape(0xE3) + "2" + Escape(0x9A) + "6"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString decoded = DecodeStored(c.bytes);
    EXPECT_EQ(decoded, c.text) << Units(decoded);
    EXPECT_EQ(EncodeStored(decoded), c.bytes);
    EXPECT_EQ(StoredLength(decoded), int64_t(c.bytes.size()));
  }
}

TEST(CodepageTest, RandomBytesRoundTrip) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(1 + rng() % 400, '\0');
    // Bias towards bytes that form (and nearly form) multi-byte sequences.
    for (char& b : bytes) {
      switch (rng() % 4) {
        case 0: b = char(0x81 + rng() % 0x7E); break;
        case 1: b = char(0x30 + rng() % 10); break;
        default: b = char(rng() % 256); break;
      }
    }
    QString decoded = DecodeStored(bytes);
    ASSERT_EQ(EncodeStored(decoded), bytes) << "round " << round;
    ASSERT_EQ(StoredLength(decoded), int64_t(bytes.size()));
  }
}

// The two tests below compare with Qt's own converter, which exists only where Qt uses ICU
// (Linux); gb18030_icu_test checks the same against ICU directly.
bool QtHasGb18030() { return QStringDecoder("GB18030").isValid(); }

TEST(CodepageTest, EveryTwoByteCodeIsOneCharacterThatRoundTrips) {
  if (!QtHasGb18030()) GTEST_SKIP() << "this Qt has no GB18030 converter";
  QStringDecoder qt_decoder("GB18030", QStringConverter::Flag::Stateless);
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      std::string code{char(lead), char(trail)};
      QString decoded = DecodeStored(code);
      ASSERT_EQ(decoded.size(), 1) << std::hex << lead << " " << trail;
      ASSERT_FALSE(decoded[0].isSurrogate()) << std::hex << lead << " " << trail;
      ASSERT_EQ(decoded, qt_decoder.decode(QByteArrayView(code.data(), 2)));
      ASSERT_EQ(EncodeStored(decoded), code);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 126 * 190);
}

TEST(CodepageTest, AgreesWithQtOnEveryUnicodeCharacter) {
  if (!QtHasGb18030()) GTEST_SKIP() << "this Qt has no GB18030 converter";
  QString all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    all.append(QString::fromUcs4(&c, 1));
  }
  QStringEncoder qt_encoder("GB18030", QStringConverter::Flag::Stateless);
  QByteArray expected = qt_encoder.encode(all);
  ASSERT_FALSE(qt_encoder.hasError());
  std::string ours = EncodeStored(all);
  ASSERT_EQ(ours, expected.toStdString());
  EXPECT_EQ(StoredLength(all), int64_t(ours.size()));
  EXPECT_EQ(DecodeStored(ours), all);
}

TEST(CodepageTest, HalvesOfCharactersAreStoredAsReplacementCharacters) {
  const QString text = QString(QChar(char16_t(0xD800))) + "a" + QChar(char16_t(0xDC41)) +
                       QChar(char16_t(0xDBFF));
  const QString replacement(QChar(0xFFFD));
  EXPECT_EQ(DecodeStored(EncodeStored(text)), replacement + "a" + replacement + replacement);
  EXPECT_EQ(StoredLength(text), 13);
  // A stand-in is only one in the editor's form.
  EXPECT_EQ(DecodeStored(EncodeStored(QString(QChar(char16_t(0xDC01))))), replacement);
}

// A byte kept from a stored text is written as itself only while it reads back as itself: once
// an edit has put it before bytes it pairs with, it is U+FFFD (the neighbours stay as they are).
TEST(CodepageTest, StrayBytesThatWouldPairWithWhatFollowsAreStoredAsReplacement) {
  const QString r(QChar(0xFFFD));
  const struct {
    const char* name;
    QString text;
    QString readBack;
  } cases[] = {
      {"before a two-byte trail", Escape(0xE9) + "s ok", r + "s ok"},
      {"before a space", Escape(0xE9) + " s", Escape(0xE9) + " s"},
      {"pasted before a letter", Escape(0xB0) + "A", r + "A"},
      {"before another stray byte", Escape(0x81) + Escape(0x80), r + Escape(0x80)},
      {"before a four-byte code's rest", Escape(0x81) + "0" + Escape(0x81) + "0", r + "0" + Escape(0x81) + "0"},
      {"before a character that starts with a trail byte", Escape(0x81) + Utf8("中"), r + Utf8("中")},
      {"a chain", Escape(0x81) + Escape(0xB0) + "A", r + r + "A"},
      {"a byte that is never a lead", Escape(0x80) + "s", Escape(0x80) + "s"},
      {"at the end", "a" + Escape(0xE9), "a" + Escape(0xE9)},
      {"before a line end", Escape(0xE9) + "\r\ns", Escape(0xE9) + "\r\ns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stored = EncodeStored(c.text);
    EXPECT_EQ(DecodeStored(stored), c.readBack) << Units(DecodeStored(stored));
    EXPECT_EQ(StoredLength(c.text), int64_t(stored.size()));
    const std::string editor = EditorToStored(c.text);
    EXPECT_EQ(EditorStoredLength(c.text), int64_t(editor.size()));
  }
}

// Random texts of characters, stray bytes and halves of characters: what is stored reads back as
// the text, with U+FFFD only where a unit could not be stored as itself, and storing that again
// gives the same bytes.
TEST(CodepageTest, StoredBytesReadBackAsTheTextWritten_RandomTexts) {
  std::mt19937 random(2026);
  const QString pieces[] = {"a", "s", "0", "9", " ", "\r\n", Utf8("中"), Utf8("丂"), Utf8("😀"),
                            QString(QChar(0xFFFD))};
  for (int round = 0; round < 3000; ++round) {
    QString text;
    const int length = int(random() % 12);
    for (int i = 0; i < length; ++i) {
      switch (random() % 4) {
        case 0: text += Escape(uint8_t(0x80 + random() % 0x80)); break;
        case 1: text += QChar(char16_t(0xD800 + random() % 0x800)); break;
        default: text += pieces[random() % std::size(pieces)]; break;
      }
    }
    SCOPED_TRACE(Units(text));
    const std::string stored = EncodeStored(text);
    ASSERT_EQ(StoredLength(text), int64_t(stored.size()));
    const QString back = DecodeStored(stored);
    ASSERT_EQ(EncodeStored(back), stored);
    // Unit by unit: the same, or U+FFFD for a unit that is no whole character or a paired byte.
    qsizetype i = 0, j = 0;
    for (; i < text.size() && j < back.size(); ++i, ++j) {
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        ASSERT_EQ(back.mid(j, 2), text.mid(i, 2)) << "at " << i;
        ++i, ++j;
      } else if (text[i] != back[j]) {
        ASSERT_EQ(back[j], QChar(0xFFFD)) << "at " << i;
        ASSERT_TRUE(text[i].isSurrogate()) << "at " << i;
      }
    }
    ASSERT_EQ(i, text.size());
    ASSERT_EQ(j, back.size());
  }
}

TEST(CodepageTest, EditorFormHasNewlinesAndStoredFormCrLf) {
  const std::string stored = "a\r\nb\rc\nd\r\n\r\xD6\xD0\r"s;
  QString editor = StoredToEditor(stored);
  EXPECT_EQ(editor, Utf8("a\nb\nc\nd\n\n中\n"));
  EXPECT_EQ(EditorToStored(editor), "a\r\nb\r\nc\r\nd\r\n\r\n\xD6\xD0\r\n"s);
  EXPECT_EQ(EditorStoredLength(editor), int64_t(EditorToStored(editor).size()));
  // Stray CRs and the document's separators are line breaks too; CR LF is never doubled.
  EXPECT_EQ(EditorToStored(u"x\r\ny\rz\u2028w\u2029"), "x\r\ny\r\nz\r\nw\r\n");
  EXPECT_EQ(EditorStoredLength(u"x\r\ny\rz\u2028w\u2029"), 12);
  // Outside the editor's form they are characters like any other.
  EXPECT_EQ(DecodeStored(EncodeStored(u"\u2028")), u"\u2028");
  // Invalid bytes keep their escapes in the editor's form as well.
  EXPECT_EQ(EditorToStored(StoredToEditor("\x80\r\n\xFF"s)), "\x80\r\n\xFF"s);
}

// With its list of line ends the editor's form gives every stored byte back: each line its own
// end, and the characters a text document takes for structure held as stand-ins, not breaks.
TEST(CodepageTest, EditorFormWithLineEnds_RoundTripsEveryByte) {
  const std::string structural = EncodeStored(u"\u2028\u2029\uFDD0\uFDD1");
  ASSERT_EQ(structural.size(), 16u) << "four-byte codes";
  struct Case {
    std::string bytes;
    int lines;
  } cases[] = {{"a\rb\nc\n\rd\r\re\r\nf"s, 8},
               {"\r\r\n\n\n\r"s, 6},
               {"x" + structural + "y\r", 2},
               {"\x80\r\xFF\n\xD6\xD0"s, 3},
               {""s, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Units(DecodeStored(c.bytes)));
    LineEnds ends;
    const QString editor = StoredToEditor(c.bytes, &ends);
    EXPECT_EQ(editor.count(u'\n') + 1, c.lines);
    for (char16_t structuralChar : {0x2028, 0x2029, 0xFDD0, 0xFDD1}) {
      EXPECT_FALSE(editor.contains(QChar(structuralChar)));
    }
    EXPECT_EQ(EditorToStored(editor, ends), c.bytes);
    // Lines are numbered the same with the document's block separators.
    EXPECT_EQ(EditorToStored(QString(editor).replace(u'\n', QChar(0x2029)), ends), c.bytes);
    // Without the list every line ends in CR LF; the structural characters still come back.
    EXPECT_EQ(int64_t(EditorToStored(editor).size()), EditorStoredLength(editor));
  }
  // A break typed within a line (U+2028 in the document) is a new line: CR LF.
  LineEnds ends;
  const QString editor = StoredToEditor("a\rb"s, &ends);
  EXPECT_EQ(ends, (LineEnds{{0, LineEnd::kCr}}));
  EXPECT_EQ(EditorToStored(QStringLiteral("a\u2028z\nb"), ends), "a\r\nz\rb"s);
}

}  // namespace
}  // namespace veltrane::text
