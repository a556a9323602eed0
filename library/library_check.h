// A read-only check of a library's files against every rule of their layout.
//
// CheckLibrary reads the outline, index and data files of one library and reports each broken
// rule as a LibraryProblem naming the file and the byte offset where it lies:
//   - the outline file parses (no level jump);
//   - the index holds exactly one 4-byte entry per outline line;
//   - every entry is -1 or the offset of a complete record, found by walking the data file's
//     records from offset 0 (a record is a signed 32-bit little-endian length N >= 1, then N bytes
//     ending in NUL);
//   - the data file is records laid end to end: no torn record at its end, no damaged bytes
//     between records (where the walk meets bytes that are no complete record, it goes on at the
//     next offset a title names that holds one, and reports the bytes skipped);
//   - no two titles share a record;
//   - no title's record holds a NUL before its closing one (its text would load cut short);
//   - no commit was left half done.
// It changes nothing on disk (unlike opening the library, it neither recovers nor truncates) and
// takes no lock, so it can look at a library a running program has open.
//
// Cost: one read of the outline and of the index, O(N log N) for N titles, and one walk of the
// data file front to back in 4 MiB blocks that reads each record's length and last byte and the
// whole text of each record a title names (for NULs inside it): about the file's size in a few
// large reads, the middle of large old records skipped.
#ifndef VELTRANE_LIBRARY_LIBRARY_CHECK_H_
#define VELTRANE_LIBRARY_LIBRARY_CHECK_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_paths.h"

namespace veltrane {

struct LibraryProblem {
  enum class Kind {
    kMissingFile,          // one of the three files does not exist or cannot be read
    kOutlineLevel,         // a line more than one level deeper than the line before it
    kIndexSize,            // index size not 4 x titles (or not a multiple of 4)
    kInvalidOffset,        // an index entry below -1
    kOffsetPastEnd,        // an index entry at or past the end of the data file
    kOffsetInsideRecord,   // an index entry that is not the start of a record
    kOffsetAtDamagedRecord,  // an index entry naming a record that is not complete
    kOffsetInDamagedBytes,   // an index entry inside bytes that are no record
    kSharedRecord,         // two titles with the same record
    kBadRecordLength,      // a record length below 1, or one that runs over later records
    kMissingNul,           // a record whose last byte is not NUL
    kTornTail,             // an incomplete record at the end of the data file
    kPendingCommit,        // a commit marker: the last save was interrupted after committing
    kNulInRecord,          // a title's record holds a NUL before its end: its text loads short
  };

  Kind kind;
  std::filesystem::path file;
  int64_t offset = -1;  // byte offset in file; -1 when the problem concerns the whole file
  std::string message;  // one sentence, without file name and offset (the caller adds them)
};

struct LibraryCheckResult {
  std::vector<LibraryProblem> problems;
  // Leftover temporary files of an uncommitted save: harmless (opening the library removes
  // them), listed for information only.
  std::vector<std::filesystem::path> leftovers;
  int32_t titles = 0;          // lines of the outline file
  int32_t titlesWithText = 0;  // index entries other than -1
  int64_t records = 0;         // complete records in the data file
  int64_t dataBytes = 0;
  int64_t unreferencedBytes = 0;  // bytes of complete records no title refers to
  // The index holds one entry per title: only then are the records no title names old ones
  // (without it, they may be all that is left of texts).
  bool indexFits = false;

  bool Sound() const { return problems.empty(); }
};

class Env;

// env: the file system (nullptr: the real one); only read through.
LibraryCheckResult CheckLibrary(const LibraryPaths& paths, Env* env = nullptr);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_LIBRARY_CHECK_H_
