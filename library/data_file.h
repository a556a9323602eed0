// The data file (".dat"): text records laid end to end, no header.
//
//   record at offset P:
//     P + 0   4 bytes   N, signed 32-bit little-endian: the text length + 1
//     P + 4   N bytes   the text bytes, then one NUL (0x00)
//
// A title's text offset is P, the position of its record's N. Records are only ever appended; a
// text saved again gets a new record and the old one stays, unreferenced, until compaction.
// A title with empty text has no record. Offsets are signed 32-bit, so no record starts past
// 2^31-1. A record torn by a crash can only be the last one and is never referenced, because
// the data file is synced before any index pointing into it is committed; opening the library
// cuts it off.
#ifndef VELTRANE_LIBRARY_DATA_FILE_H_
#define VELTRANE_LIBRARY_DATA_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <span>
#include <string_view>

#include "library/status.h"

namespace veltrane {

class RandomRWFile;
class WritableFile;

inline constexpr int64_t kRecordHeaderSize = 4;
inline constexpr int64_t kMaxRecordOffset = INT32_MAX;

// Bytes a record of a text of textLength bytes takes: textLength + 5.
inline constexpr int64_t RecordSize(int64_t textLength) { return textLength + kRecordHeaderSize + 1; }

// True when offset could hold a record in a data file of dataSize bytes (the smallest record, an
// empty text, is 5 bytes). Says nothing about what is stored there.
inline constexpr bool RecordCanStartAt(int64_t offset, uint64_t dataSize) {
  return offset >= 0 && static_cast<uint64_t>(offset) + RecordSize(0) <= dataSize;
}

// Whether status is the refusal of an append because the data file already ends past the last
// offset a record may start at (AppendRecord, LibraryStore::SaveTitleText, AppendTexts).
bool IsDataFileFull(const Status& status);

// Compaction copies records one after another, and none may start past 2^31-1. Given the sizes
// of the records in the order they would be copied: sizes.size() when that order keeps every
// start within the limit, otherwise the position of the largest record, to be copied last
// instead (of all orders, that one puts the last start lowest, and every other record starts
// before it).
size_t RecordToCopyLast(std::span<const uint64_t> sizes);

// The 4 header bytes of the record for a text of textLength bytes.
void EncodeRecordHeader(int64_t textLength, char* out);

// Checks a record header read at offset in a file of fileSize bytes; Corruption naming the file
// and offset when the length is not positive or the record runs past the end of the file.
Status CheckRecordLength(int32_t length, int64_t offset, uint64_t fileSize,
                         const std::filesystem::path& name);

// Corruption naming the file and offset, for a record with the given reason.
Status DamagedRecord(int64_t offset, const std::filesystem::path& name, std::string reason);

// Appends text as one record at *size (the end of the file) in one gathered write, without
// syncing. InvalidArgument, and nothing written, when the record would start past 2^31-1 or the
// text is too long for a record. When the write fails the file is cut back to *size.
// On success *offset is the record's position and *size the new end.
Status AppendRecord(RandomRWFile* file, const std::filesystem::path& name, uint64_t* size,
                    std::string_view text, int32_t* offset);

// Reads the record at offset. *text is its text: the bytes up to the first NUL. Corruption naming
// the file and offset when the record cannot start there, its length is not positive, it runs
// past the end of the file or it does not end with NUL.
Status ReadRecord(const RandomRWFile& file, const std::filesystem::path& name, uint64_t size,
                  int64_t offset, std::string* text);

// Where the record at offset claims to end in a data file of size bytes: offset + 4 + its length,
// at most size. A length below 1 claims the rest of the file (whatever follows may still be its
// text). offset must satisfy RecordCanStartAt. Reads the 4 header bytes.
Status ClaimedRecordEnd(const RandomRWFile& file, const std::filesystem::path& name, uint64_t size,
                        int64_t offset, uint64_t* end);

// Walks the records from offset `from` (<= size) while each one is complete: a length N >= 1,
// N bytes inside the file, the last of them NUL. *stop is size when the walk reached the end of
// the file, else the offset of the first record that is not complete. Reads the length and last
// byte of each record through a window, so many short records cost one read.
Status WalkCompleteRecords(const RandomRWFile& file, const std::filesystem::path& name,
                           uint64_t size, uint64_t from, uint64_t* stop);

// Copies records from one data file to the end of another, as compaction does. Reads ahead in
// large blocks, and records that lie one after another in the source go out as one write straight
// from the block, so records visited in file order cost about what copying the file costs. One
// scratch buffer serves records longer than a block and is kept for the next.
class RecordCopier {
 public:
  RecordCopier(const RandomRWFile& source, std::filesystem::path name, uint64_t size,
               WritableFile* target);

  // Appends the record at offset, checked as ReadRecord checks it; *copiedTo is its offset in
  // the target. Records may stay in a pending write until Flush.
  Status Copy(int64_t offset, uint64_t* copiedTo);
  Status Flush();
  // Bytes copied so far.
  uint64_t Copied() const { return FCopied; }

 private:
  Status Fill(uint64_t offset);
  bool InBlock(uint64_t at, uint64_t n) const;

  const RandomRWFile& FSource;
  std::filesystem::path FName;
  uint64_t FSize;
  WritableFile* FTarget;
  std::string FBlock;
  uint64_t FBlockStart = 0;
  size_t FRunStart = 0;  // pending bytes of FBlock not yet handed to the target
  size_t FRunLength = 0;
  std::string FLarge;
  uint64_t FCopied = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_DATA_FILE_H_
