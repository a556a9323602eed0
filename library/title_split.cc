#include "library/title_split.h"

#include "library/library_store.h"

namespace veltrane {

Outline::Node* TitleSplit::PartsParent(const Outline& outline) const {
  return placement == SplitPlacement::kChildren ? title : outline.Parent(title);
}

int32_t TitleSplit::FirstPartRow(const Outline& outline) const {
  if (inserted && !parts.empty()) return outline.Row(parts.front().node);
  return placement == SplitPlacement::kChildren ? outline.ChildCount(title)
                                                : outline.Row(title) + 1;
}

Status StoreSplitTexts(LibraryStore& store, Outline::Node* title, std::string_view kept,
                       const std::vector<TitlePart>& parts, SplitPlacement placement,
                       TitleSplit* split) {
  if (title == nullptr) return Status::InvalidArgument("No title to split");
  std::vector<std::string_view> texts;
  texts.reserve(parts.size() + 1);
  texts.push_back(kept);
  for (const TitlePart& part : parts) texts.push_back(part.text);
  std::vector<int32_t> offsets;
  Status s = store.AppendTexts(texts, &offsets);
  if (!s.IsOk()) return s;
  TitleSplit made;
  made.title = title;
  made.placement = placement;
  made.oldOffset = store.GetOutline().TextOffset(title);
  made.keptOffset = offsets[0];
  made.parts.resize(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    made.parts[i].title = std::string(parts[i].title);
    made.parts[i].offset = offsets[i + 1];
  }
  *split = std::move(made);
  return Status::Ok();
}

void InsertSplitTitles(LibraryStore& store, TitleSplit& split) {
  Outline& outline = store.GetOutline();
  Outline::Node* parent = split.PartsParent(outline);
  int32_t row = split.FirstPartRow(outline);
  for (TitleSplit::Part& part : split.parts) {
    part.node = outline.Insert(parent, row++, part.title, part.offset);
  }
  outline.SetTextOffset(split.title, split.keptOffset);
  split.inserted = true;
  store.MarkOutlineChanged();
}

void RemoveSplitTitles(LibraryStore& store, TitleSplit& split) {
  Outline& outline = store.GetOutline();
  for (TitleSplit::Part& part : split.parts) {
    store.RemoveTitle(part.node);
    part.node = nullptr;
  }
  outline.SetTextOffset(split.title, split.oldOffset);
  split.inserted = false;
  store.MarkOutlineChanged();
}

namespace {

// Commits the outline; when that fails before the commit point (the store is still open), undo
// is run so that memory matches the files again.
template <typename Undo>
Status CommitOrUndo(LibraryStore& store, Undo undo) {
  Status s = store.SaveOutline();
  if (!s.IsOk() && store.IsOpen()) undo();
  return s;
}

}  // namespace

Status SplitTitle(LibraryStore& store, TitleSplit& split) {
  InsertSplitTitles(store, split);
  return CommitOrUndo(store, [&] {
    RemoveSplitTitles(store, split);
    // The refused split leaves the data file as it was (a failed cut is no news worth more
    // than the refusal itself: the records then stay, named by no title).
    (void)store.DropLastAppend();
  });
}

Status UnsplitTitle(LibraryStore& store, TitleSplit& split) {
  RemoveSplitTitles(store, split);
  return CommitOrUndo(store, [&] { InsertSplitTitles(store, split); });
}

}  // namespace veltrane
