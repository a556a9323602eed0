// Writing a zip archive as e-book containers need it: entries stored or deflated, written one
// after another as a stream (an entry's data is never held whole), the central directory at the
// end. No Zip64: an archive or entry past 4 GiB, or more than 65535 entries, is refused.
//
// Each entry's local header is written first with its CRC and sizes left zero and filled in
// once the entry ends (the sink writes back at that offset), so no data descriptors follow the
// data: readers that need sizes up front (the e-book's first entry, "mimetype") find them.
//
// Errors come from the sink, or InvalidArgument for a misuse or an archive too large.
#ifndef VELTRANE_EBOOK_ZIP_WRITER_H_
#define VELTRANE_EBOOK_ZIP_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/status.h"

struct z_stream_s;

namespace veltrane::ebook {

// Where an archive's bytes go: appended in order, with a few writes back into bytes already
// written (the headers).
class ZipSink {
 public:
  virtual ~ZipSink() = default;
  virtual Status Append(std::string_view bytes) = 0;
  virtual Status WriteAt(uint64_t offset, std::string_view bytes) = 0;
};

// An archive in memory (tests, benchmarks).
class StringZipSink : public ZipSink {
 public:
  Status Append(std::string_view bytes) override;
  Status WriteAt(uint64_t offset, std::string_view bytes) override;
  const std::string& Bytes() const { return FBytes; }
  std::string Take() { return std::move(FBytes); }

 private:
  std::string FBytes;
};

// An archive written to a file: created as "NAME.part" beside it and renamed over it by Commit,
// so a failed or cancelled export leaves any old file as it was. The destructor removes the
// temporary file when Commit did not run.
class FileZipSink : public ZipSink {
 public:
  explicit FileZipSink(std::filesystem::path file);
  ~FileZipSink() override;
  FileZipSink(const FileZipSink&) = delete;
  FileZipSink& operator=(const FileZipSink&) = delete;

  Status Open();
  Status Append(std::string_view bytes) override;
  Status WriteAt(uint64_t offset, std::string_view bytes) override;
  Status Commit();

 private:
  Status WriteError() const;
  std::filesystem::path FFile;
  std::filesystem::path FTemporary;
  std::ofstream FOut;
  std::unique_ptr<char[]> FBuffer;
  bool FOpen = false;
};

class ZipWriter {
 public:
  // level: zlib's compression level for deflated entries (0-9, -1 its default).
  static constexpr int kDefaultLevel = 6;
  explicit ZipWriter(ZipSink* sink, int level = kDefaultLevel);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The time every entry carries (local time fields), default 1980-01-01 00:00.
  void SetTime(int year, int month, int day, int hour, int minute, int second);

  // A whole entry, stored without compression.
  Status AddStored(std::string_view name, std::string_view data);
  // A whole deflated entry.
  Status Add(std::string_view name, std::string_view data);
  // A deflated entry written in pieces: Begin, any number of Write, End.
  Status Begin(std::string_view name);
  Status Write(std::string_view data);
  Status End();
  // Writes the central directory; no entry may be added afterwards.
  Status Finish();

 private:
  struct Entry {
    std::string name;
    uint16_t method;
    uint32_t crc;
    uint64_t compressed;
    uint64_t size;
    uint64_t offset;
  };
  Status StartEntry(std::string_view name, uint16_t method);
  Status FinishEntry();
  Status Emit(std::string_view bytes);
  Status Deflate(std::string_view data, int flush);

  ZipSink* FSink;
  int FLevel;
  uint16_t FDosTime = 0;
  uint16_t FDosDate = 33;  // 1980-01-01
  uint64_t FPosition = 0;
  std::vector<Entry> FEntries;
  bool FInEntry = false;
  bool FFinished = false;
  std::unique_ptr<z_stream_s> FStream;
  std::string FOut;
};

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_ZIP_WRITER_H_
