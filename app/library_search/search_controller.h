// The library search of the window: the "在资料库中查找" and "下一个查找结果" commands, the
// docked panel, taking the titles' snapshot, running the search and following a result.
//
// Owns: the dock and its panel, the runner (and through it the worker thread), the snapshot
// being taken and the titles and matcher of the last search. Touches: the store, read only (the
// outline, the current title, the data file's name), and the window through Window: the
// editor (read and selected in), a title switch, the find dialog's text. Never the form.
//
// Threads. Everything here runs on the GUI thread. The worker (LibrarySearchRunner) sees only
// the snapshot and a copy of the matcher, both immutable once handed over; the outline is
// copied here, in slices between events, because it is not thread-safe.
#ifndef VELTRANE_APP_LIBRARY_SEARCH_SEARCH_CONTROLLER_H_
#define VELTRANE_APP_LIBRARY_SEARCH_SEARCH_CONTROLLER_H_

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "library/outline.h"

class QDockWidget;
class QMainWindow;
class QPlainTextEdit;

namespace veltrane {

namespace search {
class PatternMatcher;
class TitleSnapshot;
}  // namespace search

class CommandTable;
class LibrarySearchPanel;
class LibrarySearchRunner;
class LibraryStore;

class SearchController : public QObject {
  Q_OBJECT

 public:
  // What the search needs of the window.
  struct Window {
    QMainWindow* frame = nullptr;     // docks the panel
    QPlainTextEdit* editor = nullptr;  // the current title's text, where a match is selected
    // A normal title switch to node; false when it was refused.
    std::function<bool(Outline::Node*)> showTitle;
    std::function<void()> focusOutline;
    // The editor's whole text as it stands (stored or not).
    std::function<QString()> editorText;
    // F3 goes on from a followed match with the same text and options.
    std::function<void(const QString& text, bool matchCase, bool wholeWord)> setFindText;
  };

  SearchController(LibraryStore& store, Window window, QObject* parent = nullptr);
  ~SearchController() override;
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  // The rows "library.search" and "library.next_result".
  void AddCommands(CommandTable& table);

  // "在资料库中查找": shows the search panel with the caret in its field.
  void LibrarySearchMenuItemClick();
  // Runs the panel's search over every title as the window holds it; the current title's text
  // is searched as it stands in the editor.
  void StartLibrarySearch();
  // Stops a running search; the results found so far stay.
  void CancelLibrarySearch();
  // From StartLibrarySearch until the panel shows the search ended (the titles are taken in
  // slices first on a large outline, then the worker runs).
  bool LibrarySearchRunning() const;
  // Follows result row: selects its title (a normal title switch) and the match in the text.
  // A title deleted since the search is not followed; the panel says so.
  void SearchResultActivated(int row);
  // "下一个查找结果" (Ctrl+F3): the row after the current one, followed.
  void NextSearchResultMenuItemClick();
  // F3 and Ctrl+F3 walk one sequence while the results of a search for findText are shown.
  // After F3 found a match (found), the list selects the row of its line. After F3 found none
  // in the rest of the current title, the next result of another title is followed, or the
  // panel says there is none. False when no such results are shown: F3 is the editor's own.
  bool FollowFind(const QString& findText, bool found);

  QDockWidget* Dock() const { return FDock; }
  LibrarySearchPanel* Panel() const { return FPanel; }
  LibrarySearchRunner* Runner() const { return FRunner; }

 private:
  bool SelectSearchMatch(int32_t line, int64_t matchInLine);
  bool ShowsResultsFor(const QString& findText) const;
  void ContinueSearchSnapshot(int generation);
  void RunSearchOnSnapshot();

  LibraryStore& FStore;
  Window FWindow;
  QDockWidget* FDock = nullptr;
  LibrarySearchPanel* FPanel = nullptr;
  LibrarySearchRunner* FRunner = nullptr;
  std::shared_ptr<search::TitleSnapshot> FSnapshotTaking;  // while the titles are taken
  uint64_t FSnapshotChanges = 0;
  int32_t FSnapshotNext = 0;
  int FSearchGeneration = 0;
  std::shared_ptr<const search::TitleSnapshot> FSearchTitles;
  std::shared_ptr<const search::PatternMatcher> FSearchMatcher;
  QString FSearchPattern;  // what the shown results were searched for
  qint64 FSearchStarted = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SEARCH_SEARCH_CONTROLLER_H_
