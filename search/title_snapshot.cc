/*
 * Flattens an outline into an entry array and one shared title buffer, so that a search can work
 * by index without the outline. Of and AddFrom both feed Add, which derives parents from the
 * depths alone and so relies on pre-order.
 */
#include "search/title_snapshot.h"

#include <algorithm>
#include <array>
#include <utility>

#include "library/outline.h"

namespace veltrane::search {

TitleSnapshot TitleSnapshot::Of(const Outline& outline) {
  TitleSnapshot snapshot;
  snapshot.Reserve(size_t(outline.Count()), size_t(outline.TitleBytes()));
  Outline::Walker walker(outline);
  std::array<Outline::Line, 256> lines;
  while (const size_t n = walker.Next(lines)) {
    for (size_t i = 0; i < n; ++i) {
      snapshot.Add(lines[i].node, lines[i].depth, lines[i].title, lines[i].offset);
    }
  }
  return snapshot;
}

int32_t TitleSnapshot::AddFrom(const Outline& outline, int32_t from, int32_t count) {
  // The first slice makes room for the whole outline, so later slices need not move what is
  // already stored.
  if (from == 0) Reserve(size_t(outline.Count()), size_t(outline.TitleBytes()));
  const Outline::Node* node = outline.AtPosition(from);
  int32_t depth = node != nullptr ? outline.Depth(node) : 0;
  int32_t at = from;
  for (; node != nullptr && at - from < count; ++at) {
    Add(node, depth, outline.Title(node), outline.TextOffset(node));
    node = outline.Next(node, &depth);
  }
  return node == nullptr ? outline.Count() : at;
}

void TitleSnapshot::Reserve(size_t titles, size_t titleBytes) {
  FEntries.reserve(FEntries.size() + titles);
  FTitles.reserve(FTitles.size() + titleBytes);
}

void TitleSnapshot::Add(const void* token, int32_t depth, std::string_view title, int32_t offset) {
  // FLastAtDepth holds one more level than the previous title's depth, so a jump is cut to a child
  // of that title: after depth 1, a 5 becomes 2.
  depth = std::clamp<int32_t>(depth, 0, int32_t(FLastAtDepth.size()));
  const int32_t parent = depth == 0 ? -1 : FLastAtDepth[size_t(depth - 1)];
  const auto index = int32_t(FEntries.size());
  FEntries.push_back({token, uint32_t(FTitles.size()), parent, depth, offset});
  FTitles.append(title);
  // Drops the levels below this title, so that later titles cannot get a parent from a branch
  // already left.
  FLastAtDepth.resize(size_t(depth) + 1);
  FLastAtDepth[size_t(depth)] = index;
}

std::string_view TitleSnapshot::Title(size_t i) const {
  const size_t begin = FEntries[i].titleStart;
  const size_t end = i + 1 < FEntries.size() ? FEntries[i + 1].titleStart : FTitles.size();
  return std::string_view(FTitles).substr(begin, end - begin);
}

void TitleSnapshot::SetText(size_t i, std::string text) {
  FTextTitle = i;
  FText = std::move(text);
}

const std::string* TitleSnapshot::Text(size_t i) const {
  // Without a SetText call FTextTitle is empty and equals no index, so the result is null.
  return FTextTitle == i ? &FText : nullptr;
}

std::vector<size_t> TitleSnapshot::Path(size_t i) const {
  std::vector<size_t> path;
  // A parent's index is smaller than its child's, so the walk ends at -1.
  for (auto at = int32_t(i); at >= 0; at = FEntries[size_t(at)].parent) path.push_back(size_t(at));
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace veltrane::search
