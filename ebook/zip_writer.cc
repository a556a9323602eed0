/*
 * Turns a sequence of entries into zip records and pushes them to a sink, either a growing string
 * or a temporary file that takes its final name on commit. Stored and deflated entries share one
 * path: a header with blank CRC and sizes goes out, the data follows through a single counter that
 * enforces the 32-bit limit, then the blanks are patched in place. The entry list built on the way
 * supplies the central directory, whose offsets come from that same counter. One entry is open at
 * a time, and the archive is finished once, after the last entry is closed.
 */
#include "ebook/zip_writer.h"

#include <system_error>

#include <zlib.h>

#include "ebook/zip_format.h"

namespace veltrane::ebook {
namespace {

using namespace zipformat;

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// The end record holds the entry count in 16 bits, so the 65536th entry is refused.
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kFileBuffer = 1 << 20;
constexpr size_t kOutChunk = 64 * 1024;

// UTF-8 on every platform, where path.string() would give the native narrow encoding on Windows.
// The copy is needed because u8string holds char8_t.
std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Status StringZipSink::Append(std::string_view bytes) {
  FBytes.append(bytes);
  return Status::Ok();
}

Status StringZipSink::WriteAt(uint64_t offset, std::string_view bytes) {
  // Without this check replace would grow the string when the bytes run over its end, turning a
  // patch into an append.
  if (offset + bytes.size() > FBytes.size()) {
    return Status::InvalidArgument("A zip header was written back past the archive's end");
  }
  FBytes.replace(offset, bytes.size(), bytes);
  return Status::Ok();
}

FileZipSink::FileZipSink(std::filesystem::path file) : FFile(std::move(file)) {
  FTemporary = FFile;
  FTemporary += ".part";
}

FileZipSink::~FileZipSink() {
  if (FOpen) {
    // Closed here rather than by the member's own destructor: FBuffer is destroyed before FOut,
    // and Windows does not remove a file that is still open.
    FOut.close();
    std::error_code ec;
    std::filesystem::remove(FTemporary, ec);
  }
}

Status FileZipSink::Open() {
  FBuffer = std::make_unique<char[]>(kFileBuffer);
  // Set before open, since a file stream may ignore a buffer offered later.
  FOut.rdbuf()->pubsetbuf(FBuffer.get(), kFileBuffer);
  FOut.open(FTemporary, std::ios::binary | std::ios::trunc);
  if (!FOut) return Status::IOError("Cannot create file " + PathText(FFile));
  FOpen = true;
  return Status::Ok();
}

Status FileZipSink::WriteError() const {
  return Status::IOError("Cannot write file " + PathText(FFile));
}

Status FileZipSink::Append(std::string_view bytes) {
  FOut.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return FOut ? Status::Ok() : WriteError();
}

Status FileZipSink::WriteAt(uint64_t offset, std::string_view bytes) {
  // Appends continue from the stream's position, so it goes back to the end after the patch. A
  // failure in any of these steps stays in the stream state and shows in the one check below.
  const std::streampos end = FOut.tellp();
  FOut.seekp(static_cast<std::streamoff>(offset));
  FOut.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FOut.seekp(end);
  return FOut ? Status::Ok() : WriteError();
}

Status FileZipSink::Commit() {
  // Closing flushes what is still buffered, so a full disk can first show here, before the old
  // file is replaced.
  FOut.close();
  if (!FOut) return WriteError();
  std::error_code ec;
  std::filesystem::rename(FTemporary, FFile, ec);
  if (ec) return Status::IOError("Cannot create file " + PathText(FFile), ec.message());
  // Cleared only after the rename: on the earlier returns the destructor still removes the
  // temporary file.
  FOpen = false;
  return Status::Ok();
}

ZipWriter::ZipWriter(ZipSink* sink, int level)
    : FSink(sink), FLevel(level), FStream(std::make_unique<z_stream_s>()) {}

ZipWriter::~ZipWriter() {
  if (FInEntry) deflateEnd(FStream.get());
}

// Packs the date as 7 bits of year since 1980, 4 of month, 5 of day, and the time with seconds
// halved: 59 is kept as 29 and reads back as 58. Local headers and the directory both read these
// fields, so set the time before the first entry or they will differ.
void ZipWriter::SetTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) year = 1980;
  FDosDate = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  FDosTime = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// All bytes that lengthen the archive pass here; patches go straight to the sink because they add
// nothing. Keeping FPosition within 32 bits is what makes the later casts of offsets and
// compressed sizes lossless.
Status ZipWriter::Emit(std::string_view bytes) {
  if (FPosition + bytes.size() > kMax32) {
    return Status::InvalidArgument("The e-book is too large for a zip archive (over 4 GiB)");
  }
  FPosition += bytes.size();
  return FSink->Append(bytes);
}

Status ZipWriter::StartEntry(std::string_view name, uint16_t method) {
  if (FInEntry || FFinished) return Status::InvalidArgument("A zip entry was begun out of turn");
  if (FEntries.size() >= kMaxEntries) {
    return Status::InvalidArgument("The e-book has too many parts for a zip archive");
  }
  // The offset is taken before the header is emitted, so it points at the header itself. A first
  // entry named "mimetype" with 20 bytes stored has offset 0, a header of 30 + 8 bytes, and leaves
  // the next entry at 58.
  FEntries.push_back(Entry{std::string(name), method, 0, 0, 0, FPosition});
  std::string header;
  Put32(&header, kLocalSignature);
  Put16(&header, 20);
  Put16(&header, kFlagUtf8);
  Put16(&header, method);
  Put16(&header, FDosTime);
  Put16(&header, FDosDate);
  Put32(&header, 0);  // crc, sizes: written back by FinishEntry
  Put32(&header, 0);
  Put32(&header, 0);
  Put16(&header, static_cast<uint16_t>(name.size()));
  Put16(&header, 0);
  header.append(name);
  FInEntry = true;
  return Emit(header);
}

Status ZipWriter::FinishEntry() {
  FInEntry = false;
  const Entry& e = FEntries.back();
  // Only the uncompressed size needs a check: highly compressible data can pass 4 GiB while the
  // archive stays small.
  if (e.size > kMax32) return Status::InvalidArgument("A part of the e-book is over 4 GiB");
  std::string fields;
  Put32(&fields, e.crc);
  Put32(&fields, static_cast<uint32_t>(e.compressed));
  Put32(&fields, static_cast<uint32_t>(e.size));
  // The CRC follows the signature (4 bytes) and five 16-bit fields: 4 + 5 * 2 = 14.
  return FSink->WriteAt(e.offset + 14, fields);
}

Status ZipWriter::AddStored(std::string_view name, std::string_view data) {
  Status status = StartEntry(name, kStored);
  if (!status.IsOk()) return status;
  Entry& e = FEntries.back();
  e.crc = static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  e.compressed = e.size = data.size();
  status = Emit(data);
  if (!status.IsOk()) return status;
  return FinishEntry();
}

// When Write fails the entry stays open, so further entries and Finish are refused and the
// destructor frees the zlib stream.
Status ZipWriter::Add(std::string_view name, std::string_view data) {
  Status status = Begin(name);
  if (status.IsOk()) status = Write(data);
  if (status.IsOk()) status = End();
  return status;
}

Status ZipWriter::Begin(std::string_view name) {
  Status status = StartEntry(name, kDeflated);
  if (!status.IsOk()) return status;
  *FStream = z_stream_s{};
  // Raw deflate (no zlib header), as zip entries hold it.
  if (deflateInit2(FStream.get(), FLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    // No stream was set up, so the destructor must not try to end one.
    FInEntry = false;
    return Status::InvalidArgument("Cannot start compressing a part of the e-book");
  }
  FOut.resize(kOutChunk);
  return Status::Ok();
}

Status ZipWriter::Deflate(std::string_view data, int flush) {
  z_stream_s& z = *FStream;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(FOut.data());
    z.avail_out = static_cast<uInt>(FOut.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) return Status::InvalidArgument("Compressing a part of the e-book failed");
    const size_t produced = FOut.size() - z.avail_out;
    if (produced > 0) {
      FEntries.back().compressed += produced;
      Status status = Emit(std::string_view(FOut.data(), produced));
      if (!status.IsOk()) return status;
    }
    // When finishing, only Z_STREAM_END shows that the last bytes are out. Otherwise a full output
    // buffer means zlib may hold more, so another round runs even with no input left; that round
    // may return Z_BUF_ERROR, which is harmless.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  return Status::Ok();
}

Status ZipWriter::Write(std::string_view data) {
  if (!FInEntry) return Status::InvalidArgument("A zip entry was written before it was begun");
  Entry& e = FEntries.back();
  // The CRC covers the uncompressed bytes and carries on from the previous piece, starting at 0.
  e.crc = static_cast<uint32_t>(
      crc32_z(e.crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  e.size += data.size();
  // zlib takes at most 4 GiB - 1 at a time.
  while (!data.empty()) {
    const size_t n = std::min<size_t>(data.size(), 1u << 30);
    Status status = Deflate(data.substr(0, n), Z_NO_FLUSH);
    if (!status.IsOk()) return status;
    data.remove_prefix(n);
  }
  return Status::Ok();
}

Status ZipWriter::End() {
  if (!FInEntry) return Status::InvalidArgument("A zip entry was ended before it was begun");
  Status status = Deflate({}, Z_FINISH);
  // Runs before the status check so that the stream is freed on both paths; FInEntry is then
  // cleared, which keeps the destructor from ending it again.
  deflateEnd(FStream.get());
  if (!status.IsOk()) {
    FInEntry = false;
    return status;
  }
  return FinishEntry();
}

Status ZipWriter::Finish() {
  if (FInEntry || FFinished) return Status::InvalidArgument("The zip archive was finished out of turn");
  FFinished = true;
  // The directory's offset, taken before Emit moves the position past it.
  const uint64_t start = FPosition;
  std::string directory;
  for (const Entry& e : FEntries) {
    Put32(&directory, kCentralSignature);
    Put16(&directory, 20);  // made by: MS-DOS attributes, version 2.0
    Put16(&directory, 20);
    Put16(&directory, kFlagUtf8);
    Put16(&directory, e.method);
    Put16(&directory, FDosTime);
    Put16(&directory, FDosDate);
    Put32(&directory, e.crc);
    Put32(&directory, static_cast<uint32_t>(e.compressed));
    Put32(&directory, static_cast<uint32_t>(e.size));
    Put16(&directory, static_cast<uint16_t>(e.name.size()));
    // Lengths of the extra field and comment, disk number, internal and external attributes: none
    // are used.
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put32(&directory, 0);
    Put32(&directory, static_cast<uint32_t>(e.offset));
    directory.append(e.name);
  }
  Status status = Emit(directory);
  if (!status.IsOk()) return status;
  std::string end;
  Put32(&end, kEndSignature);
  Put16(&end, 0);
  Put16(&end, 0);
  // Entries on this disk and in total, equal because the archive is a single volume.
  Put16(&end, static_cast<uint16_t>(FEntries.size()));
  Put16(&end, static_cast<uint16_t>(FEntries.size()));
  Put32(&end, static_cast<uint32_t>(directory.size()));
  Put32(&end, static_cast<uint32_t>(start));
  Put16(&end, 0);
  return Emit(end);
}

}  // namespace veltrane::ebook
