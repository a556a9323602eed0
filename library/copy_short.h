// A copy for the short byte strings titles are (library/ only).
#ifndef VELTRANE_LIBRARY_COPY_SHORT_H_
#define VELTRANE_LIBRARY_COPY_SHORT_H_

#include <cstddef>
#include <cstring>

namespace veltrane {

// Copies n bytes (the ranges must not overlap) with two fixed-size moves for up to 32 bytes:
// cheaper than a call to memcpy with a length that changes every time, and it reads and writes
// only the n bytes.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The most CopyPadded reads and writes past the n bytes it copies.
inline constexpr size_t kCopyPadding = 32;

// Copies n bytes where both ranges have kCopyPadding bytes of room after them (bytes that may
// be read, and written over): up to 32 bytes are copied as 32, without a branch on n.
inline void CopyPadded(char* to, const char* from, size_t n) {
  if (n <= kCopyPadding) [[likely]] {
    std::memcpy(to, from, kCopyPadding);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_COPY_SHORT_H_
