/*
 * Draws a result row in coloured pieces instead of as one string. The style paints the row's
 * background first; then the line number and decoded texts come from SearchResultsModel, and the
 * pieces are laid left to right along one running x. Nothing is kept between calls.
 */
#include "app/library_search/search_result_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "app/library_search/search_results_model.h"

namespace veltrane {

namespace {
constexpr int kPadding = 4;
const QColor kMatchBackground(255, 230, 120);
const QColor kPathColor(0, 70, 140);
const QColor kDamagedColor(190, 0, 0);
}  // namespace

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  // Leaves two pixels above and below the text. The width ignores the content, so measuring a row
  // decodes nothing.
  return QSize(200, option.fontMetrics.height() + 4);
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Cleared so that the style draws no text of its own beneath the pieces painted below.
  opt.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  const QFontMetrics metrics(option.font);
  QRect rect = option.rect.adjusted(kPadding, 0, -kPadding, 0);
  painter->save();
  painter->setClipRect(option.rect);
  painter->setFont(option.font);
  // Centres the font's height: a 20 pixel row at top 0 with height 16 and ascent 13 gives 2 + 13 =
  // 15.
  const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  int x = rect.left();
  // Moves x on by the width drawn, so the order of calls is the order on screen. A piece that
  // would start at or past the right edge is dropped.
  const auto draw = [&](const QString& piece, const QColor& color, const QColor& background) {
    if (x >= rect.right() || piece.isEmpty()) return;
    const QString shown = metrics.elidedText(piece, Qt::ElideRight, rect.right() - x);
    const int width = metrics.horizontalAdvance(shown);
    if (background.isValid()) {
      painter->fillRect(QRect(x, rect.top() + 1, width, rect.height() - 2), background);
    }
    painter->setPen(color);
    painter->drawText(x, baseline, shown);
    x += width;
  };

  const int line = index.data(SearchResultsModel::kLineRole).toInt();
  // One decode of the row for all its pieces.
  const auto* model = qobject_cast<const SearchResultsModel*>(index.model());
  const SearchResultText shown = model != nullptr ? model->Text(index.row()) : SearchResultText{};
  const QString& context = shown.context;
  draw(shown.path, selected ? text : kPathColor, {});
  x += metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
  if (line < 0) {
    draw(context, selected ? text : kDamagedColor, {});
  } else {
    draw(line == 0 ? QString::fromUtf8("标题：") : QString::fromUtf8("第%1行：").arg(line), text, {});
    const int start = shown.matchStart;
    const int length = shown.matchLength;
    draw(context.left(start), text, {});
    // Black even in a selected row, because the pale background covers the selection colour here.
    draw(context.mid(start, length), Qt::black, kMatchBackground);
    draw(context.mid(start + length), text, {});
  }
  painter->restore();
}

}  // namespace veltrane
