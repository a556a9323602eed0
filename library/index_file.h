// The index file (".idx"): one text offset per title, in pre-order, nothing else.
//
//   byte 4*i .. 4*i+3   title i's text offset, signed 32-bit little-endian;
//                       -1 (FF FF FF FF) for a title without text
//
// No header, no count: the size is 4 x (number of titles), and entry i belongs to line i of the
// outline file, so both files are always committed together.
#ifndef VELTRANE_LIBRARY_INDEX_FILE_H_
#define VELTRANE_LIBRARY_INDEX_FILE_H_

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "library/data_file.h"
#include "library/little_endian.h"
#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

inline constexpr size_t kIndexEntrySize = 4;

// The index file's bytes for outline's titles in pre-order (one walk, one allocation).
std::string FormatIndex(const Outline& outline);

// Appends one entry to index bytes being built.
void AppendIndexEntry(std::string* index, int32_t offset);

// How an index file fitted the outline it was applied to.
struct IndexFit {
  int32_t titles = 0;          // titles in the outline
  int32_t entries = 0;         // whole entries in the file
  bool trailingBytes = false;  // the size is not a multiple of 4
  int32_t outOfRange = 0;      // entries that can name no record of the data file
  int32_t pastEnd = 0;         // of those, entries at or past the data file's end (it is short)
  int32_t furthest = -1;       // the largest offset given to a title; -1 when none has text
};

// Gives title i (pre-order) entry i's offset. Titles past the last entry, and entries that can
// name no record in a data file of dataSize bytes (below -1, or fewer than 5 bytes before the
// end), get -1: such offsets would otherwise come to point into records appended later.
IndexFit ApplyIndex(std::string_view bytes, uint64_t dataSize, Outline* outline);

// Fills up to n bytes at out with the next bytes of a file; *got is 0 only at its end.
using ReadPiece = std::function<Status(char* out, size_t n, size_t* got)>;

// The offsets ApplyIndex gives, title after title, for code that meets the titles in pre-order
// anyway (the outline reader): from index bytes in memory, or from an index file read piece by
// piece through a small buffer.
class IndexReader {
 public:
  IndexReader(std::string_view bytes, uint64_t dataSize);
  // size: the file's size; fewer bytes than that at its end count as a shorter file.
  IndexReader(ReadPiece read, uint64_t size, uint64_t dataSize);

  // Gives lines their offsets, the next entries one each (-1 past the last). The loop keeps the
  // reader's state in registers and decides without branches. A failed read is returned.
  Status Fill(std::span<Outline::LoadLine> lines);

  // How the index fitted an outline of `titles` titles, all of which were given an offset.
  IndexFit Fit(int32_t titles) const {
    IndexFit fit = FFit;
    fit.titles = titles;
    return fit;
  }

 private:
  Status Refill();

  ReadPiece FRead;
  std::unique_ptr<char[]> FBuffer;  // the pieces read
  const char* FWindow = nullptr;    // the entries at hand
  int32_t FWindowEntries = 0;
  int32_t FAt = 0;                  // the next entry in the window
  int32_t FBefore = 0;              // entries before the window
  uint64_t FDataSize;
  IndexFit FFit;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_INDEX_FILE_H_
