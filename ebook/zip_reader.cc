/*
 * Reads a zip archive held in memory. Open finds the end record, walks the central directory and
 * fills FEntries, refusing the archive at the first entry that breaks a rule. Read relies on that:
 * it takes offsets and the compression method as checked, then extracts the part under a size
 * limit and compares its length and CRC with the directory's.
 */
#include "ebook/zip_reader.h"

#include <algorithm>

#include <zlib.h>

#include "ebook/zip_format.h"

namespace veltrane::ebook {

using namespace zipformat;

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  if (name.size() >= 2 && name[1] == ':') return false;
  // Whole path components are compared, so "a/../b" is refused and "a..b/c" passes.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

Status ZipReader::Damaged(std::string reason) const {
  return Status::Corruption("Cannot read file " + FFileName, std::move(reason));
}

Status ZipReader::Open(std::string_view bytes, std::string fileName) {
  FBytes = bytes;
  FFileName = std::move(fileName);
  FEntries.clear();
  if (bytes.size() < kEndSize) return Damaged("not a zip archive");
  // The end record is within the last 64 KiB + its size (its comment is at most 65535 bytes).
  const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  size_t end = std::string_view::npos;
  // Searches backwards. at-- runs before the body, so the first position tried is size - 22, and
  // position 0 is still reached: for a 22-byte file at starts at 1 and 0 is tested.
  for (size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (Get32(bytes, at) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) {
    return Damaged(bytes.substr(0, 4) == "PK\3\4" ? "the zip archive is damaged (no directory)"
                                                  : "not a zip archive");
  }
  const uint16_t count = Get16(bytes, end + 10);
  const uint32_t directorySize = Get32(bytes, end + 12);
  const uint32_t directoryOffset = Get32(bytes, end + 16);
  // These values are the Zip64 markers for fields kept in another record, which is not read here.
  if (count == 0xFFFF || directoryOffset == 0xFFFFFFFFu) {
    return Damaged("zip archives over 4 GiB are not supported");
  }
  // Added in 64 bits, since two 32-bit values could wrap round and pass the test.
  if (static_cast<uint64_t>(directoryOffset) + directorySize > end) {
    return Damaged("the zip archive is damaged (directory outside the file)");
  }
  size_t at = directoryOffset;
  FEntries.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    // end bounds the walk, so the fixed 46 bytes are known to be there before the fields are read;
    // the variable lengths are tested again through next.
    if (at + kCentralSize > end || Get32(bytes, at) != kCentralSignature) {
      return Damaged("the zip archive is damaged (directory entry " + std::to_string(i) + ")");
    }
    ZipEntry e;
    e.flags = Get16(bytes, at + 8);
    e.method = Get16(bytes, at + 10);
    e.crc = Get32(bytes, at + 16);
    e.compressed = Get32(bytes, at + 20);
    e.size = Get32(bytes, at + 24);
    const size_t nameLength = Get16(bytes, at + 28);
    const size_t extraLength = Get16(bytes, at + 30);
    const size_t commentLength = Get16(bytes, at + 32);
    const uint64_t local = Get32(bytes, at + 42);
    const size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > end) return Damaged("the zip archive is damaged (directory entry cut short)");
    e.name.assign(bytes.substr(at + kCentralSize, nameLength));
    at = next;
    if (!IsSafeEntryName(e.name)) {
      return Damaged("the archive names a file outside itself: " + e.name);
    }
    if (e.flags & kFlagEncrypted) return Damaged("the part " + e.name + " is encrypted");
    if (e.method != kStored && e.method != kDeflated) {
      return Damaged("the part " + e.name + " uses an unsupported compression method " +
                     std::to_string(e.method));
    }
    if (local + kLocalSize > bytes.size() || Get32(bytes, local) != kLocalSignature) {
      return Damaged("the zip archive is damaged (no local header for " + e.name + ")");
    }
    // The lengths come from the local header because its extra field can differ from the
    // directory's. A header at 0 with an 8-byte name and no extra puts the data at 0 + 30 + 8 =
    // 38.
    e.dataOffset = local + kLocalSize + Get16(bytes, local + 26) + Get16(bytes, local + 28);
    if (e.dataOffset + e.compressed > bytes.size()) {
      return Damaged("the zip archive is damaged (the part " + e.name + " is cut short)");
    }
    if (e.method == kStored && e.compressed != e.size) {
      return Damaged("the zip archive is damaged (sizes of " + e.name + " disagree)");
    }
    FEntries.push_back(std::move(e));
  }
  return Status::Ok();
}

const ZipEntry* ZipReader::Find(std::string_view name) const {
  for (const ZipEntry& e : FEntries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

Status ZipReader::Read(std::string_view name, std::string* data) const {
  const ZipEntry* entry = Find(name);
  if (entry == nullptr) {
    return Status::NotFound("Cannot read file " + FFileName,
                            "the e-book has no part " + std::string(name));
  }
  return Read(*entry, data);
}

// *data is assigned after the last check, so a failure leaves it as it was.
Status ZipReader::Read(const ZipEntry& entry, std::string* data) const {
  const std::string_view in = FBytes.substr(entry.dataOffset, entry.compressed);
  // Sizes up to kRatioFloor are exempt from the ratio, and an empty compressed part counts as one
  // byte.
  auto tooLarge = [&](uint64_t size) {
    return size > kMaxPartSize ||
           (size > kRatioFloor && size > kMaxRatio * std::max<uint64_t>(entry.compressed, 1));
  };
  auto bomb = [&] {
    return Damaged("the part " + entry.name + " expands too far (over 512 MiB or 100 times " +
                   "its compressed size); it is not read");
  };
  if (tooLarge(entry.size)) return bomb();
  std::string out;
  if (entry.method == kStored) {
    out.assign(in);
  } else {
    z_stream z{};
    // Negative window bits select raw deflate, as zip parts carry no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Damaged("cannot start inflating");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    // Grown as the data comes, from the declared size: a wrong size costs time, not safety.
    out.resize(std::min<uint64_t>(std::max<uint64_t>(entry.size, 64), kRatioFloor) + 1);
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
      // A full buffer means more output may come. The limit is tested before doubling, and the cap
      // of kMaxPartSize + 1 is itself over the limit, so a buffer filled at the cap ends here
      // instead of growing by nothing.
      if (produced == out.size()) {
        if (tooLarge(produced)) {
          inflateEnd(&z);
          return bomb();
        }
        out.resize(std::min<uint64_t>(out.size() * 2, kMaxPartSize + 1));
      }
      z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      z.avail_out = static_cast<uInt>(out.size() - produced);
      rc = inflate(&z, Z_NO_FLUSH);
      produced = out.size() - z.avail_out;
      if (rc == Z_STREAM_END) break;
      // Z_BUF_ERROR with room left means the input was used up before the stream ended; with no
      // room left the loop goes round and grows the buffer.
      if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // input ran out
      if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
      return Damaged("the part " + entry.name + " is damaged (its compressed data is broken)");
    }
    // The test in the loop runs just when the buffer is full, so the final size needs its own.
    if (tooLarge(produced)) return bomb();
    out.resize(produced);
  }
  if (out.size() != entry.size) {
    return Damaged("the part " + entry.name + " is damaged (its size is wrong)");
  }
  if (crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != entry.crc) {
    return Damaged("the part " + entry.name + " is damaged (checksum mismatch)");
  }
  *data = std::move(out);
  return Status::Ok();
}

}  // namespace veltrane::ebook
