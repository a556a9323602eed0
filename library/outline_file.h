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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/index_file.h"
#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

// The bytes of the outline file for outline.
std::string FormatOutline(const Outline& outline);

// Replaces every title of outline with the titles in bytes; each new title gets offset 0
// (the caller assigns offsets from the index). On a level error returns Corruption with the
// message above and leaves the titles read before the bad line in outline.
Status ParseOutline(std::string_view bytes, Outline* outline);

// The same, and each title gets its offset from the index file's bytes as it is read, as
// ApplyIndex (index_file.h) would give it for a data file of dataSize bytes; *fit says how the
// index fitted (after a level error it counts entries past the bad line too).
Status ParseOutline(std::string_view bytes, std::string_view index, uint64_t dataSize,
                    Outline* outline, IndexFit* fit);

// ParseOutline with the index for the outline file's bytes as read pieces them out: the file is
// read through a buffer of a few hundred KiB (longer only for a longer line), never whole, and
// each title gets the next offset from index. A read error (of either file) is returned as it
// came, with the titles read before it in outline.
Status ReadOutline(const ReadPiece& read, IndexReader* index, Outline* outline);

// Takes the next piece of a file being written.
using WritePiece = std::function<Status(std::string_view piece)>;

// Makes the index file's bytes (FormatIndex), and the outline file's (FormatOutline) when
// outlineFile is set, in one walk over the titles, and hands them out in order in pieces of a
// few hundred KiB from buffers reused for each piece. Stops at the first error a piece returns.
Status WriteOutlineAndIndex(const Outline& outline, const WritePiece& outlineFile,
                            const WritePiece& indexFile);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_OUTLINE_FILE_H_
