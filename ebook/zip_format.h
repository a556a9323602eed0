// The zip records the reader and writer share (little-endian throughout):
//
// local header:  "PK\3\4", version 2, flags 2, method 2, time 2, date 2, crc 4, compressed 4,
//                size 4, name length 2, extra length 2, name, extra; then the data
// central entry: "PK\1\2", made-by 2, version 2, flags 2, method 2, time 2, date 2, crc 4,
//                compressed 4, size 4, name length 2, extra length 2, comment length 2, disk 2,
//                internal attributes 2, external attributes 4, local header offset 4, name,
//                extra, comment
// end record:    "PK\5\6", disk 2, directory disk 2, entries here 2, entries 2, directory size
//                4, directory offset 4, comment length 2, comment
#ifndef VELTRANE_EBOOK_ZIP_FORMAT_H_
#define VELTRANE_EBOOK_ZIP_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane::ebook::zipformat {

inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr size_t kLocalSize = 30;
inline constexpr size_t kCentralSize = 46;
inline constexpr size_t kEndSize = 22;
inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;
inline constexpr uint16_t kFlagEncrypted = 1;
inline constexpr uint16_t kFlagUtf8 = 1 << 11;

inline void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline uint16_t Get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline uint32_t Get32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

}  // namespace veltrane::ebook::zipformat

#endif  // VELTRANE_EBOOK_ZIP_FORMAT_H_
