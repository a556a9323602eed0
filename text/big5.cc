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
  // One byte never yields more than one UTF-16 unit (a two-byte code yields two at most).
  QString result(qsizetype(bytes.size()), Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(result.data());
  auto* const first = out;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      *out++ = b;
      ++i;
      continue;
    }
    if (i + 1 < n) {
      const int index = Big5TableIndex(b, p[i + 1]);
      if (const char32_t c = index < 0 ? 0 : kBig5Table[index]) {
        if (c > 0xFFFF) {
          *out++ = QChar::highSurrogate(c);
          *out++ = QChar::lowSurrogate(c);
        } else {
          *out++ = char16_t(c);
        }
        i += 2;
        continue;
      }
    }
    *out++ = char16_t(kEscapeBase + b);
    ++i;
  }
  result.truncate(out - first);
  return result;
}

}  // namespace veltrane::text
