// Big5, the code page of Taiwan's and Hong Kong's Chinese texts, read into Unicode.
//
// The mapping is Big5 with the Hong Kong extension (HKSCS), from a table generated once from
// ICU's mapping and kept in the sources (text/big5_table.cc), so every build reads Big5 the same
// way, also where Qt has no Big5 converter (Windows).
//
// A code the table does not map (the user-defined codes are not mapped) decodes to U+FFFD: a
// lead byte with a trail of A1-FE as one, a lead before an ASCII byte alone (the ASCII byte is a
// character of its own), any other byte 80-FF alone. *unreadable (may be null) receives how many
// bytes were read so.
#ifndef VELTRANE_TEXT_BIG5_H_
#define VELTRANE_TEXT_BIG5_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QString>

namespace veltrane::text {

// The character of the two-byte code (lead << 8 | trail), 0 when it maps to none.
char32_t Big5Char(uint16_t code);

QString DecodeBig5(std::string_view bytes, size_t* unreadable = nullptr);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_BIG5_H_
