// A copy of what a search needs of the outline: each title's bytes, depth, parent and text
// offset, in pre-order, and an opaque token naming the title it came from.
//
// The window takes it on its own thread (the outline is not thread-safe) and hands it to a search
// running on another. Tokens are never followed by the search; the window uses them only to
// find the title again, and only while it is still in the outline.
//
// Memory: 24 bytes a title plus its title bytes (one shared buffer).
#ifndef VELTRANE_SEARCH_TITLE_SNAPSHOT_H_
#define VELTRANE_SEARCH_TITLE_SNAPSHOT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {
class Outline;
}

namespace veltrane::search {

class TitleSnapshot {
 public:
  // Every title of outline in pre-order; the token of a title is its Outline::Node*.
  static TitleSnapshot Of(const Outline& outline);

  // Adds at most count titles of outline in pre-order, from position `from` on (the titles
  // before it must be in the snapshot already); returns the position after the last one added,
  // outline.Count() at the end. Taking a large outline in slices keeps each one short; the
  // caller starts again when outline.Changes() moved in between.
  int32_t AddFrom(const Outline& outline, int32_t from, int32_t count);

  // Makes room for titles more titles holding titleBytes bytes in all, ahead of adding them.
  void Reserve(size_t titles, size_t titleBytes);

  // Adds the next title in pre-order (depth at most one more than the title before).
  void Add(const void* token, int32_t depth, std::string_view title, int32_t offset);

  // The text to search for title i instead of its record: the editor's text, not yet stored.
  void SetText(size_t i, std::string text);
  const std::string* Text(size_t i) const;
  std::optional<size_t> TextTitle() const { return FTextTitle; }

  size_t Count() const { return FEntries.size(); }
  std::string_view Title(size_t i) const;
  int32_t Offset(size_t i) const { return FEntries[i].offset; }
  int32_t Depth(size_t i) const { return FEntries[i].depth; }
  const void* Token(size_t i) const { return FEntries[i].token; }
  // The title's ancestors from the top, then the title itself (positions in the snapshot).
  std::vector<size_t> Path(size_t i) const;

 private:
  struct Entry {
    const void* token;
    uint32_t titleStart;  // in FTitles
    int32_t parent;       // -1 for a top-level title
    int32_t depth;
    int32_t offset;
  };
  std::vector<Entry> FEntries;
  std::string FTitles;
  std::vector<int32_t> FLastAtDepth;  // the latest title at each depth, while adding
  std::optional<size_t> FTextTitle;
  std::string FText;
};

}  // namespace veltrane::search

#endif  // VELTRANE_SEARCH_TITLE_SNAPSHOT_H_
