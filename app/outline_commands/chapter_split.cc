// "按章节拆分": the current title's text becomes one new title per chapter heading, after a
// preview (dialogs/chapter_split_dialog.h). The headings are found on the stored bytes
// (text/chapter_headings.h); the texts are stored and the new titles committed as one change
// (library/title_split.h), and the model tells the views about the new rows around it. The
// split is one step of the outline's undo: taken back, its titles go and the title gets its
// whole text again; the history keeps the records through a compaction.
#include "app/outline_commands/outline_commands.h"

#include <string>
#include <vector>

#include <QPlainTextEdit>

#include "app/message_boxes.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/chapter_split_dialog.h"
#include "library/library_store.h"
#include "library/title_split.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/chapter_headings.h"
#include "text/codepage.h"
#include "text/heading_pattern.h"

namespace veltrane {

namespace {

std::vector<TChapterSplitDialog::Heading> FindHeadings(const std::string& text,
                                                       const QString& pattern, QString* error) {
  const text::HeadingRule rule = text::PatternHeadingRule(pattern, error);
  std::vector<TChapterSplitDialog::Heading> found;
  for (const text::ChapterHeading& h : text::FindChapterHeadings(text, rule)) {
    found.push_back({h.line, text::DecodeStored(h.title), qint64(h.offset)});
  }
  return found;
}

}  // namespace

void OutlineCommands::ChapterSplitMenuItemClick() {
  LibraryStore& store = *FWindow.store;
  TitleModel* model = FWindow.model;
  Outline::Node* node = store.CurrentNode();
  if (!LibraryOpen() || node == nullptr || model->ReadOnly()) return;
  // The split works on the stored text, so that taking it back restores exactly that record.
  if (EditorModified() && !FWindow.saveEditorText()) return;
  std::string stored;
  if (!FWindow.storeOk(store.LoadTitleText(node, &stored))) return;

  const QString titleName = model->data(model->IndexOf(node)).toString();
  TChapterSplitDialog dialog(
      titleName, qint64(stored.size()),
      [&stored](const QString& pattern, QString* error) {
        BusyCursor busy;
        return FindHeadings(stored, pattern, error);
      },
      [&stored](qint64 end) {
        return text::DecodeStored(text::CutTitle(stored, size_t(end)));
      },
      FChapterPattern, FWindow.frame);
  if (FChapterSplitHook) FChapterSplitHook(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  FChapterPattern = dialog.Pattern();
  const std::vector<int> chosen = dialog.Chosen();
  if (chosen.empty()) return;

  // Each part runs from its heading to the next chosen one; the title keeps what is before.
  const auto& headings = dialog.Headings();
  std::vector<std::string> titles;
  std::vector<TitlePart> parts;
  titles.reserve(chosen.size());
  parts.reserve(chosen.size());
  for (size_t k = 0; k < chosen.size(); ++k) {
    const size_t begin = size_t(headings[size_t(chosen[k])].offset);
    const size_t end =
        k + 1 < chosen.size() ? size_t(headings[size_t(chosen[k + 1])].offset) : stored.size();
    titles.push_back(text::CutTitle(text::EncodeStored(headings[size_t(chosen[k])].title)));
    parts.push_back({titles.back(), std::string_view(stored).substr(begin, end - begin)});
  }
  const std::string_view kept = std::string_view(stored).substr(0, size_t(headings[size_t(chosen[0])].offset));
  const SplitPlacement placement =
      dialog.AsChildren() ? SplitPlacement::kChildren : SplitPlacement::kSiblings;

  TitleSplit split;
  BusyCursor busy;
  Status s = StoreSplitTexts(store, node, kept, parts, placement, &split);
  if (!FWindow.storeOk(s)) return;

  Outline& outline = store.GetOutline();
  const QModelIndex parent = model->IndexOf(split.PartsParent(outline));
  const int first = split.FirstPartRow(outline);
  const int last = first + int(split.parts.size()) - 1;
  {
    // One step of the outline's undo: the new titles (told to the history as added, so that
    // undo detaches them instead of freeing them) and the title's record before the split.
    OutlineUndo::Group step(History(), QString::fromUtf8("按章节拆分"), /*storedAtOnce=*/true);
    model->InsertRowsWith(parent, first, last, [&] { InsertSplitTitles(store, split); });
    if (TitleChanges* changes = model->Changes()) {
      const auto kind = split.placement == SplitPlacement::kChildren ? TitleChanges::Added::kChild
                                                                     : TitleChanges::Added::kTitle;
      for (const TitleSplit::Part& part : split.parts) changes->TitleAdded(part.node, kind);
    }
    History().RecordTextOffset(split.title, split.oldOffset);
  }
  s = store.SaveOutline();
  if (!s.IsOk() && store.IsOpen()) {
    // Not committed: the step is taken back at once (the history detaches the titles) and
    // forgotten, and its records are cut off again, so that the data file is as it was.
    History().Undo();
    History().ForgetUndone();
    split.inserted = false;
    (void)store.DropLastAppend();
  }
  if (split.inserted && split.placement == SplitPlacement::kChildren) {
    FWindow.outline->expand(model->IndexOf(split.title));
  }
  if (store.CurrentNode() == split.title) FWindow.loadTitleText();
  FWindow.showRecordCount();
  FWindow.storeOk(s);
}

}  // namespace veltrane
