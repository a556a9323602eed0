// CRC-32C (Castagnoli), the checksum a commit marker keeps of each file it commits, so that
// recovery can tell the files it wrote from files that came later under the same names.
#ifndef VELTRANE_LIBRARY_CRC32C_H_
#define VELTRANE_LIBRARY_CRC32C_H_

#include <cstdint>
#include <string_view>

namespace veltrane {

// The CRC of crc's bytes followed by bytes: start with 0, feed the pieces in order.
uint32_t ExtendCrc32c(uint32_t crc, std::string_view bytes);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_CRC32C_H_
