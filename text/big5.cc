#include "text/big5.h"

#include "text/big5_table.h"

namespace veltrane::text {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

char32_t Big5Char(uint16_t code) {
  const int index = Big5TableIndex(uint8_t(code >> 8), uint8_t(code));
  return index < 0 ? 0 : kBig5Table[index];
}

QString DecodeBig5(std::string_view bytes) {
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
      if (const char32_t c = Big5Char(uint16_t(b << 8 | p[i + 1]))) {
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
