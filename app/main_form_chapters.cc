// "按章节拆分": the current title's text becomes one new title per chapter heading, after a
// preview (dialogs/chapter_split_dialog.h). The headings are found on the stored bytes
// (text/chapter_headings.h); the texts are stored and the new titles committed as one change
// (library/title_split.h), and the model tells the views about the new rows around it.
#include "app/main_form.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>

#include "app/message_boxes.h"
#include "dialogs/chapter_split_dialog.h"
#include "library/library_store.h"
#include "library/title_split.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/chapter_headings.h"
#include "text/codepage.h"
#include "text/heading_pattern.h"

namespace veltrane {

void TMainForm::TitleSplitDeleter::operator()(TitleSplit* split) const { delete split; }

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

void TMainForm::ChapterSplitMenuItemClick() {
  Outline::Node* node = FStore->CurrentNode();
  if (!LibraryOpen() || node == nullptr || FModel->ReadOnly()) return;
  // The split works on the stored text, so that taking it back restores exactly that record.
  if (EditorModified() && !SaveEditorText()) return;
  std::string stored;
  if (!StoreOk(FStore->LoadTitleText(node, &stored))) return;

  const QString titleName = FModel->data(FModel->IndexOf(node)).toString();
  TChapterSplitDialog dialog(
      titleName, qint64(stored.size()),
      [&stored](const QString& pattern, QString* error) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto found = FindHeadings(stored, pattern, error);
        QApplication::restoreOverrideCursor();
        return found;
      },
      [&stored](qint64 end) {
        return text::DecodeStored(text::CutTitle(stored, size_t(end)));
      },
      FChapterPattern, this);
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

  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto split = std::unique_ptr<TitleSplit, TitleSplitDeleter>(new TitleSplit);
  Status s = StoreSplitTexts(*FStore, node, kept, parts, placement, split.get());
  QApplication::restoreOverrideCursor();
  if (!StoreOk(s)) return;
  FLastSplit = std::move(split);
  RedoChapterSplit();
}

bool TMainForm::RedoChapterSplit() {
  if (FLastSplit == nullptr || FLastSplit->inserted || !LibraryOpen()) return false;
  TitleSplit& split = *FLastSplit;
  Outline& outline = FStore->GetOutline();
  const QModelIndex parent = FModel->IndexOf(split.PartsParent(outline));
  const int first = split.FirstPartRow(outline);
  const int last = first + int(split.parts.size()) - 1;
  FModel->InsertRowsWith(parent, first, last, [&] { InsertSplitTitles(*FStore, split); });
  Status s = FStore->SaveOutline();
  if (!s.IsOk() && FStore->IsOpen()) {
    FModel->RemoveRowsWith(parent, first, last, [&] { RemoveSplitTitles(*FStore, split); });
  }
  if (split.inserted && split.placement == SplitPlacement::kChildren) {
    TreeView->expand(FModel->IndexOf(split.title));
  }
  if (FStore->CurrentNode() == split.title) LoadTitleText();
  ShowRecordCount();
  return StoreOk(s);
}

void TMainForm::ForgetChapterSplit() { FLastSplit.reset(); }

bool TMainForm::UndoChapterSplit() {
  if (FLastSplit == nullptr || !FLastSplit->inserted || !LibraryOpen()) return false;
  // A change of the current title's text would be lost with its title: store it first.
  if (EditorModified() && !SaveEditorText()) return false;
  TitleSplit& split = *FLastSplit;
  Outline& outline = FStore->GetOutline();
  Outline::Node* parentNode = split.PartsParent(outline);
  const QModelIndex parent = FModel->IndexOf(parentNode);
  const int first = split.FirstPartRow(outline);
  const int last = first + int(split.parts.size()) - 1;
  // Only the split as it was made can be taken back: its titles still in their rows, without
  // titles of their own (pointers are compared, never followed).
  for (int row = first; row <= last; ++row) {
    Outline::Node* part = outline.ChildAt(parentNode, row);
    if (part != split.parts[size_t(row - first)].node || outline.ChildCount(part) != 0) return false;
  }
  const bool wasCurrent = FStore->CurrentNode() == split.title;
  FModel->RemoveRowsWith(parent, first, last, [&] { RemoveSplitTitles(*FStore, split); });
  Status s = FStore->SaveOutline();
  if (!s.IsOk() && FStore->IsOpen()) {
    FModel->InsertRowsWith(parent, first, last, [&] { InsertSplitTitles(*FStore, split); });
  }
  if (FStore->CurrentNode() == nullptr || wasCurrent) {
    // The current title was one of the parts, or is the split title: show the title's text.
    TreeView->SelectTitle(FModel->IndexOf(split.title));
    if (FStore->CurrentNode() == split.title) LoadTitleText();
  }
  ShowRecordCount();
  return StoreOk(s);
}

}  // namespace veltrane
