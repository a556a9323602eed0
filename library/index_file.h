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
#include <span>
#include <string>
#include <string_view>

#include "library/data_file.h"
#include "library/little_endian.h"
#include "library/outline.h"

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
  int32_t furthest = -1;       // the largest offset given to a title; -1 when none has text
};

// Gives title i (pre-order) entry i's offset. Titles past the last entry, and entries that can
// name no record in a data file of dataSize bytes (below -1, or fewer than 5 bytes before the
// end), get -1: such offsets would otherwise come to point into records appended later.
IndexFit ApplyIndex(std::string_view bytes, uint64_t dataSize, Outline* outline);

// The offsets ApplyIndex gives, one title after another, for code that meets the titles in
// pre-order anyway (the outline reader).
class IndexReader {
 public:
  IndexReader(std::string_view bytes, uint64_t dataSize) : FBytes(bytes), FDataSize(dataSize) {
    const size_t whole = bytes.size() / kIndexEntrySize;
    FFit.entries = whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
    FFit.trailingBytes = bytes.size() % kIndexEntrySize != 0;
  }

  // The next title's offset.
  int32_t Next() {
    if (FNext >= FFit.entries) return Outline::kNoText;
    int32_t offset = DecodeInt32LE(FBytes.data() + size_t(FNext++) * kIndexEntrySize);
    if (offset != Outline::kNoText && !RecordCanStartAt(offset, FDataSize)) {
      ++FFit.outOfRange;
      offset = Outline::kNoText;
    }
    FFit.furthest = std::max(FFit.furthest, offset);
    return offset;
  }

  // Next() for each of lines, into its offset: the same, in a loop that keeps the reader's
  // state in registers and decides without branches.
  void Fill(std::span<Outline::LoadLine> lines) {
    int32_t next = FNext;
    int32_t outOfRange = FFit.outOfRange;
    int32_t furthest = FFit.furthest;
    const char* const bytes = FBytes.data();
    for (Outline::LoadLine& line : lines) {
      int32_t offset = Outline::kNoText;
      if (next < FFit.entries) {
        offset = DecodeInt32LE(bytes + size_t(next++) * kIndexEntrySize);
        // RecordCanStartAt, with & and | so that nothing branches on the entry.
        const bool keep = (offset == Outline::kNoText) |
                          ((offset >= 0) & (uint64_t(uint32_t(offset)) + RecordSize(0) <= FDataSize));
        outOfRange += int32_t(!keep);
        offset |= -int32_t(!keep);  // -1 when not kept
        furthest = std::max(furthest, offset);
      }
      line.offset = offset;
    }
    FNext = next;
    FFit.outOfRange = outOfRange;
    FFit.furthest = furthest;
  }

  // How the index fitted an outline of `titles` titles, all of which were given an offset.
  IndexFit Fit(int32_t titles) const {
    IndexFit fit = FFit;
    fit.titles = titles;
    return fit;
  }

 private:
  std::string_view FBytes;
  uint64_t FDataSize;
  int32_t FNext = 0;
  IndexFit FFit;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_INDEX_FILE_H_
