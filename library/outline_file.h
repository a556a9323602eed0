// The outline file: one line per title in pre-order, the title's depth as leading TAB characters,
// then the title bytes, then CR LF. No header, no trailer, no count; an empty outline is an empty
// file.
//
// Reading accepts TAB or SPACE as one level each, CR, LF and CR LF as line ends, a final line
// without terminator, and stops at a NUL byte. The first line is always top-level. A line more
// than one level deeper than the line before it stops reading with the error
// "Invalid level (%d) for item "%s"" (the level and the title text); the titles before it stay.
#ifndef VELTRANE_LIBRARY_OUTLINE_FILE_H_
#define VELTRANE_LIBRARY_OUTLINE_FILE_H_

#include <string>
#include <string_view>

#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

// The bytes of the outline file for outline.
std::string FormatOutline(const Outline& outline);

// Replaces every title of outline with the titles in bytes; each new title gets offset 0
// (the caller assigns offsets from the index). On a level error returns Corruption with the
// message above and leaves the titles read before the bad line in outline.
Status ParseOutline(std::string_view bytes, Outline* outline);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_OUTLINE_FILE_H_
