#include "library/reading_positions.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "library/env.h"
#include "library/library_paths.h"
#include "library/little_endian.h"

namespace veltrane {

namespace {

constexpr std::string_view kMagic = "VELTRANE POS 1\n";
constexpr size_t kEntrySize = 16;

uint32_t Checksum(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool ByOffset(const ReadingPosition& entry, int32_t offset) { return entry.offset < offset; }

}  // namespace

const ReadingPosition* ReadingPositions::Find(int32_t offset, int32_t length) const {
  const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), offset, ByOffset);
  if (it == FEntries.end() || it->offset != offset || it->length != length) return nullptr;
  return &*it;
}

void ReadingPositions::Set(const ReadingPosition& position) {
  const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), position.offset, ByOffset);
  if (it != FEntries.end() && it->offset == position.offset) {
    if (it->length == position.length && it->caret == position.caret && it->top == position.top) return;
    *it = position;
  } else {
    FEntries.insert(it, position);
  }
  FChanged = true;
}

std::vector<ReadingPosition> ReadingPositions::TakeAll() {
  FChanged = true;
  return std::exchange(FEntries, {});
}

std::filesystem::path ReadingPositions::FileFor(const std::filesystem::path& outline) {
  return DerivePath(outline, "pos");
}

void ReadingPositions::Load(Env* env, const std::filesystem::path& file) {
  FEntries.clear();
  FChanged = false;
  std::string bytes;
  if (!env->FileExists(file) || !env->ReadFile(file, &bytes).IsOk()) return;
  const size_t header = kMagic.size() + 4;
  if (bytes.size() < header + 4 || std::string_view(bytes).substr(0, kMagic.size()) != kMagic) return;
  const int32_t count = DecodeInt32LE(bytes.data() + kMagic.size());
  if (count < 0 || (bytes.size() - header - 4) / kEntrySize != size_t(count) ||
      (bytes.size() - header - 4) % kEntrySize != 0) {
    return;
  }
  const size_t end = bytes.size() - 4;
  if (uint32_t(DecodeInt32LE(bytes.data() + end)) != Checksum(std::string_view(bytes).substr(0, end))) {
    return;
  }
  std::vector<ReadingPosition> entries(static_cast<size_t>(count));
  const char* p = bytes.data() + header;
  for (ReadingPosition& entry : entries) {
    entry.offset = DecodeInt32LE(p);
    entry.length = DecodeInt32LE(p + 4);
    entry.caret = DecodeInt32LE(p + 8);
    entry.top = DecodeInt32LE(p + 12);
    p += kEntrySize;
    const bool sorted = &entry == entries.data() || (&entry)[-1].offset < entry.offset;
    if (entry.offset < 0 || entry.length < 0 || entry.caret < 0 || entry.top < 0 || !sorted) return;
  }
  FEntries = std::move(entries);
}

std::string ReadingPositions::Encode() const {
  std::string bytes(kMagic);
  bytes.resize(kMagic.size() + 4 + FEntries.size() * kEntrySize + 4);
  char* p = bytes.data() + kMagic.size();
  EncodeInt32LE(static_cast<int32_t>(FEntries.size()), p);
  p += 4;
  for (const ReadingPosition& entry : FEntries) {
    EncodeInt32LE(entry.offset, p);
    EncodeInt32LE(entry.length, p + 4);
    EncodeInt32LE(entry.caret, p + 8);
    EncodeInt32LE(entry.top, p + 12);
    p += kEntrySize;
  }
  const size_t end = bytes.size() - 4;
  EncodeInt32LE(static_cast<int32_t>(Checksum(std::string_view(bytes).substr(0, end))), bytes.data() + end);
  return bytes;
}

Status ReadingPositions::Write(Env* env, const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  Status s = WriteWholeFile(env, temporary, bytes);
  if (s.IsOk()) s = env->RenameFile(temporary, file);
  if (s.IsOk()) s = env->SyncDir(FolderOf(file));
  if (!s.IsOk()) (void)env->RemoveFile(temporary);
  return s;
}

}  // namespace veltrane
