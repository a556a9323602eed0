#include "library/index_file.h"

namespace veltrane {

std::string FormatIndex(const Outline& outline) {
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
  while (const size_t n = walk.Next(lines)) {
    for (size_t i = 0; i < n; ++i) outline->SetTextOffset(lines[i].node, reader.Next());
  }
  return reader.Fit(outline->Count());
}

}  // namespace veltrane
