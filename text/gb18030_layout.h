// How GB18030 codes are numbered, shared by the conversion, its generated tables and the tool
// that generates them.
//
// Two-byte codes: lead 81-FE, trail 40-7E or 80-FE, numbered lead-major (126 * 190 codes).
// Four-byte codes b1 b2 b3 b4 (81-FE 30-39 81-FE 30-39) are numbered linearly:
// (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30).
// Numbers 0..39419 (81 30 81 30 .. 84 31 A4 39) are the BMP characters that have no one- or
// two-byte code, in a table-defined order; numbers from 189000 (90 30 81 30) are U+10000.. in
// order. Everything else is unassigned.
#ifndef VELTRANE_TEXT_GB18030_LAYOUT_H_
#define VELTRANE_TEXT_GB18030_LAYOUT_H_

#include <cstdint>

namespace veltrane::text::gb18030 {

constexpr uint32_t kTwoByteCount = 126 * 190;
constexpr uint32_t kFourByteBmpCount = 39420;
constexpr uint32_t kFourByteSupplementaryFirst = 189000;
constexpr uint32_t kFourByteSupplementaryCount = 0x100000;

constexpr bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
constexpr bool IsTwoByteTrail(uint8_t b) { return b >= 0x40 && b != 0x7F && b != 0xFF; }

// Number of the two-byte code lead trail (both valid).
constexpr uint32_t TwoByteIndex(uint8_t lead, uint8_t trail) {
  return uint32_t(lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

// The code (lead << 8 | trail) of two-byte number i.
constexpr uint16_t TwoByteCodeOf(uint32_t i) {
  const uint32_t t = i % 190;
  return uint16_t((0x81 + i / 190) << 8 | (t < 0x3F ? 0x40 + t : 0x41 + t));
}

constexpr uint32_t FourByteNumber(const uint8_t* p) {
  return ((uint32_t(p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
}

// The four bytes of number, first byte in the lowest 8 bits.
constexpr uint32_t FourBytesOf(uint32_t number) {
  const uint32_t b4 = 0x30 + number % 10;
  number /= 10;
  const uint32_t b3 = 0x81 + number % 126;
  number /= 126;
  const uint32_t b2 = 0x30 + number % 10;
  const uint32_t b1 = 0x81 + number / 10;
  return b1 | b2 << 8 | b3 << 16 | b4 << 24;
}

}  // namespace veltrane::text::gb18030

#endif  // VELTRANE_TEXT_GB18030_LAYOUT_H_
