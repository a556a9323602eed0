/*
 * Collects hits and damage reports as undecoded rows and turns a row into display text only when a
 * view or the delegate asks for it. Reset must supply the titles first: until then hits and
 * reports are ignored, and every row's path and token come from that snapshot. Rows arrive in
 * search order, and SortByTitle reorders them while keeping persistent indexes on their results.
 * The counters run on after the row limit is reached.
 */
#include "app/library_search/search_results_model.h"

#include <QByteArray>

#include <algorithm>
#include <utility>

#include "search/title_snapshot.h"
#include "text/codepage.h"

namespace veltrane {

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultsModel::Reset(std::shared_ptr<const search::TitleSnapshot> titles) {
  beginResetModel();
  FTitles = std::move(titles);
  FRows.clear();
  FRows.shrink_to_fit();
  FHits = FDamaged = FTitlesHit = 0;
  // One flag per title position, so that a title with many hits, even across batches, is counted
  // once.
  FSeen.assign(FTitles ? FTitles->Count() : 0, false);
  endResetModel();
}

// Needs FTitles, which holds for any existing row since rows are added only while it is set.
QString SearchResultsModel::PathOf(size_t title) const {
  QString path;
  for (const size_t at : FTitles->Path(title)) {
    if (!path.isEmpty()) path += QStringLiteral(" \u203A ");
    path += text::DecodeStored(FTitles->Title(at));
  }
  return path;
}

void SearchResultsModel::AddHits(const std::vector<search::SearchHit>& hits) {
  if (!FTitles) return;
  FHits += int64_t(hits.size());
  // The min keeps the unsigned subtraction from wrapping. With 99500 rows and a batch of 1000,
  // room is 500: 500 rows are added, yet all 1000 hits are counted.
  const size_t room = size_t(kMaxRows) - std::min(FRows.size(), size_t(kMaxRows));
  const size_t take = std::min(room, hits.size());
  for (const search::SearchHit& hit : hits) {
    if (hit.title < FSeen.size() && !FSeen[hit.title]) {
      FSeen[hit.title] = true;
      ++FTitlesHit;
    }
  }
  // An insertion of no rows would announce a last row before the first.
  if (take == 0) return;
  const int first = int(FRows.size());
  beginInsertRows(QModelIndex(), first, first + int(take) - 1);
  for (size_t i = 0; i < take; ++i) {
    const search::SearchHit& hit = hits[i];
    SearchResultRow row;
    row.title = hit.title;
    row.token = FTitles->Token(hit.title);
    row.line = hit.line;
    row.matchInLine = hit.matchStart - hit.lineStart;
    row.context = hit.context;
    row.contextMatch = hit.contextMatch;
    row.matchLength = size_t(hit.matchLength);
    row.cutBefore = hit.cutBefore;
    row.cutAfter = hit.cutAfter;
    FRows.push_back(std::move(row));
  }
  endInsertRows();
}

SearchResultText SearchResultsModel::Text(int index) const {
  SearchResultText shown;
  const SearchResultRow* row = Row(index);
  if (row == nullptr) return shown;
  shown.path = PathOf(row->title);
  // A damage message is already UTF-8, so it must not go through the code page decoder.
  if (row->line < 0) {
    shown.context = QString::fromUtf8(row->context);
    return shown;
  }
  // The parts are decoded apart because the match is given in bytes, while the view needs UTF-16
  // units; the decoded lengths supply them.
  const std::string_view context(row->context);
  const QString before = text::DecodeStored(context.substr(0, row->contextMatch));
  const QString match = text::DecodeStored(context.substr(row->contextMatch, row->matchLength));
  const QString after = text::DecodeStored(context.substr(row->contextMatch + row->matchLength));
  const QString ellipsis = QStringLiteral("\u2026");
  shown.context = (row->cutBefore ? ellipsis : QString()) + before + match + after +
                  (row->cutAfter ? ellipsis : QString());
  shown.context.replace(QLatin1Char('\t'), QLatin1Char(' '));
  // With 5 units before the match and the start cut, the match begins at 6, after the ellipsis.
  // Replacing tabs one for one shifts nothing.
  shown.matchStart = int((row->cutBefore ? 1 : 0) + before.size());
  shown.matchLength = int(match.size());
  return shown;
}

void SearchResultsModel::AddDamaged(size_t title, const QString& message) {
  if (!FTitles || title >= FTitles->Count()) return;
  ++FDamaged;
  // Damaged rows share the limit with hits; one past it is still counted, which makes Truncated
  // true.
  if (FRows.size() >= size_t(kMaxRows)) return;
  SearchResultRow row;
  row.title = title;
  row.token = FTitles->Token(title);
  row.line = -1;
  const QByteArray utf8 = (QString::fromUtf8("记录损坏：") + message).toUtf8();
  row.context.assign(utf8.constData(), size_t(utf8.size()));
  const int at = int(FRows.size());
  beginInsertRows(QModelIndex(), at, at);
  FRows.push_back(std::move(row));
  endInsertRows();
}

void SearchResultsModel::SortByTitle() {
  const auto before = [](const SearchResultRow& a, const SearchResultRow& b) {
    return a.title != b.title ? a.title < b.title : a.line < b.line;
  };
  // Rows already in order cause no layout change in the views.
  if (std::is_sorted(FRows.begin(), FRows.end(), before)) return;
  emit layoutAboutToBeChanged();
  std::vector<int> order(FRows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // Stable, so several hits in one line keep the order in which they were found.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return before(FRows[size_t(a)], FRows[size_t(b)]); });
  std::vector<SearchResultRow> sorted;
  sorted.reserve(FRows.size());
  std::vector<int> moved(FRows.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // The inverse of order, from old row to new. Titles 5, 2, 2 give order 1, 2, 0 and moved 2, 0,
    // 1.
    moved[size_t(order[i])] = int(i);
    sorted.push_back(std::move(FRows[size_t(order[i])]));
  }
  FRows.swap(sorted);
  // The selected row stays on its result.
  for (const QModelIndex& old : persistentIndexList()) {
    changePersistentIndex(old, index(moved[size_t(old.row())], 0));
  }
  emit layoutChanged();
}

// The pointer goes stale once rows are added, sorted or reset.
const SearchResultRow* SearchResultsModel::Row(int row) const {
  return row >= 0 && row < int(FRows.size()) ? &FRows[size_t(row)] : nullptr;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(FRows.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  const SearchResultRow* row = Row(index.row());
  if (row == nullptr || index.parent().isValid()) return {};
  if (role == kLineRole) return row->line;
  // Views ask for many other roles, such as fonts and colours; they are turned away before the
  // costly decoding.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != kPathRole &&
      role != kContextRole && role != kMatchStartRole && role != kMatchLengthRole) {
    return {};
  }
  const SearchResultText shown = Text(index.row());
  switch (role) {
    case kPathRole:
      return shown.path;
    case kContextRole:
      return shown.context;
    case kMatchStartRole:
      return shown.matchStart;
    case kMatchLengthRole:
      return shown.matchLength;
    default:
      // Only text hits get a line label; title hits and damaged rows have no line to name.
      return shown.path + QStringLiteral("  ") +
             (row->line > 0 ? QString::fromUtf8("第%1行：").arg(row->line) : QString()) +
             shown.context;
  }
}

}  // namespace veltrane
