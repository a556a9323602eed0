// Explicit little-endian encoding of the signed 32-bit integers the index and data files hold.
// Byte by byte, so the files read the same on every machine and no struct is ever copied raw.
#ifndef VELTRANE_LIBRARY_LITTLE_ENDIAN_H_
#define VELTRANE_LIBRARY_LITTLE_ENDIAN_H_

#include <cstdint>

namespace veltrane {

inline void EncodeInt32LE(int32_t value, char* out) {
  const uint32_t v = static_cast<uint32_t>(value);
  out[0] = static_cast<char>(v & 0xFF);
  out[1] = static_cast<char>((v >> 8) & 0xFF);
  out[2] = static_cast<char>((v >> 16) & 0xFF);
  out[3] = static_cast<char>((v >> 24) & 0xFF);
}

inline int32_t DecodeInt32LE(const char* in) {
  const auto* b = reinterpret_cast<const unsigned char*>(in);
  const uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                     (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return static_cast<int32_t>(v);
}

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_LITTLE_ENDIAN_H_
