// The GB18030 mapping as data, generated from ICU by text/tools/make_gb18030_tables.cc into
// text/gb18030_tables.cc. Only codes that round-trip (decode to one character that encodes back
// to the same bytes) are listed.
#ifndef VELTRANE_TEXT_GB18030_TABLES_H_
#define VELTRANE_TEXT_GB18030_TABLES_H_

#include <cstddef>
#include <cstdint>

#include "text/gb18030_layout.h"

namespace veltrane::text::gb18030 {

// Character of two-byte number i (TwoByteIndex), 0 when the code is not a character.
extern const char16_t kTwoByte[kTwoByteCount];

// Four-byte BMP numbers number .. number + count - 1 are the characters first .. first + count - 1.
struct FourByteRun {
  uint32_t number;
  char16_t first;
  uint16_t count;
};
extern const FourByteRun kFourByteRuns[];
extern const size_t kFourByteRunCount;

// BMP characters whose stored form is not the one the tables above give back (or that none of
// them gives): bytes packed first byte lowest, `length` of them ('?' for a character that has
// no code).
struct EncodeException {
  char16_t ch;
  uint32_t packed;
  uint8_t length;
};
extern const EncodeException kEncodeExceptions[];
extern const size_t kEncodeExceptionCount;

}  // namespace veltrane::text::gb18030

#endif  // VELTRANE_TEXT_GB18030_TABLES_H_
