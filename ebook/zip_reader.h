// Reading a zip archive held in memory (an e-book is read whole: it is small beside its text).
//
// Open reads the central directory and checks every entry: a name that is absolute, has a drive
// letter or a ".." part, or holds a NUL or a backslash is refused (an archive naming places
// outside itself is not taken apart, nor trusted elsewhere); so are encrypted entries, methods
// other than stored and deflate, and entries whose data would lie outside the archive. Read
// inflates one entry and checks its CRC and size. A part that would expand past kMaxPartSize,
// or past kMaxRatio times its compressed size once it is over kRatioFloor, is refused while
// it is being inflated, never after: the declared sizes are not trusted.
//
// Errors are Corruption with the message "Cannot read file NAME" and what is wrong as the reason.
#ifndef VELTRANE_EBOOK_ZIP_READER_H_
#define VELTRANE_EBOOK_ZIP_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/status.h"

namespace veltrane::ebook {

inline constexpr uint64_t kMaxPartSize = 512ull << 20;
inline constexpr uint64_t kMaxRatio = 100;
// Small parts may compress very well (a page of markup): the ratio counts past this size.
inline constexpr uint64_t kRatioFloor = 1ull << 20;

struct ZipEntry {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t dataOffset = 0;  // where the entry's data starts in the archive
};

class ZipReader {
 public:
  // bytes must stay alive while the reader is used; fileName is for the messages.
  Status Open(std::string_view bytes, std::string fileName);

  const std::vector<ZipEntry>& Entries() const { return FEntries; }
  // The entry of that exact name, or nullptr.
  const ZipEntry* Find(std::string_view name) const;
  // The entry's data, inflated and checked.
  Status Read(const ZipEntry& entry, std::string* data) const;
  // Read of the entry of that name; NotFound when there is none.
  Status Read(std::string_view name, std::string* data) const;

  // A Corruption status naming the archive, with reason.
  Status Damaged(std::string reason) const;

 private:
  std::string_view FBytes;
  std::string FFileName;
  std::vector<ZipEntry> FEntries;
};

// Whether a name inside an archive stays inside it (no absolute path, drive, ".." or NUL).
bool IsSafeEntryName(std::string_view name);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_ZIP_READER_H_
