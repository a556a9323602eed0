// Where the user left each text: the caret and the first line on screen, kept in a side file
// beside the library (X.pos) so that a text opens where its reader stopped, also after a
// restart. The library's own three files are never touched.
//
// An entry is keyed by the text's record: its offset in the data file and its length in bytes.
// Records never move except by compaction (the window and the command line re-key the entries
// then), so the key
// stays right through renames, moves, additions and deletions of other titles; a text that was
// stored again has a new record and no entry, and opens at its start.
//
// The side file (all integers little-endian int32):
//   "VELTRANE POS 1\n"                      15 bytes
//   count                                   entries that follow
//   count x (offset, length, caret, top)    by offset, ascending, each offset once
//   checksum                                CRC-32C of every byte before it
// A missing, short, damaged or otherwise unexpected file reads as no entries: losing the places
// must never keep a library from opening. Saving writes X.pos.new, syncs it and renames it over
// X.pos, so a crash leaves the old file or the new one.
#ifndef VELTRANE_LIBRARY_READING_POSITIONS_H_
#define VELTRANE_LIBRARY_READING_POSITIONS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

class Env;

struct ReadingPosition {
  int32_t offset = -1;  // the text's record
  int32_t length = 0;   // the text's length in stored bytes
  int32_t caret = 0;    // character offsets into the text as the editor shows it
  int32_t top = 0;      // first character on screen
};

class ReadingPositions {
 public:
  // The entry for the record at offset when it still holds a text of length bytes.
  std::optional<ReadingPosition> Find(int32_t offset, int32_t length) const;
  // Adds the entry, or replaces the one with the same offset.
  void Set(const ReadingPosition& position);
  // Takes every entry out, for re-keying after a compaction.
  std::vector<ReadingPosition> TakeAll();

  // A compaction moves every record and keeps each text's length: the entries follow their
  // titles. Before it, TakeForCompaction takes every entry out and gives those of the outline's
  // titles with their titles; after it (whether it worked or not), PutBackAfterCompaction keys
  // them by the titles' offsets then. Entries of records no title names are dropped.
  using Moving = std::vector<std::pair<const Outline::Node*, ReadingPosition>>;
  Moving TakeForCompaction(const Outline& outline);
  void PutBackAfterCompaction(const Outline& outline, const Moving& moving);
  size_t Size() const { return (FEntries.size() - FBegin) / kEntrySize; }
  // Whether entries changed since the last Load or MarkSaved.
  bool Changed() const { return FChanged; }
  void MarkSaved() { FChanged = false; }

  // The side file of the library whose outline file is outline ("X.tre" -> "X.pos").
  static std::filesystem::path FileFor(const std::filesystem::path& outline);
  // Replaces the entries with the file's; a file that is missing or not sound gives none (and
  // Ok: nothing about it is worth a message).
  void Load(Env* env, const std::filesystem::path& file);
  // The file's bytes for the entries (kept apart from the writing, which may run elsewhere).
  std::string Encode() const;
  // Writes bytes to file atomically (temporary, sync, rename, folder sync).
  static Status Write(Env* env, const std::filesystem::path& file, const std::string& bytes);

 private:
  static constexpr size_t kEntrySize = 16;
  size_t LowerBound(int32_t offset) const;  // the first entry whose offset is not below offset
  ReadingPosition EntryAt(size_t i) const;

  // The entries as the file holds them, by offset: loading is one read and a check, and a
  // million places cost no more memory than their bytes.
  std::string FEntries;
  size_t FBegin = 0;  // where the first entry starts (after the file's header once loaded)
  bool FChanged = false;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_READING_POSITIONS_H_
