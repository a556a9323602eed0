/*
 * Converts between the text offsets of an outline's titles and a flat run of 4-byte entries.
 * ApplyIndex walks the titles in batches of up to 256 and has IndexReader fill a matching batch of
 * offsets, so entry i meets title i only if Fill is called in title order. The reader works on a
 * window, either the caller's bytes or a 64 KiB buffer that Refill reloads. Its counts grow with
 * each Fill, so Fit is meaningful only after the last one.
 */
#include "library/index_file.h"

#include <utility>

namespace veltrane {

std::string FormatIndex(const Outline& outline) {
  // Sized up front, so the loop below writes through a raw pointer and relies on the walk yielding
  // exactly Count() titles.
  std::string bytes(static_cast<size_t>(outline.Count()) * kIndexEntrySize, '\0');
  char* out = bytes.data();
  Outline::Walker walk(outline);
  Outline::Line lines[256];
  while (const size_t n = walk.Next(lines)) {
    for (size_t i = 0; i < n; ++i, out += kIndexEntrySize) EncodeInt32LE(lines[i].offset, out);
  }
  return bytes;
}

void AppendIndexEntry(std::string* index, int32_t offset) {
  char entry[kIndexEntrySize];
  EncodeInt32LE(offset, entry);
  index->append(entry, kIndexEntrySize);
}

IndexFit ApplyIndex(std::string_view bytes, uint64_t dataSize, Outline* outline) {
  IndexReader reader(bytes, dataSize);
  Outline::Walker walk(*outline);
  Outline::Line lines[256];
  Outline::LoadLine offsets[256];
  while (const size_t n = walk.Next(lines)) {
    (void)reader.Fill({offsets, n});  // bytes in memory: nothing to fail
    for (size_t i = 0; i < n; ++i) outline->SetTextOffset(lines[i].node, offsets[i].offset);
  }
  return reader.Fit(outline->Count());
}

namespace {

constexpr size_t kWindowBytes = 64 << 10;

int32_t EntriesIn(uint64_t bytes) {
  const uint64_t whole = bytes / kIndexEntrySize;
  // A partial last entry is dropped: 10 bytes give 2 entries.
  return whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
}

}  // namespace

IndexReader::IndexReader(std::string_view bytes, uint64_t dataSize)
    : FWindow(bytes.data()), FWindowEntries(EntriesIn(bytes.size())), FDataSize(dataSize) {
  // The window already spans every entry, so Fill never calls Refill and the empty FRead is never
  // invoked.
  FFit.entries = FWindowEntries;
  FFit.trailingBytes = bytes.size() % kIndexEntrySize != 0;
}

IndexReader::IndexReader(ReadPiece read, uint64_t size, uint64_t dataSize)
    : FRead(std::move(read)), FDataSize(dataSize) {
  FFit.entries = EntriesIn(size);
  FFit.trailingBytes = size % kIndexEntrySize != 0;
}

Status IndexReader::Refill() {
  if (!FBuffer) FBuffer = std::make_unique_for_overwrite<char[]>(kWindowBytes);
  FBefore += FWindowEntries;
  // With 20000 entries the first piece is 65536 bytes (16384 entries), the second 14464 bytes
  // (3616 entries).
  const size_t wanted =
      std::min<uint64_t>(kWindowBytes, uint64_t(FFit.entries - FBefore) * kIndexEntrySize);
  size_t filled = 0;
  // A read may return less than asked; looping keeps an entry from being split between two
  // windows.
  while (filled < wanted) {
    size_t got = 0;
    Status s = FRead(FBuffer.get() + filled, wanted - filled, &got);
    if (!s.IsOk()) return s;
    if (got == 0) break;
    filled += got;
  }
  FWindow = FBuffer.get();
  FWindowEntries = int32_t(filled / kIndexEntrySize);
  FAt = 0;
  // Lowering the count stops further refills, and Fill gives the remaining titles -1.
  if (filled < wanted) FFit.entries = FBefore + FWindowEntries;  // the file ended early
  return Status::Ok();
}

Status IndexReader::Fill(std::span<Outline::LoadLine> lines) {
  size_t i = 0;
  while (i < lines.size()) {
    if (FAt == FWindowEntries && FBefore + FWindowEntries < FFit.entries) {
      Status s = Refill();
      if (!s.IsOk()) return s;
    }
    const size_t take = std::min<size_t>(lines.size() - i, size_t(FWindowEntries - FAt));
    if (take == 0) {  // past the last entry
      for (; i < lines.size(); ++i) lines[i].offset = Outline::kNoText;
      break;
    }
    int32_t outOfRange = FFit.outOfRange;
    int32_t pastEnd = FFit.pastEnd;
    int32_t furthest = FFit.furthest;
    const char* entry = FWindow + size_t(FAt) * kIndexEntrySize;
    for (size_t k = 0; k < take; ++k, entry += kIndexEntrySize) {
      int32_t offset = DecodeInt32LE(entry);
      // RecordCanStartAt, with & and | so that nothing branches on the entry.
      const bool keep = (offset == Outline::kNoText) |
                        ((offset >= 0) & (uint64_t(uint32_t(offset)) + RecordSize(0) <= FDataSize));
      outOfRange += int32_t(!keep);
      pastEnd += int32_t((offset >= 0) & (uint64_t(uint32_t(offset)) >= FDataSize));
      offset |= -int32_t(!keep);  // -1 when not kept
      // Runs after the masking, so a dropped offset cannot raise the maximum.
      furthest = std::max(furthest, offset);
      lines[i + k].offset = offset;
    }
    FFit.outOfRange = outOfRange;
    FFit.pastEnd = pastEnd;
    FFit.furthest = furthest;
    FAt += int32_t(take);
    i += take;
  }
  return Status::Ok();
}

}  // namespace veltrane
