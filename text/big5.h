// Big5, the code page of Taiwan's and Hong Kong's Chinese texts, read into Unicode.
//
// The mapping is Big5 with the Hong Kong extension (HKSCS), from a table generated once from
// ICU's mapping and kept in the sources (text/big5_table.cc), so every build reads Big5 the same
// way, also where Qt has no Big5 converter (Windows).
//
// Decoding is lossless like DecodeStored: a byte that does not start a two-byte code the table
// maps (lead 81-FE, trail 40-7E or A1-FE; the user-defined codes are not mapped) decodes to the
// lone surrogate U+DC00 + byte.
#ifndef VELTRANE_TEXT_BIG5_H_
#define VELTRANE_TEXT_BIG5_H_

#include <cstdint>
#include <string_view>

#include <QString>

namespace veltrane::text {

// The character of the two-byte code (lead << 8 | trail), 0 when it maps to none.
char32_t Big5Char(uint16_t code);

QString DecodeBig5(std::string_view bytes);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_BIG5_H_
