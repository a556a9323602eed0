// The one boundary between stored bytes and Unicode.
//
// Library files hold GB18030 (a superset of GBK: every GBK text is byte-identical). Decoding is
// lossless: a byte that does not start a valid GB18030 character decodes to the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF) and encodes back to that same byte, so texts written under
// another code page survive load -> edit -> save unchanged.
#ifndef VELTRANE_TEXT_CODEPAGE_H_
#define VELTRANE_TEXT_CODEPAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace veltrane::text {

QString DecodeStored(std::string_view bytes);
std::string EncodeStored(QStringView text);

// Number of bytes text occupies in the stored form (CR LF counts two), without encoding it.
int64_t StoredLength(QStringView text);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CODEPAGE_H_
