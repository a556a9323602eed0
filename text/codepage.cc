/*
 * Moves text between Qt's UTF-16 strings and the GB18030 codec. The stored and editor forms share
 * the same codec calls and differ in the flag passed to them, true for the editor form. Decoding
 * goes through one helper that sizes the result, while encoding and measuring hand the codec a
 * view of the caller's units.
 */
#include "text/codepage.h"

#include <algorithm>
#include <string_view>

#include "text/gb18030.h"

namespace veltrane::text {
namespace {

// Borrows the caller's units without copying, so the view must not outlive the text behind it.
std::u16string_view Units(QStringView text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

bool IsHighSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }
bool IsLowSurrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }

QString Decode(std::string_view bytes, bool editor, LineEnds* ends = nullptr) {
  // One byte never yields more than one UTF-16 unit (a four-byte character yields two).
  QString result(qsizetype(bytes.size()), Qt::Uninitialized);
  // The codec writes straight into the string's buffer and returns the units written, which
  // becomes the length. For 1000 bytes of two-byte characters 500 units remain, and as 1000
  // exceeds 500 + 125 + 64, the buffer is shrunk.
  result.truncate(qsizetype(
      gb18030::Decode(bytes, editor, reinterpret_cast<char16_t*>(result.data()), ends)));
  // Two-byte characters fill only half of what was reserved; give the rest back.
  if (result.capacity() > result.size() + result.size() / 4 + 64) result.squeeze();
  return result;
}

}  // namespace

QString DecodeStored(std::string_view bytes) { return Decode(bytes, false); }
std::string EncodeStored(QStringView text) { return gb18030::Encode(Units(text), false); }
int64_t StoredLength(QStringView text) { return gb18030::EncodedLength(Units(text), false); }

QStringView StoredPrefix(QStringView text, int64_t maxBytes) {
  int64_t bytes = 0;
  qsizetype kept = 0;
  while (kept < text.size()) {
    // A pair is measured as one character, since each half alone would count as a replacement.
    const qsizetype units = IsHighSurrogate(text[kept].unicode()) && kept + 1 < text.size() &&
                                    IsLowSurrogate(text[kept + 1].unicode())
                                ? 2
                                : 1;
    bytes += StoredLength(text.mid(kept, units));
    // Stops before kept advances: with maxBytes 5, three two-byte characters reach 2, 4, then 6,
    // so two are kept.
    if (bytes > maxBytes) break;
    kept += units;
  }
  return text.left(kept);
}

QString StoredToEditor(std::string_view bytes) { return Decode(bytes, true); }

std::vector<qsizetype> UnitsStoredAsReplacement(QStringView text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) return {};
  const std::vector<size_t> units = gb18030::ReplacedUnits(Units(text), true);
  return {units.begin(), units.end()};
}
std::string EditorToStored(QStringView text) { return gb18030::Encode(Units(text), true); }
int64_t EditorStoredLength(QStringView text) { return gb18030::EncodedLength(Units(text), true); }
QString StoredToEditor(std::string_view bytes, LineEnds* ends) { return Decode(bytes, true, ends); }
std::string EditorToStored(QStringView text, std::span<const LineEndAt> ends) {
  return gb18030::Encode(Units(text), true, ends);
}

}  // namespace veltrane::text
