// A line's own line end, for texts whose lines do not all end in CR LF (see codepage.h).
#ifndef VELTRANE_TEXT_LINE_ENDS_H_
#define VELTRANE_TEXT_LINE_ENDS_H_

#include <cstdint>
#include <vector>

namespace veltrane::text {

enum class LineEnd : int8_t { kCrLf, kCr, kLf };
// The end of line number `line` (from 0), where it is not CR LF.
struct LineEndAt {
  int64_t line;
  LineEnd end;
  bool operator==(const LineEndAt&) const = default;
};
using LineEnds = std::vector<LineEndAt>;

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_LINE_ENDS_H_
