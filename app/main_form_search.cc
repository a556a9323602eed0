// The library search: the menu entries, the toolbar button and the docked panel, and the
// window's side of a search (taking the snapshot, following a result).
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include "app/library_search_panel.h"
#include "app/library_search_runner.h"
#include "app/main_form.h"
#include "app/search_results_model.h"
#include "dialogs/find_dialog.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "search/pattern_matcher.h"
#include "search/title_snapshot.h"
#include "text/codepage.h"

namespace veltrane {

namespace {

// The title a result names, if it is still in the outline. The token is compared, never
// followed: the title may have been deleted since the search.
Outline::Node* LiveTitle(const Outline& outline, const void* token, size_t position) {
  if (Outline::Node* at = outline.AtPosition(int32_t(position)); at == token) return at;
  Outline::Walker walker(outline);
  std::array<Outline::Line, 256> lines;
  while (const size_t n = walker.Next(lines)) {
    for (size_t i = 0; i < n; ++i) {
      if (lines[i].node == token) return lines[i].node;
    }
  }
  return nullptr;
}

// The match in one line of the editor: the one at byte matchInLine of its stored form when it
// is still there, else the line's first. Positions in UTF-16 units within the line.
std::optional<std::pair<int, int>> MatchInLine(const QString& line, int64_t matchInLine,
                                                const search::PatternMatcher& matcher) {
  const std::string bytes = text::EncodeStored(line);
  std::optional<search::Match> chosen;
  size_t from = 0;
  while (const auto match = matcher.Find(bytes, from)) {
    if (!chosen || int64_t(match->start) == matchInLine) chosen = match;
    if (int64_t(match->start) >= matchInLine) break;
    from = match->start + match->length;
  }
  if (!chosen) return std::nullopt;
  const std::string_view view(bytes);
  const auto start = int(text::DecodeStored(view.substr(0, chosen->start)).size());
  const auto length = int(text::DecodeStored(view.substr(chosen->start, chosen->length)).size());
  return std::make_pair(start, length);
}

}  // namespace

void TMainForm::CreateLibrarySearch() {
  const QString hint = QString::fromUtf8("在资料库中查找");
  SearchDock = new QDockWidget(hint, this);
  SearchDock->setObjectName(QStringLiteral("SearchDock"));
  SearchDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea |
                              Qt::RightDockWidgetArea);
  SearchPanel = new LibrarySearchPanel(SearchDock);
  SearchDock->setWidget(SearchPanel);
  addDockWidget(Qt::BottomDockWidgetArea, SearchDock);
  SearchDock->hide();
  // The dock's own toggle would show the panel behind the menu's back; the entry does it.
  SearchDock->toggleViewAction()->setVisible(false);

  SearchRunner = new LibrarySearchRunner(this);
  connect(SearchPanel, &LibrarySearchPanel::SearchRequested, this, &TMainForm::StartLibrarySearch);
  connect(SearchPanel, &LibrarySearchPanel::CancelRequested, this, &TMainForm::CancelLibrarySearch);
  connect(SearchPanel, &LibrarySearchPanel::HideRequested, this, [this] {
    SearchDock->hide();
    RichEdit->setFocus();
  });
  connect(SearchPanel, &LibrarySearchPanel::ResultActivated, this, &TMainForm::SearchResultActivated);
  connect(SearchRunner, &LibrarySearchRunner::HitsFound, this,
          [this](const std::vector<search::SearchHit>& hits) {
            SearchPanel->Results()->AddHits(hits);
            SearchPanel->ShowCount(false, false, 0);
          });
  connect(SearchRunner, &LibrarySearchRunner::RecordDamaged, this,
          [this](size_t title, const QString& message) {
            SearchPanel->Results()->AddDamaged(title, message);
            SearchPanel->ShowCount(false, false, 0);
          });
  connect(SearchRunner, &LibrarySearchRunner::ProgressChanged, SearchPanel,
          &LibrarySearchPanel::ShowProgress);
  connect(SearchRunner, &LibrarySearchRunner::Finished, this,
          [this](bool cancelled, const QString& error) {
            SearchPanel->ShowRunning(false);
            SearchPanel->Results()->SortByTitle();
            const double seconds = double(QDateTime::currentMSecsSinceEpoch() - FSearchStarted) / 1000;
            SearchPanel->ShowCount(true, cancelled, seconds);
            if (!error.isEmpty()) SearchPanel->ShowNote(error);
          });
}

void TMainForm::LibrarySearchMenuItemClick() {
  const bool first = SearchDock->property("shownOnce").isNull();
  SearchDock->show();
  if (first) {
    // The text stays the larger part: the panel starts at a third of the window.
    SearchDock->setProperty("shownOnce", true);
    resizeDocks({SearchDock}, {std::max(180, height() / 3)}, Qt::Vertical);
  }
  SearchDock->raise();
  SearchPanel->FocusSearchField();
}

void TMainForm::StartLibrarySearch() {
  CancelLibrarySearch();
  const QString pattern = SearchPanel->Pattern();
  if (pattern.isEmpty()) return;
  // A library open for reading only is searched too.
  if (!Store().IsOpen()) {
    SearchPanel->ShowNote(QString::fromUtf8("资料库没有打开，无法查找。"));
    return;
  }
  FSearchMatcher = std::make_shared<search::PatternMatcher>(text::EncodeStored(pattern),
                                                            SearchPanel->Options());
  SearchPanel->Results()->Reset(nullptr);
  SearchPanel->ShowRunning(true);
  SearchPanel->ShowCount(false, false, 0);
  FSearchStarted = QDateTime::currentMSecsSinceEpoch();
  FSnapshotTaking = std::make_shared<search::TitleSnapshot>();
  FSnapshotChanges = Store().GetOutline().Changes();
  FSnapshotNext = 0;
  ContinueSearchSnapshot(++FSearchGeneration);
}

// The titles are copied on this thread (the outline is not thread-safe), a slice at a time so
// that a large outline does not hold up the window; a change of the outline in between starts
// the copy again.
void TMainForm::ContinueSearchSnapshot(int generation) {
  constexpr int32_t kSlice = 100000;
  if (generation != FSearchGeneration || !FSnapshotTaking) return;
  const Outline& outline = Store().GetOutline();
  if (outline.Changes() != FSnapshotChanges) {
    FSnapshotTaking = std::make_shared<search::TitleSnapshot>();
    FSnapshotChanges = outline.Changes();
    FSnapshotNext = 0;
  }
  FSnapshotNext = FSnapshotTaking->AddFrom(outline, FSnapshotNext, kSlice);
  if (FSnapshotNext < outline.Count()) {
    QTimer::singleShot(0, this, [this, generation] { ContinueSearchSnapshot(generation); });
    return;
  }
  RunSearchOnSnapshot();
}

void TMainForm::RunSearchOnSnapshot() {
  std::shared_ptr<search::TitleSnapshot> titles = std::move(FSnapshotTaking);
  FSnapshotTaking.reset();
  const Outline& outline = Store().GetOutline();
  if (const Outline::Node* current = Store().CurrentNode()) {
    titles->SetText(size_t(outline.PositionOf(current)), text::EditorToStored(EditorText()));
  }
  FSearchTitles = titles;
  SearchPanel->Results()->Reset(FSearchTitles);
  SearchRunner->Start(FSearchTitles, *FSearchMatcher, SearchPanel->Scope(), Store().Paths().data);
}

void TMainForm::CancelLibrarySearch() {
  if (FSnapshotTaking) {
    // Stopped before the worker began: nothing was found yet.
    FSnapshotTaking.reset();
    ++FSearchGeneration;
    SearchPanel->ShowRunning(false);
    SearchPanel->ShowCount(true, true, 0);
  }
  if (SearchRunner != nullptr) SearchRunner->Cancel();
}

bool TMainForm::LibrarySearchRunning() const {
  return FSnapshotTaking != nullptr || (SearchRunner != nullptr && SearchRunner->Running());
}

void TMainForm::SearchResultActivated(int row) {
  const SearchResultRow* result = SearchPanel->Results()->Row(row);
  if (result == nullptr || !Store().IsOpen() || !FSearchMatcher) return;
  Outline::Node* node = LiveTitle(Store().GetOutline(), result->token, result->title);
  if (node == nullptr) {
    SearchPanel->ShowNote(QString::fromUtf8("该标题已不存在。"));
    return;
  }
  SearchPanel->ShowNote({});
  if (node != Store().CurrentNode()) {
    TreeView->SelectTitle(FModel->IndexOf(node));
    // The switch may have been refused (the previous text could not be stored).
    if (Store().CurrentNode() != node) return;
  }
  if (result->line <= 0) {
    TreeView->setFocus();
    return;
  }
  if (!SelectSearchMatch(result->line, result->matchInLine)) {
    SearchPanel->ShowNote(QString::fromUtf8("正文中已找不到“%1”。").arg(SearchPanel->Pattern()));
  }
}

bool TMainForm::SelectSearchMatch(int32_t line, int64_t matchInLine) {
  const search::PatternMatcher& matcher = *FSearchMatcher;
  QTextDocument* document = RichEdit->document();
  std::optional<std::pair<int, int>> found;
  QTextBlock block = document->findBlockByNumber(line - 1);
  if (block.isValid()) found = MatchInLine(block.text(), matchInLine, matcher);
  // The text changed since the search: the first match anywhere will do.
  for (QTextBlock b = document->begin(); !found && b.isValid(); b = b.next()) {
    block = b;
    found = MatchInLine(b.text(), 0, matcher);
  }
  if (!found) return false;
  QTextCursor cursor(document);
  cursor.setPosition(block.position() + found->first);
  cursor.setPosition(block.position() + found->first + found->second, QTextCursor::KeepAnchor);
  RichEdit->setTextCursor(cursor);
  RichEdit->ensureCursorVisible();
  RichEdit->setFocus();
  // F3 goes on from here with the same text.
  if (FindDialog == nullptr) {
    FindDialog = new TFindDialog(this);
    connect(FindDialog, &TFindDialog::FindRequested, this, &TMainForm::FindDialogFind);
  }
  FindDialog->FindEdit->setText(SearchPanel->Pattern());
  FindDialog->MatchCaseCheckBox->setChecked(matcher.Options().matchCase);
  FindDialog->WholeWordCheckBox->setChecked(matcher.Options().wholeWord);
  return true;
}

void TMainForm::NextSearchResultMenuItemClick() {
  const int rows = SearchPanel->Results()->rowCount();
  if (rows == 0) return;
  if (SearchPanel->CurrentRow() == rows - 1) {
    SearchPanel->ShowNote(QString::fromUtf8("已是最后一个查找结果。"));
    return;
  }
  const int next = SearchPanel->CurrentRow() + 1;
  SearchPanel->SetCurrentRow(next);
  SearchResultActivated(next);
}

}  // namespace veltrane
