/*
 * Keeps reading positions as one string of 16-byte records sorted by offset, in the same layout in
 * memory as in the side file. Lookups and updates binary-search that string in place, and FBegin
 * marks where the records start: 19 after a successful Load, whose header stays in front, and 0
 * otherwise. Load accepts a file only as a whole, after checking its size, checksum and order,
 * because the searches rely on sorted offsets. Around a compaction, TakeForCompaction must run
 * while the outline still has its old offsets and PutBackAfterCompaction once it has the new ones.
 * Encode builds the bytes that Write then puts in place through a temporary file.
 */
#include "library/reading_positions.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "library/crc32c.h"
#include "library/env.h"
#include "library/library_paths.h"
#include "library/little_endian.h"

namespace veltrane {

namespace {

constexpr std::string_view kMagic = "VELTRANE POS 1\n";

uint32_t Checksum(std::string_view bytes) { return ExtendCrc32c(0, bytes); }

void EncodeEntry(const ReadingPosition& entry, char* p) {
  EncodeInt32LE(entry.offset, p);
  EncodeInt32LE(entry.length, p + 4);
  EncodeInt32LE(entry.caret, p + 8);
  EncodeInt32LE(entry.top, p + 12);
}

}  // namespace

ReadingPosition ReadingPositions::EntryAt(size_t i) const {
  const char* p = FEntries.data() + FBegin + i * kEntrySize;
  return {DecodeInt32LE(p), DecodeInt32LE(p + 4), DecodeInt32LE(p + 8), DecodeInt32LE(p + 12)};
}

size_t ReadingPositions::LowerBound(int32_t offset) const {
  size_t low = 0, high = Size();
  while (low < high) {
    // With low 0 and high 3, mid is 1; an entry there below offset moves low to 2, otherwise high
    // becomes 1. The result is Size() when every entry is below offset.
    const size_t mid = low + (high - low) / 2;
    if (DecodeInt32LE(FEntries.data() + FBegin + mid * kEntrySize) < offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

std::optional<ReadingPosition> ReadingPositions::Find(int32_t offset, int32_t length) const {
  const size_t i = LowerBound(offset);
  if (i == Size()) return std::nullopt;
  const ReadingPosition entry = EntryAt(i);
  // The length must match too: an entry at the same offset with another length counts as not
  // found, though Set would replace it.
  if (entry.offset != offset || entry.length != length) return std::nullopt;
  return entry;
}

void ReadingPositions::Set(const ReadingPosition& position) {
  const size_t i = LowerBound(position.offset);
  char bytes[kEntrySize];
  EncodeEntry(position, bytes);
  if (i < Size() && EntryAt(i).offset == position.offset) {
    // Storing an identical entry leaves FChanged alone, so it does not count as a change to save.
    if (FEntries.compare(FBegin + i * kEntrySize, kEntrySize, bytes, kEntrySize) == 0) return;
    FEntries.replace(FBegin + i * kEntrySize, kEntrySize, bytes, kEntrySize);
  } else {
    // Inserting at the lower bound keeps the offsets ascending and unique; the records behind it
    // shift by 16 bytes.
    FEntries.insert(FBegin + i * kEntrySize, bytes, kEntrySize);
  }
  FChanged = true;
}

std::vector<ReadingPosition> ReadingPositions::TakeAll() {
  std::vector<ReadingPosition> entries(Size());
  // EntryAt reads through FEntries and FBegin, so the copying has to finish before both are reset.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = EntryAt(i);
  FEntries.clear();
  FBegin = 0;
  FChanged = true;
  return entries;
}

ReadingPositions::Moving ReadingPositions::TakeForCompaction(const Outline& outline) {
  Moving moving;
  if (Size() == 0) return moving;
  // Entries are matched by offset alone: a compaction keeps each text's length.
  const std::vector<ReadingPosition> entries = TakeAll();
  auto byOffset = [](const ReadingPosition& a, int32_t offset) { return a.offset < offset; };
  for (const Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
    const int32_t offset = outline.TextOffset(node);
    if (offset == Outline::kNoText) continue;
    // Finding an entry does not consume it, so two titles with the same offset would each get a
    // copy. The result holds node pointers, which must stay valid until PutBackAfterCompaction.
    const auto it = std::lower_bound(entries.begin(), entries.end(), offset, byOffset);
    if (it != entries.end() && it->offset == offset) moving.emplace_back(node, *it);
  }
  return moving;
}

void ReadingPositions::PutBackAfterCompaction(const Outline& outline, const Moving& moving) {
  // The pair is copied, so the new offset goes into a local position and moving stays as it was.
  for (auto [node, position] : moving) {
    position.offset = outline.TextOffset(node);
    if (position.offset != Outline::kNoText) Set(position);
  }
}

std::filesystem::path ReadingPositions::FileFor(const std::filesystem::path& outline) {
  return DerivePath(outline, "pos");
}

void ReadingPositions::Load(Env* env, const std::filesystem::path& file) {
  FChanged = false;
  FBegin = 0;
  std::string& bytes = FEntries;
  if (!env->ReadFile(file, &bytes).IsOk()) {  // a missing file is NotFound
    bytes.clear();
    return;
  }
  const size_t header = kMagic.size() + 4;
  const auto sound = [&] {
    // The smallest acceptable file has no entries: 15 bytes of magic, 4 of count and 4 of
    // checksum, 23 in all. This test comes first so that the reads and the subtraction below stay
    // within the file.
    if (bytes.size() < header + 4 || std::string_view(bytes).substr(0, kMagic.size()) != kMagic) {
      return false;
    }
    const int32_t count = DecodeInt32LE(bytes.data() + kMagic.size());
    const size_t body = bytes.size() - header - 4;
    // A file of 55 bytes has a body of 55 - 19 - 4 = 32, which fits only a count of 2.
    if (count < 0 || body % kEntrySize != 0 || body / kEntrySize != size_t(count)) return false;
    const size_t end = bytes.size() - 4;
    if (uint32_t(DecodeInt32LE(bytes.data() + end)) != Checksum(std::string_view(bytes).substr(0, end))) {
      return false;
    }
    // Starting at -1 makes the first offset at least 0, and the strict comparison also rejects
    // duplicates.
    int32_t previous = -1;
    bool ordered = true;
    int32_t signs = 0;
    for (const char* p = bytes.data() + header; p < bytes.data() + end; p += kEntrySize) {
      const int32_t offset = DecodeInt32LE(p);
      ordered &= offset > previous;
      // OR-ing the values keeps any sign bit, so one test after the loop finds a negative length,
      // caret or top in any entry.
      signs |= DecodeInt32LE(p + 4) | DecodeInt32LE(p + 8) | DecodeInt32LE(p + 12);
      previous = offset;
    }
    return ordered && signs >= 0;
  };
  if (!sound()) {
    bytes.clear();
    return;
  }
  // The entries stay where they were read, after the header; the checksum goes.
  bytes.resize(bytes.size() - 4);
  FBegin = header;
}

std::string ReadingPositions::Encode() const {
  std::string bytes;
  bytes.reserve(kMagic.size() + 4 + FEntries.size() - FBegin + 4);
  bytes.append(kMagic);
  char word[4];
  EncodeInt32LE(static_cast<int32_t>(Size()), word);
  bytes.append(word, 4);
  // Copying from FBegin leaves out the header kept by Load, since a new one with the current count
  // was just written.
  bytes.append(FEntries, FBegin);
  EncodeInt32LE(static_cast<int32_t>(Checksum(bytes)), word);
  bytes.append(word, 4);
  return bytes;
}
Status ReadingPositions::Write(Env* env, const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  Status s = WriteWholeFile(env, temporary, bytes);
  if (s.IsOk()) s = env->RenameFile(temporary, file);
  if (s.IsOk()) s = env->SyncDir(FolderOf(file));
  // After a failed SyncDir the rename has already happened, so file holds the new bytes although
  // the error is returned. The result of the removal is ignored so that the first error is the one
  // reported.
  if (!s.IsOk()) (void)env->RemoveFile(temporary);
  return s;
}

}  // namespace veltrane
