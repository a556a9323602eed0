#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QDockWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "app/library_search/search_controller.h"

#include "app/command_table.h"
#include "app/library_search/library_search_panel.h"
#include "app/library_search/library_search_runner.h"
#include "app/library_search/search_results_model.h"
#include "dialogs/window_messages.h"
#include "library/library_store.h"
#include "library/outline.h"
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

SearchController::SearchController(LibraryStore& store, Window window, QObject* parent)
    : QObject(parent), FStore(store), FWindow(std::move(window)) {
  const QString hint = QString::fromUtf8("在资料库中查找");
  QMainWindow* frame = FWindow.frame;
  FDock = new QDockWidget(hint, frame);
  FDock->setObjectName(QStringLiteral("SearchDock"));
  FDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea |
                         Qt::RightDockWidgetArea);
  FPanel = new LibrarySearchPanel(FDock);
  FDock->setWidget(FPanel);
  frame->addDockWidget(Qt::BottomDockWidgetArea, FDock);
  FDock->hide();
  // The dock's own toggle would show the panel behind the menu's back; the entry does it.
  FDock->toggleViewAction()->setVisible(false);

  FRunner = new LibrarySearchRunner(this);
  connect(FPanel, &LibrarySearchPanel::SearchRequested, this, &SearchController::StartLibrarySearch);
  connect(FPanel, &LibrarySearchPanel::CancelRequested, this, &SearchController::CancelLibrarySearch);
  connect(FPanel, &LibrarySearchPanel::HideRequested, this, [this] {
    FDock->hide();
    FWindow.editor->setFocus();
  });
  connect(FPanel, &LibrarySearchPanel::ResultActivated, this, &SearchController::SearchResultActivated);
  connect(FRunner, &LibrarySearchRunner::HitsFound, this,
          [this](const std::vector<search::SearchHit>& hits) {
            FPanel->Results()->AddHits(hits);
            FPanel->ShowCount(false, false, 0);
          });
  connect(FRunner, &LibrarySearchRunner::RecordDamaged, this,
          [this](size_t title, const QString& message) {
            FPanel->Results()->AddDamaged(title, ChineseMessage(message));
            FPanel->ShowCount(false, false, 0);
          });
  connect(FRunner, &LibrarySearchRunner::ProgressChanged, FPanel,
          &LibrarySearchPanel::ShowProgress);
  connect(FRunner, &LibrarySearchRunner::Finished, this,
          [this](bool cancelled, const QString& error) {
            FPanel->ShowRunning(false);
            FPanel->SortResults();
            const double seconds = double(QDateTime::currentMSecsSinceEpoch() - FSearchStarted) / 1000;
            FPanel->ShowCount(true, cancelled, seconds);
            if (!error.isEmpty()) FPanel->ShowNote(ChineseMessage(error));
          });
}

void SearchController::LibrarySearchMenuItemClick() {
  const bool first = FDock->property("shownOnce").isNull();
  FDock->show();
  if (first) {
    // The text stays the larger part: the panel starts at a third of the window.
    FDock->setProperty("shownOnce", true);
    FWindow.frame->resizeDocks({FDock}, {std::max(180, FWindow.frame->height() / 3)}, Qt::Vertical);
  }
  FDock->raise();
  FPanel->FocusSearchField();
}

void SearchController::StartLibrarySearch() {
  CancelLibrarySearch();
  const QString pattern = FPanel->Pattern();
  if (pattern.isEmpty()) return;
  // A library open for reading only is searched too.
  if (!FStore.IsOpen()) {
    FPanel->ShowNote(QString::fromUtf8("资料库没有打开，无法查找。"));
    return;
  }
  FSearchPattern = pattern;
  FSearchMatcher = std::make_shared<search::PatternMatcher>(text::EncodeStored(pattern),
                                                            FPanel->Options());
  FPanel->Results()->Reset(nullptr);
  FPanel->ShowRunning(true);
  FPanel->ShowCount(false, false, 0);
  FSearchStarted = QDateTime::currentMSecsSinceEpoch();
  FSnapshotTaking = std::make_shared<search::TitleSnapshot>();
  FSnapshotChanges = FStore.GetOutline().Changes();
  FSnapshotNext = 0;
  ContinueSearchSnapshot(++FSearchGeneration);
}

// The titles are copied on this thread (the outline is not thread-safe), a slice at a time so
// that a large outline does not hold up the window; a change of the outline in between starts
// the copy again.
void SearchController::ContinueSearchSnapshot(int generation) {
  constexpr int32_t kSlice = 100000;
  if (generation != FSearchGeneration || !FSnapshotTaking) return;
  const Outline& outline = FStore.GetOutline();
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

void SearchController::RunSearchOnSnapshot() {
  std::shared_ptr<search::TitleSnapshot> titles = std::move(FSnapshotTaking);
  FSnapshotTaking.reset();
  const Outline& outline = FStore.GetOutline();
  if (const Outline::Node* current = FStore.CurrentNode()) {
    titles->SetText(size_t(outline.PositionOf(current)), text::EditorToStored(FWindow.editorText()));
  }
  FSearchTitles = titles;
  FPanel->Results()->Reset(FSearchTitles);
  FRunner->Start(FSearchTitles, *FSearchMatcher, FPanel->Scope(), FStore.Paths().data);
}

void SearchController::CancelLibrarySearch() {
  if (FSnapshotTaking) {
    // Stopped before the worker began: nothing was found yet.
    FSnapshotTaking.reset();
    ++FSearchGeneration;
    FPanel->ShowRunning(false);
    FPanel->ShowCount(true, true, 0);
  }
  if (FRunner != nullptr) FRunner->Cancel();
}

SearchController::~SearchController() = default;

void SearchController::AddCommands(CommandTable& table) {
  table.Add({
      {.id = "library.search", .caption = "在资料库中查找",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), .icon = "library_search",
       .hint = "在资料库中查找", .handler = [this] { LibrarySearchMenuItemClick(); }},
      {.id = "library.next_result", .caption = "下一个查找结果",
       .key = QKeySequence(Qt::CTRL | Qt::Key_F3),
       .handler = [this] { NextSearchResultMenuItemClick(); }},
  });
}

bool SearchController::LibrarySearchRunning() const {
  return FSnapshotTaking != nullptr || (FRunner != nullptr && FRunner->Running());
}

void SearchController::SearchResultActivated(int row) {
  const SearchResultRow* result = FPanel->Results()->Row(row);
  if (result == nullptr || !FStore.IsOpen() || !FSearchMatcher) return;
  Outline::Node* node = LiveTitle(FStore.GetOutline(), result->token, result->title);
  if (node == nullptr) {
    FPanel->ShowNote(QString::fromUtf8("该标题已不存在。"));
    return;
  }
  FPanel->ShowNote({});
  // The switch may be refused (the previous text could not be stored).
  if (node != FStore.CurrentNode() && !FWindow.showTitle(node)) return;
  if (result->line <= 0) {
    FWindow.focusOutline();
    return;
  }
  if (!SelectSearchMatch(result->line, result->matchInLine)) {
    FPanel->ShowNote(QString::fromUtf8("正文中已找不到“%1”。").arg(FPanel->Pattern()));
  }
}

bool SearchController::SelectSearchMatch(int32_t line, int64_t matchInLine) {
  const search::PatternMatcher& matcher = *FSearchMatcher;
  QTextDocument* document = FWindow.editor->document();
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
  FWindow.editor->setTextCursor(cursor);
  FWindow.editor->ensureCursorVisible();
  FWindow.editor->setFocus();
  // F3 goes on from here with the same text.
  FWindow.setFindText(FPanel->Pattern(), matcher.Options().matchCase, matcher.Options().wholeWord);
  return true;
}

bool SearchController::ShowsResultsFor(const QString& findText) const {
  return FDock->isVisible() && FSearchMatcher && FPanel->Results()->rowCount() > 0 &&
         findText == FSearchPattern;
}

bool SearchController::FollowFind(const QString& findText, bool found) {
  if (!ShowsResultsFor(findText) || !FStore.IsOpen()) return false;
  SearchResultsModel& results = *FPanel->Results();
  const void* current = FStore.CurrentNode();
  const int rows = results.rowCount();
  const int from = std::max(0, FPanel->CurrentRow());
  if (found) {
    // The row of the match's line, looked for from the selected row on, then from the top.
    const int line = FWindow.editor->document()
                         ->findBlock(FWindow.editor->textCursor().selectionStart())
                         .blockNumber() + 1;
    for (int i = 0; i < rows; ++i) {
      const int row = (from + i) % rows;
      const SearchResultRow* r = results.Row(row);
      if (r->token == current && r->line == line) {
        FPanel->SetCurrentRow(row);
        break;
      }
    }
    return true;
  }
  // The rows left of this title name matches that are no longer in its text.
  int next = FPanel->CurrentRow() + 1;
  while (next < rows && results.Row(next)->token == current) ++next;
  if (next >= rows) {
    FPanel->ShowNote(QString::fromUtf8("已是最后一个查找结果。"));
    return true;
  }
  FPanel->SetCurrentRow(next);
  SearchResultActivated(next);
  return true;
}

void SearchController::NextSearchResultMenuItemClick() {
  const int rows = FPanel->Results()->rowCount();
  if (rows == 0) return;
  if (FPanel->CurrentRow() == rows - 1) {
    FPanel->ShowNote(QString::fromUtf8("已是最后一个查找结果。"));
    return;
  }
  const int next = FPanel->CurrentRow() + 1;
  FPanel->SetCurrentRow(next);
  SearchResultActivated(next);
}

}  // namespace veltrane
