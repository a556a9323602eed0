/*
 * Extends a CRC-32C over a run of bytes, with the SSE4.2 instruction where the processor reports
 * it and with look-up tables otherwise. Both routes invert the running value on entry and again on
 * exit, so the result of one call can be passed to the next. They must agree bit for bit, because
 * a checksum stored by one may be checked by the other.
 */
#include "library/crc32c.h"

#include <array>
#include <cstring>

namespace veltrane {
namespace {

// Slicing by 4: four table look-ups per 4 bytes.
struct Tables {
  std::array<std::array<uint32_t, 256>, 4> t{};
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      // t[k][i] is the effect of byte i followed by k zero bytes, so each table is derived from
      // the one before it and t[0] must be complete first.
      for (size_t k = 1; k < 4; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

uint32_t ExtendTable(uint32_t crc, std::string_view bytes) {
  const auto& t = TheTables().t;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  uint32_t c = ~crc;
  while (n >= 4) {
    c ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // The first of the four bytes has three more after it and so uses t[3]; the last uses t[0].
    c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    p += 4;
    n -= 4;
  }
  while (n-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The SSE4.2 instruction: several bytes a cycle, so a commit's checksums cost next to nothing
// beside writing the files.
__attribute__((target("sse4.2"))) uint32_t ExtendHardware(uint32_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  // The inversion happens in 32 bits before widening, so the upper half starts as zero.
  uint64_t c = ~crc;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    c = __builtin_ia32_crc32di(c, word);
    p += 8;
    n -= 8;
  }
  uint32_t c32 = uint32_t(c);
  while (n-- > 0) c32 = __builtin_ia32_crc32qi(c32, *p++);
  return ~c32;
}

bool HaveHardware() {
  static const bool have = __builtin_cpu_supports("sse4.2");
  return have;
}
#else
// Only satisfies the linker's need for a name here: HaveHardware below returns false, so the
// tables are used.
uint32_t ExtendHardware(uint32_t crc, std::string_view) { return crc; }
bool HaveHardware() { return false; }
#endif

}  // namespace

uint32_t ExtendCrc32c(uint32_t crc, std::string_view bytes) {
  return HaveHardware() ? ExtendHardware(crc, bytes) : ExtendTable(crc, bytes);
}

}  // namespace veltrane
