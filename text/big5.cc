/*
 * Turns Big5 bytes into UTF-16 through a table. A negative index and a table entry of 0 both mean
 * that the code has no character.
 */
#include "text/big5.h"

#include "text/big5_table.h"

namespace veltrane::text {
char32_t Big5Char(uint16_t code) {
  const int index = Big5TableIndex(uint8_t(code >> 8), uint8_t(code));
  return index < 0 ? 0 : kBig5Table[index];
}

QString DecodeBig5(std::string_view bytes, size_t* unreadable) {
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
    // An unmapped pair is skipped whole just when its trail is A1 to FE. For A lead before 0x41,
    // one byte is skipped and the letter is read next.
    const size_t length = b >= 0x81 && b <= 0xFE && i + 1 < n && p[i + 1] >= 0xA1 && p[i + 1] <= 0xFE ? 2 : 1;
    *out++ = char16_t(0xFFFD);
    // Adds to the value the caller passed in, so the count has to start from a set number.
    if (unreadable != nullptr) *unreadable += length;
    i += length;
  }
  result.truncate(out - first);
  return result;
}

}  // namespace veltrane::text
