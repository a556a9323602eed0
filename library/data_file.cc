/*
 * Writes, reads, walks and copies the length-prefixed text records of a data file. A length read
 * from disk is checked against the file size before it is used to size a buffer or to move on, and
 * a record's final NUL is checked before its text is accepted. Appending works at an end offset
 * the caller keeps and passes in, which advances only as records are written. Walking and copying
 * read ahead through a buffer, and the copier also holds back adjoining records to write them
 * together, so its last step must be a Flush.
 */
#include "library/data_file.h"

#include <algorithm>
#include <cstring>

#include "library/env.h"
#include "library/little_endian.h"

namespace veltrane {

namespace {

constexpr size_t kBlockSize = 1 << 20;

// Turns a short read into Corruption. The offset reported is that of the read itself, so for a
// record's body it is P + 4 rather than P.
Status ReadExactly(const RandomRWFile& file, const std::filesystem::path& name, uint64_t offset,
                   size_t n, char* out) {
  size_t got = 0;
  Status s = file.Read(offset, n, out, &got);
  if (!s.IsOk()) return s;
  if (got != n) {
    return DamagedRecord(static_cast<int64_t>(offset), name, "the file ended early");
  }
  return Status::Ok();
}

Status CheckRecordEnd(const char* record, size_t size, int64_t offset,
                      const std::filesystem::path& name) {
  if (record[size - 1] != '\0') return DamagedRecord(offset, name, "the record does not end with NUL");
  return Status::Ok();
}

// Small reads of a file through one window, for walking many short records.
class WindowedReader {
 public:
  // Keeps references to file and name, so both must outlive the reader.
  WindowedReader(const RandomRWFile& file, const std::filesystem::path& name, uint64_t size)
      : FFile(file), FName(name), FSize(size) {}

  // Copies n bytes (n <= the window) at offset, which lie inside the file, into out.
  Status Read(uint64_t offset, size_t n, char* out) {
    // A range only partly inside the window reloads it from offset. With a window over 0 to 65536,
    // a 4-byte read at 65534 ends at 65538 and so starts a new window at 65534.
    if (offset < FStart || offset + n > FStart + FWindow.size()) {
      FWindow.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, FSize - offset)));
      size_t got = 0;
      Status s = FFile.Read(offset, FWindow.size(), FWindow.data(), &got);
      // After a failed read the window is left empty, so a later call can't be served from bytes
      // that were not read.
      FWindow.resize(s.IsOk() ? got : 0);
      FStart = offset;
      if (!s.IsOk()) return s;
      if (got < n) return Status::IOError("Cannot read file " + FName.string(), "the file ended early");
    }
    std::memcpy(out, FWindow.data() + (offset - FStart), n);
    return Status::Ok();
  }

 private:
  static constexpr size_t kWindow = 64 << 10;
  const RandomRWFile& FFile;
  const std::filesystem::path& FName;
  uint64_t FSize;
  std::string FWindow;
  uint64_t FStart = 0;
};

}  // namespace

// The stored length counts the NUL: a text of 3 bytes stores 4, and the whole record takes 8.
// textLength must be below 2^31-1 for the sum to fit, which AppendRecord checks first.
void EncodeRecordHeader(int64_t textLength, char* out) {
  EncodeInt32LE(static_cast<int32_t>(textLength + 1), out);
}

Status DamagedRecord(int64_t offset, const std::filesystem::path& name, std::string reason) {
  return Status::Corruption(
      "Damaged text record at offset " + std::to_string(offset) + " in file " + name.string(),
      std::move(reason));
}

Status CheckRecordLength(int32_t length, int64_t offset, uint64_t fileSize,
                         const std::filesystem::path& name) {
  if (length <= 0) {
    return DamagedRecord(offset, name, "record length " + std::to_string(length) +
                                           (length < 0 ? " is negative" : " leaves no room for NUL"));
  }
  // Added in 64 bits, since an offset and a length both near 2^31 would overflow 32. A record at
  // 100 with length 4 ends at 108 and fits a file of exactly 108 bytes.
  const uint64_t end = static_cast<uint64_t>(offset) + kRecordHeaderSize + static_cast<uint64_t>(length);
  if (end > fileSize) {
    return DamagedRecord(offset, name, "record length " + std::to_string(length) +
                                           " runs past the end of the file (" +
                                           std::to_string(fileSize) + " bytes)");
  }
  return Status::Ok();
}

namespace {
// Both part of the message AppendRecord builds and the mark IsDataFileFull looks for, so the two
// must keep sharing this constant.
constexpr std::string_view kDataFileFull = ": the data file is larger than 2 GiB";
}  // namespace

bool IsDataFileFull(const Status& status) {
  return status.IsInvalidArgument() && status.Message().find(kDataFileFull) != std::string::npos;
}

size_t RecordToCopyLast(std::span<const uint64_t> sizes) {
  uint64_t start = 0;
  for (uint64_t size : sizes) {
    // start is where the current record would begin. Sizes 2^31-5, 5, 5 give starts 0, 2^31-5 and
    // 2^31; the third is too far, so position 0 is returned, and with that record last the starts
    // become 0, 5 and 10. Among equal largest sizes the first is chosen.
    if (start > static_cast<uint64_t>(kMaxRecordOffset)) {
      return size_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    }
    start += size;
  }
  return sizes.size();
}

Status AppendRecord(RandomRWFile* file, const std::filesystem::path& name, uint64_t* size,
                    std::string_view text, int32_t* offset) {
  // Limits only where the record starts; it may well end past 2^31-1.
  if (*size > static_cast<uint64_t>(kMaxRecordOffset)) {
    return Status::InvalidArgument(
        "Cannot store the text in file " + name.string() + std::string(kDataFileFull) +
            "; compact the library to make room",
        std::to_string(*size) + " bytes");
  }
  // The length field holds the size plus 1, so the longest text accepted is 2^31-2 bytes.
  if (text.size() >= static_cast<size_t>(INT32_MAX)) {
    return Status::InvalidArgument("Cannot store the text in file " + name.string() +
                                       ": a text must be shorter than 2 GiB",
                                   std::to_string(text.size()) + " bytes");
  }
  char header[kRecordHeaderSize];
  EncodeRecordHeader(static_cast<int64_t>(text.size()), header);
  static constexpr char kNul = '\0';
  const std::string_view pieces[] = {std::string_view(header, sizeof header), text,
                                     std::string_view(&kNul, 1)};
  Status s = file->Write(*size, pieces);
  if (!s.IsOk()) {
    // Cut the partial record off. Should that fail too, the torn tail stays unreferenced and
    // the next append goes after it.
    if (!file->Truncate(*size).IsOk()) {
      uint64_t now = 0;
      // Only a larger size is taken over, so *size can't slip back over records already stored.
      if (file->Size(&now).IsOk() && now > *size) *size = now;
    }
    // The caller gets the error of the write, whatever the truncation gave.
    return s;
  }
  *offset = static_cast<int32_t>(*size);
  *size += static_cast<uint64_t>(RecordSize(static_cast<int64_t>(text.size())));
  return Status::Ok();
}

Status ReadRecord(const RandomRWFile& file, const std::filesystem::path& name, uint64_t size,
                  int64_t offset, std::string* text) {
  text->clear();
  if (!RecordCanStartAt(offset, size)) {
    return DamagedRecord(offset, name, "no record can start there (the file has " +
                                           std::to_string(size) + " bytes)");
  }
  char header[kRecordHeaderSize];
  Status s = ReadExactly(file, name, static_cast<uint64_t>(offset), sizeof header, header);
  if (!s.IsOk()) return s;
  const int32_t length = DecodeInt32LE(header);
  // Must precede the resize: a damaged length then can't ask for more memory than the file has
  // bytes.
  s = CheckRecordLength(length, offset, size, name);
  if (!s.IsOk()) return s;
  text->resize(static_cast<size_t>(length));
  s = ReadExactly(file, name, static_cast<uint64_t>(offset) + kRecordHeaderSize, text->size(),
                  text->data());
  // The NUL confirmed here also bounds the strlen below.
  if (s.IsOk()) s = CheckRecordEnd(text->data(), text->size(), offset, name);
  if (!s.IsOk()) {
    text->clear();
    return s;
  }
  text->resize(std::strlen(text->data()));  // the text ends at its first NUL
  return Status::Ok();
}

Status ClaimedRecordEnd(const RandomRWFile& file, const std::filesystem::path& name, uint64_t size,
                        int64_t offset, uint64_t* end) {
  char header[kRecordHeaderSize];
  Status s = ReadExactly(file, name, static_cast<uint64_t>(offset), sizeof header, header);
  if (!s.IsOk()) return s;
  // Widened to 64 bits so that the sum below can't overflow. At offset 100 a length of 50 claims
  // up to 154, or up to 120 in a file of 120 bytes.
  const int64_t length = DecodeInt32LE(header);
  *end = length < 1 ? size
                    : std::min<uint64_t>(static_cast<uint64_t>(offset + kRecordHeaderSize + length), size);
  return Status::Ok();
}

Status WalkCompleteRecords(const RandomRWFile& file, const std::filesystem::path& name,
                           uint64_t size, uint64_t from, uint64_t* stop) {
  WindowedReader reader(file, name, size);
  uint64_t at = from;
  while (size - at >= static_cast<uint64_t>(kRecordHeaderSize)) {
    char header[kRecordHeaderSize];
    Status s = reader.Read(at, sizeof header, header);
    if (!s.IsOk()) return s;
    const int32_t length = DecodeInt32LE(header);
    // Compares with the bytes left after the header. In a file of 20 bytes, a record at 8 claiming
    // 20 bytes has only 8 left, so the walk stops at 8.
    if (length < 1 || static_cast<uint64_t>(length) > size - at - kRecordHeaderSize) break;
    const uint64_t end = at + kRecordHeaderSize + static_cast<uint64_t>(length);
    char last = 1;
    // Goes straight to the last byte; when that lies beyond the window, the text in between is
    // skipped unread.
    s = reader.Read(end - 1, 1, &last);
    if (!s.IsOk()) return s;
    if (last != '\0') break;
    // Advances only past a record that met all the checks, so on a break it still points at the
    // incomplete one.
    at = end;
  }
  *stop = at;
  return Status::Ok();
}

// Keeps a reference to source and the bare target pointer, so both must outlive the copier.
RecordCopier::RecordCopier(const RandomRWFile& source, std::filesystem::path name, uint64_t size,
                           WritableFile* target)
    : FSource(source), FName(std::move(name)), FSize(size), FTarget(target) {}

bool RecordCopier::InBlock(uint64_t at, uint64_t n) const {
  return at >= FBlockStart && at + n <= FBlockStart + FBlock.size();
}

Status RecordCopier::Flush() {
  if (FRunLength == 0) return Status::Ok();
  const std::string_view run(FBlock.data() + FRunStart, FRunLength);
  // Cleared before the append, so a failed run is not sent again by a later Flush. Its bytes are
  // already counted in FCopied, so copying can't go on after an error.
  FRunLength = 0;
  return FTarget->Append(run);
}

Status RecordCopier::Fill(uint64_t offset) {
  Status s = Flush();  // the pending run lives in the block about to be overwritten
  if (!s.IsOk()) return s;
  // Near the end of the file the block is shorter than kBlockSize. A short read shrinks it further
  // without an error, which is why Copy tests InBlock again after each Fill.
  FBlock.resize(static_cast<size_t>(std::min<uint64_t>(kBlockSize, FSize - offset)));
  size_t got = 0;
  s = FSource.Read(offset, FBlock.size(), FBlock.data(), &got);
  FBlock.resize(s.IsOk() ? got : 0);
  FBlockStart = offset;
  return s;
}

Status RecordCopier::Copy(int64_t offset, uint64_t* copiedTo) {
  if (!RecordCanStartAt(offset, FSize)) {
    return DamagedRecord(offset, FName, "no record can start there (the file has " +
                                            std::to_string(FSize) + " bytes)");
  }
  const uint64_t at = static_cast<uint64_t>(offset);
  if (!InBlock(at, kRecordHeaderSize)) {
    Status s = Fill(at);
    if (!s.IsOk()) return s;
    if (!InBlock(at, kRecordHeaderSize)) return DamagedRecord(offset, FName, "the file ended early");
  }
  const int32_t length = DecodeInt32LE(FBlock.data() + (at - FBlockStart));
  Status s = CheckRecordLength(length, offset, FSize, FName);
  if (!s.IsOk()) return s;
  const uint64_t total = kRecordHeaderSize + static_cast<uint64_t>(length);
  // A record longer than a block goes through FLarge and leaves the block as it is.
  if (total > kBlockSize) {
    if (FLarge.size() < total) FLarge.resize(total);
    s = ReadExactly(FSource, FName, at, total, FLarge.data());
    if (s.IsOk()) s = CheckRecordEnd(FLarge.data(), total, offset, FName);
    // The pending run holds earlier records, so it must go out first to keep the offsets already
    // handed out true.
    if (s.IsOk()) s = Flush();
    if (s.IsOk()) s = FTarget->Append(std::string_view(FLarge.data(), total));
    if (!s.IsOk()) return s;
  } else {
    if (!InBlock(at, total)) {
      // Restarting the block at this record makes room for all of it, since total is at most
      // kBlockSize here.
      s = Fill(at);
      if (!s.IsOk()) return s;
      if (!InBlock(at, total)) return DamagedRecord(offset, FName, "the file ended early");
    }
    const size_t start = static_cast<size_t>(at - FBlockStart);
    s = CheckRecordEnd(FBlock.data() + start, total, offset, FName);
    if (!s.IsOk()) return s;
    // A run can grow only while records touch in the block. Records at 0 (8 bytes) and 8 (10
    // bytes) form one run of 18; a next one at 30 sends that run out and starts another.
    if (FRunLength > 0 && FRunStart + FRunLength != start) {
      s = Flush();
      if (!s.IsOk()) return s;
    }
    if (FRunLength == 0) FRunStart = start;
    FRunLength += total;
  }
  *copiedTo = FCopied;
  // Counts pending bytes too, and from 0, so the offsets are positions in the target when it was
  // empty at the start.
  FCopied += total;
  return Status::Ok();
}

}  // namespace veltrane
