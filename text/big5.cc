#include "text/big5.h"

#include <memory>

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace veltrane::text {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

struct Big5Table {
  bool FAvailable = false;
  char32_t FChar[65536] = {};
};

// One code's character from the converter's output for it, 0 when it is a substitute.
char32_t SingleChar(QStringView s) {
  if (s.size() == 1 && !s[0].isSurrogate() && s[0] != QChar::ReplacementCharacter) {
    return s[0].unicode();
  }
  if (s.size() == 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(s[0], s[1]);
  }
  return 0;
}

std::unique_ptr<Big5Table> BuildTable() {
  auto t = std::make_unique<Big5Table>();
  const char* name = "Big5-HKSCS";
  if (!QStringDecoder(name).isValid()) name = "Big5";
  if (!QStringDecoder(name).isValid()) return t;
  t->FAvailable = true;
  // All codes in one batch, each followed by a line break: the converter never takes an ASCII
  // byte as a trail byte, so the output splits back into one piece per code.
  QByteArray codes;
  int count = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsTrail(uint8_t(trail))) continue;
      codes.append(char(lead)).append(char(trail)).append('\n');
      ++count;
    }
  }
  QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
  const QString all = decoder.decode(codes);
  const QList<QStringView> pieces = QStringView(all).split(u'\n');
  const bool aligned = pieces.size() == count + 1;
  int i = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsTrail(uint8_t(trail))) continue;
      char32_t c;
      if (aligned) {
        c = SingleChar(pieces[i]);
      } else {
        QStringDecoder one(name, QStringConverter::Flag::Stateless);
        const char pair[2] = {char(lead), char(trail)};
        const QString s = one.decode(QByteArrayView(pair, 2));
        c = one.hasError() ? 0 : SingleChar(s);
      }
      t->FChar[lead << 8 | trail] = c < 0x80 ? 0 : c;
      ++i;
    }
  }
  return t;
}

const Big5Table& Table() {
  static const std::unique_ptr<Big5Table> table = BuildTable();
  return *table;
}

}  // namespace

bool Big5Available() { return Table().FAvailable; }

char32_t Big5Char(uint16_t code) { return Table().FChar[code]; }

QString DecodeBig5(std::string_view bytes) {
  const Big5Table& t = Table();
  QString out;
  out.reserve(qsizetype(bytes.size()));
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      out.append(QChar(b));
      ++i;
      continue;
    }
    if (i + 1 < n) {
      if (const char32_t c = t.FChar[b << 8 | p[i + 1]]) {
        if (c > 0xFFFF) {
          out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        } else {
          out.append(QChar(char16_t(c)));
        }
        i += 2;
        continue;
      }
    }
    out.append(QChar(char16_t(kEscapeBase + b)));
    ++i;
  }
  return out;
}

}  // namespace veltrane::text
