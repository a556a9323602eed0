/*
 * Builds the byte strings that detection is checked on, each paired with the encoding it should be
 * taken for and the text it should be stored as. Texts are written as UTF-8 literals; the encoders
 * turn them into file bytes, and the GBK one also gives the expected stored text. That text may
 * still hold bare LFs, so a caller comparing it with a loaded file passes it through Normalized
 * first.
 */
#include "tests/text/encoding_cases.h"

#include <map>

#include <QList>
#include <QString>

#include "text/big5_table.h"
#include "text/codepage.h"

namespace veltrane::text {

using namespace std::string_literals;

std::string Gbk(const char* utf8) { return EncodeStored(QString::fromUtf8(utf8)); }

// Through the program's own table (its reverse, first code wins), so that no Big5 converter is
// needed to make the test files.
std::string Big5(const char* utf8) {
  static const std::map<char32_t, uint16_t> codes = [] {
    std::map<char32_t, uint16_t> m;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const int index = Big5TableIndex(uint8_t(lead), uint8_t(trail));
        // Codes are scanned upwards and emplace leaves an existing key alone, so a character with
        // two codes keeps the lower one. The pair is packed lead first: A4 and A4 become 0xA4A4,
        // split again below.
        if (index >= 0 && kBig5Table[index] != 0) m.emplace(kBig5Table[index], uint16_t(lead << 8 | trail));
      }
    }
    return m;
  }();
  std::string out;
  for (char32_t c : QString::fromUtf8(utf8).toUcs4()) {
    if (c < 0x80) {
      out += char(c);
    } else if (auto it = codes.find(c); it != codes.end()) {
      out += char(it->second >> 8);
      out += char(it->second & 0xFF);
    }
  }
  return out;
}

std::string Utf16(const char* utf8, bool little_endian, bool bom) {
  std::string out = !bom ? "" : little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (QChar c : QString::fromUtf8(utf8)) {
    const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
    // The braces build a two-byte string that keeps zero bytes: LF is 0A 00 in little endian. With
    // parentheses the first byte would be taken as a repeat count.
    out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

namespace {

// Every GB2312 character whose two GBK bytes also make one valid UTF-8 character.
std::string GbkThatIsValidUtf8() {
  std::string out;
  // C2 to DF are the leads of two-byte UTF-8 and A1 is the lowest GB2312 second byte, so 30 leads
  // by 31 trails are tried, 930 pairs.
  for (int lead = 0xC2; lead <= 0xDF; ++lead) {
    for (int trail = 0xA1; trail <= 0xBF; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      const QString c = DecodeStored(std::string_view(pair, 2));
      if (c.size() == 1 && !c[0].isSurrogate()) out.append(pair, 2);
    }
  }
  return out;
}

}  // namespace

const char* const kLongChinese =
    "第一章 山下的小镇\n"
    "天还没有亮，镇上的人们就已经起来了。他们知道今天会有一场大雨，所以要在雨来之前把地里的事情"
    "做完。老张站在门口看了看天，说：“这雨怕是要下好几天。”他的儿子没有说话，只是把车上的东西"
    "一件一件地搬进屋里。\n";
// Needs a Big5 code for each character: Big5() drops those without one, while the expected text
// made by Gbk() would still have them.
const char* const kTraditional =
    "第一章 山下的小鎮\n"
    "天還沒有亮，鎮上的人們就已經起來了。他們知道今天會有一場大雨，所以要在雨來之前把地裡的事情"
    "做完。老張站在門口看了看天，說：「這雨怕是要下好幾天。」\n";

std::vector<DetectCase> DetectCases() {
  const std::string both = GbkThatIsValidUtf8();
  // GB18030 is also the stored form, so such cases repeat their bytes as the stored text. The last
  // one splits its literals because the letters after the 0x80 escape are hex digits and would be
  // read as part of it.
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
      {"Big5 traditional text", Big5(kTraditional), TextEncoding::kBig5, Gbk(kTraditional)},
      {"Big5 one line", Big5("臺灣的朋友們說這是真的"), TextEncoding::kBig5, Gbk("臺灣的朋友們說這是真的")},
      {"Big5 short", Big5("歡迎光臨"), TextEncoding::kBig5, Gbk("歡迎光臨")},
      {"bytes valid in no encoding", "\x80" "abc\xFF\xFF\x80\xD6"s, TextEncoding::kGb18030,
       "\x80" "abc\xFF\xFF\x80\xD6"s},
  };
}

std::string Normalized(std::string stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    // Looks back in the input, not the output, so an existing CR LF stays and two bare LFs become
    // two CR LFs. Going byte by byte works because no multibyte GB18030 character contains 0A.
    if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) out += '\r';
    out += stored[i];
  }
  return out;
}

}  // namespace veltrane::text
