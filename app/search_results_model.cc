/*
 * Holds search results as a flat list of rows that grows while hits come in. Reset must supply a
 * title snapshot first, since rows refer to titles by their index in it and additions without one
 * are ignored. AddHits and AddDamaged append rows up to kMaxRows, while the counters go on past
 * that limit. SortByTitle then puts the rows in title and line order, and views read them through
 * data.
 */
#include "app/search_results_model.h"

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
  FLastTitle = SIZE_MAX;
  // One flag per title lets AddHits count each title once, however its hits are spread over
  // batches.
  FSeen.assign(FTitles ? FTitles->Count() : 0, false);
  endResetModel();
}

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
  // The min keeps the unsigned subtraction from wrapping. With 10 places left and a batch of 25,
  // ten rows are added and FHits still rises by 25.
  const size_t room = size_t(kMaxRows) - std::min(FRows.size(), size_t(kMaxRows));
  const size_t take = std::min(room, hits.size());
  // Goes over the whole batch, not just the rows taken, so the title count stays complete beyond
  // the limit.
  for (const search::SearchHit& hit : hits) {
    if (hit.title < FSeen.size() && !FSeen[hit.title]) {
      FSeen[hit.title] = true;
      ++FTitlesHit;
    }
  }
  // Qt needs a last row no smaller than the first, so an empty insertion must not be announced.
  if (take == 0) return;
  const int first = int(FRows.size());
  // The last row is inclusive: three rows added to 40 are announced as 40 to 42.
  beginInsertRows(QModelIndex(), first, first + int(take) - 1);
  for (size_t i = 0; i < take; ++i) {
    const search::SearchHit& hit = hits[i];
    SearchResultRow row;
    row.title = hit.title;
    row.token = FTitles->Token(hit.title);
    row.line = hit.line;
    row.matchInLine = hit.matchStart - hit.lineStart;
    // One path decode per title, not per hit: hits of a title come together.
    row.path = (!FRows.empty() && FRows.back().title == hit.title) ? FRows.back().path
                                                                    : PathOf(hit.title);
    const std::string_view context(hit.context);
    // contextMatch and matchLength count stored bytes, so the context is cut before decoding and
    // the pieces' decoded lengths give the positions for display. The match must lie within the
    // context, as substr throws when it starts past the end.
    const QString before = text::DecodeStored(context.substr(0, hit.contextMatch));
    const QString match = text::DecodeStored(context.substr(hit.contextMatch, size_t(hit.matchLength)));
    const QString after = text::DecodeStored(context.substr(hit.contextMatch + size_t(hit.matchLength)));
    const QString ellipsis = QStringLiteral("\u2026");
    row.context = (hit.cutBefore ? ellipsis : QString()) + before + match + after +
                  (hit.cutAfter ? ellipsis : QString());
    // One character for one, so match positions are not shifted.
    row.context.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Counts decoded characters: a leading ellipsis and four bytes that decode to two characters
    // put the match at 3.
    row.matchStart = int((hit.cutBefore ? 1 : 0) + before.size());
    row.matchLength = int(match.size());
    FRows.push_back(std::move(row));
  }
  endInsertRows();
}

void SearchResultsModel::AddDamaged(size_t title, const QString& message) {
  if (!FTitles || title >= FTitles->Count()) return;
  ++FDamaged;
  if (FRows.size() >= size_t(kMaxRows)) return;
  SearchResultRow row;
  row.title = title;
  row.token = FTitles->Token(title);
  // Marks a row without a line: data shows no line number for it, and sorting places it before the
  // hits of its title.
  row.line = -1;
  row.path = PathOf(title);
  row.context = QString::fromUtf8("记录损坏：") + message;
  const int at = int(FRows.size());
  beginInsertRows(QModelIndex(), at, at);
  FRows.push_back(std::move(row));
  endInsertRows();
}

void SearchResultsModel::SortByTitle() {
  const auto before = [](const SearchResultRow& a, const SearchResultRow& b) {
    return a.title != b.title ? a.title < b.title : a.line < b.line;
  };
  // Rows already in order cause no layout signals, so views are not disturbed.
  if (std::is_sorted(FRows.begin(), FRows.end(), before)) return;
  emit layoutAboutToBeChanged();
  // Stable, so several hits on one line keep the order in which they arrived.
  std::stable_sort(FRows.begin(), FRows.end(), before);
  emit layoutChanged();
}

// The pointer refers into FRows and is good only until rows are added, sorted or reset.
const SearchResultRow* SearchResultsModel::Row(int row) const {
  return row >= 0 && row < int(FRows.size()) ? &FRows[size_t(row)] : nullptr;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
  // A list has no children, so rows are reported only for the root.
  return parent.isValid() ? 0 : int(FRows.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  const SearchResultRow* row = Row(index.row());
  if (row == nullptr || index.parent().isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row->path + QStringLiteral("  ") +
             (row->line > 0 ? QString::fromUtf8("第%1行：").arg(row->line) : QString()) + row->context;
    case kPathRole:
      return row->path;
    case kLineRole:
      return row->line;
    case kContextRole:
      return row->context;
    // Match positions refer to the text of kContextRole, not to the display text, which has the
    // path and line in front.
    case kMatchStartRole:
      return row->matchStart;
    case kMatchLengthRole:
      return row->matchLength;
    default:
      return {};
  }
}

}  // namespace veltrane
