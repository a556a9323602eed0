// The panel of the library search: a search field, the options (区分大小写, 全字匹配,
// 忽略全角半角, where to search), the count and progress of the running search, and the list of
// results. It only collects input and shows what it is given; the window runs the search
// (LibrarySearchRunner) and follows the results.
//
// Keys: Enter in the field starts a search, Down goes on to the results; Enter or a double
// click on a row activates it;
// Escape cancels a running search, or else hides the panel.
#ifndef VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_PANEL_H_
#define VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_PANEL_H_

#include <QString>
#include <QWidget>

#include "search/library_search.h"
#include "search/pattern_matcher.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;

namespace veltrane {

class SearchResultsModel;

class LibrarySearchPanel : public QWidget {
  Q_OBJECT

 public:
  explicit LibrarySearchPanel(QWidget* parent = nullptr);

  QString Pattern() const;
  search::MatchOptions Options() const;
  search::SearchScope Scope() const;

  // Puts the caret in the search field with its text selected.
  void FocusSearchField();
  // The state shown while a search runs, and when it ended.
  void ShowRunning(bool running);
  void ShowProgress(size_t done, size_t total);
  void ShowCount(bool finished, bool cancelled, double seconds);
  // A one-line note under the list (a failed search, a result that led nowhere).
  void ShowNote(const QString& text);
  QString Note() const;
  QString CountText() const;

  SearchResultsModel* Results() const { return FResults; }
  // Puts the results in outline order when the search ended; the row the user picked meanwhile
  // stays selected and in view.
  void SortResults();
  // The selected row, or -1.
  int CurrentRow() const;
  void SetCurrentRow(int row);

  QLineEdit* SearchEdit = nullptr;
  QCheckBox* MatchCaseCheckBox = nullptr;    // "区分大小写"
  QCheckBox* WholeWordCheckBox = nullptr;    // "全字匹配"
  QCheckBox* IgnoreWidthCheckBox = nullptr;  // "忽略全角半角"
  QComboBox* ScopeComboBox = nullptr;        // "标题和正文", "仅标题", "仅正文"
  QPushButton* SearchButton = nullptr;       // "查找"
  QPushButton* StopButton = nullptr;         // "停止", enabled while a search runs
  QProgressBar* ProgressBar = nullptr;
  QLabel* CountLabel = nullptr;
  QLabel* NoteLabel = nullptr;
  QListView* ResultList = nullptr;

 signals:
  void SearchRequested();
  void CancelRequested();
  void HideRequested();
  void ResultActivated(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  SearchResultsModel* FResults = nullptr;
  bool FRunning = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_PANEL_H_
