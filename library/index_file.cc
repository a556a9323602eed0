#include "library/index_file.h"

#include <algorithm>

#include "library/data_file.h"
#include "library/little_endian.h"

namespace veltrane {

std::string FormatIndex(const Outline& outline) {
  std::string bytes(static_cast<size_t>(outline.Count()) * kIndexEntrySize, '\0');
  char* out = bytes.data();
  for (const Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
    EncodeInt32LE(outline.TextOffset(node), out);
    out += kIndexEntrySize;
  }
  return bytes;
}

void AppendIndexEntry(std::string* index, int32_t offset) {
  char entry[kIndexEntrySize];
  EncodeInt32LE(offset, entry);
  index->append(entry, kIndexEntrySize);
}

IndexFit ApplyIndex(std::string_view bytes, uint64_t dataSize, Outline* outline) {
  IndexFit fit;
  fit.titles = outline->Count();
  const size_t whole = bytes.size() / kIndexEntrySize;
  fit.entries = whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
  fit.trailingBytes = bytes.size() % kIndexEntrySize != 0;
  const char* entry = bytes.data();
  int32_t i = 0;
  for (Outline::Node* node = outline->First(); node != nullptr; node = outline->Next(node), ++i) {
    int32_t offset = Outline::kNoText;
    if (i < fit.entries) {
      offset = DecodeInt32LE(entry);
      entry += kIndexEntrySize;
      if (offset != Outline::kNoText && !RecordCanStartAt(offset, dataSize)) {
        ++fit.outOfRange;
        offset = Outline::kNoText;
      }
      fit.furthest = std::max(fit.furthest, offset);
    }
    outline->SetTextOffset(node, offset);
  }
  return fit;
}

}  // namespace veltrane
