/*
 * Maps four characters to lone low surrogates and back by their position in one shared table.
 */
#include "text/stand_ins.h"

namespace veltrane::text {
namespace {

constexpr char16_t kStandInBase = 0xDC00;
constexpr char16_t kStructural[] = {0x2028, 0x2029, 0xFDD0, 0xFDD1};

}  // namespace

char16_t StandInFor(char16_t c) {
  for (int i = 0; i < 4; ++i) {
    if (kStructural[i] == c) return char16_t(kStandInBase + 1 + i);
  }
  return 0;
}

char16_t StandInOriginal(char16_t c) {
  if (c <= kStandInBase || c > kStandInBase + 4) return 0;
  return kStructural[c - kStandInBase - 1];
}

}  // namespace veltrane::text
