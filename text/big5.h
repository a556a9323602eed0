// Big5, the code page of Taiwan's and Hong Kong's Chinese texts, read into Unicode.
//
// The mapping comes from Qt's "Big5-HKSCS" converter (Big5 with the Hong Kong extension), or its
// plain "Big5" one where that is all there is; it is read once into a table. Where Qt has neither
// (Qt built without ICU, as on Windows), Big5Available() is false, no code decodes, and DecodeBig5
// keeps every byte of 0x80 and above as it is.
//
// Decoding is lossless like DecodeStored: a byte that does not start a two-byte code the
// converter maps (lead 81-FE, trail 40-7E or A1-FE) decodes to the lone surrogate U+DC00 + byte.
#ifndef VELTRANE_TEXT_BIG5_H_
#define VELTRANE_TEXT_BIG5_H_

#include <cstdint>
#include <string_view>

#include <QString>

namespace veltrane::text {

bool Big5Available();

// The character of the two-byte code (lead << 8 | trail), 0 when it maps to none.
char32_t Big5Char(uint16_t code);

QString DecodeBig5(std::string_view bytes);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_BIG5_H_
