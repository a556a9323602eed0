// The rows of the library search panel: one per matching line (and one per damaged record),
// with the title's path, the line number and the line around the match, decoded for display.
//
// Rows keep the token and position of their title as the search saw it; the window checks that
// the title still exists before it follows a row. At most kMaxRows rows are kept: a search that
// finds more goes on counting, and the panel says the list is cut.
#ifndef VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULTS_MODEL_H_
#define VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULTS_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "search/library_search.h"

namespace veltrane {

namespace search {
class TitleSnapshot;
}

// A row as the search found it: bytes in the stored code page, decoded only when shown (a
// search may add a hundred thousand rows, of which a screenful is ever painted).
struct SearchResultRow {
  size_t title = 0;               // position of the title when the search began
  const void* token = nullptr;    // the title's node then (never followed without a check)
  int32_t line = 0;               // 1-based; 0 for a match in the title; -1 for a damaged record
  int64_t matchInLine = 0;        // byte offset of the match in its stored line
  std::string context;            // the line around the match (stored bytes), or the damage message (UTF-8)
  size_t contextMatch = 0;
  size_t matchLength = 0;
  bool cutBefore = false;
  bool cutAfter = false;
};

// What a row shows, decoded.
struct SearchResultText {
  QString path;     // "书名 › 卷 › 章"
  QString context;  // the line around the match, "…" where it was cut
  int matchStart = 0;  // in context, UTF-16 units
  int matchLength = 0;
};

class SearchResultsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 100000;
  // Roles besides DisplayRole (path, line and context in one string for accessibility).
  enum Role { kPathRole = Qt::UserRole + 1, kLineRole, kContextRole, kMatchStartRole, kMatchLengthRole };

  explicit SearchResultsModel(QObject* parent = nullptr);

  // Empties the list for a new search over titles.
  void Reset(std::shared_ptr<const search::TitleSnapshot> titles);
  void AddHits(const std::vector<search::SearchHit>& hits);
  void AddDamaged(size_t title, const QString& message);
  // Puts the rows in outline order (title hits before text hits of the same title).
  void SortByTitle();

  const SearchResultRow* Row(int row) const;
  // The row's texts as shown (an empty path for a row out of range).
  SearchResultText Text(int row) const;
  // Hits found, including those past kMaxRows.
  int64_t HitCount() const { return FHits; }
  int64_t DamagedCount() const { return FDamaged; }
  int64_t TitleCount() const { return FTitlesHit; }
  bool Truncated() const { return FHits + FDamaged > int64_t(FRows.size()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  QString PathOf(size_t title) const;

  std::shared_ptr<const search::TitleSnapshot> FTitles;
  std::vector<SearchResultRow> FRows;
  int64_t FHits = 0;
  int64_t FDamaged = 0;
  int64_t FTitlesHit = 0;
  std::vector<bool> FSeen;  // titles with a hit, to count them
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULTS_MODEL_H_
