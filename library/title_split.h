// Splitting one title's text into new titles (a book into its chapters), and taking the split
// back, each as one commit of the library.
//
// A split is made in two steps so that a window can tell its views about the new rows:
// StoreSplitTexts appends the texts as records (synced, named by no title yet: a crash here
// leaves the library as it was, with records only compaction reclaims); InsertSplitTitles then
// puts the new titles into the outline and points the title at the text it keeps, in memory,
// and one commit of the outline and index (LibraryStore::SaveOutline) makes all of it current at
// once. RemoveSplitTitles is the reverse: the new titles go and the title gets its old record
// back, whose offset the split keeps. Nothing is copied for either direction: the records stay
// in the data file, so a split can be taken back and made again until the library is compacted
// (compaction moves records; a TitleSplit made before it must not be used after it).
//
// SplitTitle and UnsplitTitle do the in-memory change and the commit together; a commit that
// fails before its commit point puts the outline back as it was, so the library in memory and on
// disk stay the old one. After a failure past the commit point the store has closed (see
// LibraryStore) and opening the library again completes the change.
#ifndef VELTRANE_LIBRARY_TITLE_SPLIT_H_
#define VELTRANE_LIBRARY_TITLE_SPLIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

class LibraryStore;

// Where the new titles go: as the last children of the split title, or right after it as its
// siblings, in text order.
enum class SplitPlacement { kChildren, kSiblings };

// One new title: its title bytes and its text.
struct TitlePart {
  std::string_view title;
  std::string_view text;
};

struct TitleSplit {
  struct Part {
    std::string title;
    int32_t offset = Outline::kNoText;
    Outline::Node* node = nullptr;  // while the part is in the outline
  };
  Outline::Node* title = nullptr;
  SplitPlacement placement = SplitPlacement::kChildren;
  int32_t oldOffset = Outline::kNoText;   // the title's record before the split
  int32_t keptOffset = Outline::kNoText;  // the record of what it keeps
  std::vector<Part> parts;
  bool inserted = false;

  // Where the parts stand (or will stand) in the outline: their parent (nullptr: top level) and
  // the row of the first; the parts take the rows that follow it.
  Outline::Node* PartsParent(const Outline& outline) const;
  int32_t FirstPartRow(const Outline& outline) const;
};

// Appends kept (the text title keeps) and each part's text as records of the data file and fills
// *split; the outline does not change. On failure nothing is referenced and *split is unchanged.
Status StoreSplitTexts(LibraryStore& store, Outline::Node* title, std::string_view kept,
                       const std::vector<TitlePart>& parts, SplitPlacement placement,
                       TitleSplit* split);

// In memory only, each marking the outline changed. Insert needs !split.inserted, Remove needs
// split.inserted and every part's title still in place, without titles of its own.
void InsertSplitTitles(LibraryStore& store, TitleSplit& split);
void RemoveSplitTitles(LibraryStore& store, TitleSplit& split);

// Insert or Remove, then one commit.
Status SplitTitle(LibraryStore& store, TitleSplit& split);
Status UnsplitTitle(LibraryStore& store, TitleSplit& split);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_TITLE_SPLIT_H_
