/*
 * Splits a text into paragraphs and pieces, lays them out on demand and paints one page of lines
 * from the top line. SetText records the starts; Layout breaks one paragraph into lines and keeps
 * it in a small cache that stepping, lookup and painting share. Movement works out a new top line
 * and goes through Show, which also records it as a character offset and emits PageChanged. Cached
 * layouts are keyed by paragraph number alone, so a change of text, face or width must clear the
 * cache before a line is looked up.
 */
#include "app/reading_view/reading_page.h"

#include <algorithm>
#include <utility>

#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "dialogs/song_font.h"

namespace veltrane {

namespace {

// A paragraph longer than this is laid out in pieces: laying out a whole 5 MB line (a text
// without line breaks) would take seconds. A piece ends after a sentence where one is near.
constexpr int kPieceCharacters = 2048;
constexpr int kCachedParagraphs = 96;
constexpr int kSideMargin = 24;

bool EndsSentence(QChar c) {
  return c == u'。' || c == u'！' || c == u'？' || c == u'…' || c == u'”' || c == u'.';
}

}  // namespace

struct ReadingPage::Laid {
  int paragraph = -1;
  QTextLayout layout;
};

ReadingPage::ReadingPage(QWidget* parent) : QWidget(parent), FFont(SongFont(22)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  FColours = {QColor(0x20, 0x20, 0x20), QColor(0xFF, 0xFF, 0xFF)};
  SetText(QString());
}

ReadingPage::~ReadingPage() = default;

void ReadingPage::SetText(QString text) {
  FText = std::move(text);
  FStarts.clear();
  // Even an empty text has one paragraph: LastLine takes ParagraphCount() - 1, and LineOf needs a
  // start at or below offset 0.
  FStarts.push_back(0);
  const QChar* chars = FText.constData();
  const int size = static_cast<int>(FText.size());
  int pieceStart = 0;
  for (int i = 0; i < size; ++i) {
    if (chars[i] == u'\n') {
      FStarts.push_back(i + 1);
      pieceStart = i + 1;
    } else if (i - pieceStart >= kPieceCharacters &&
               (EndsSentence(chars[i]) || i - pieceStart >= 2 * kPieceCharacters)) {
      // Never between the halves of a character beyond the basic plane.
      if (i + 1 < size && chars[i + 1].isLowSurrogate()) continue;
      // From index 2048 of a piece the first sentence end closes it. Without one it closes at
      // index 4096, holding 4097 characters, or one more where that would split a surrogate pair.
      FStarts.push_back(i + 1);
      pieceStart = i + 1;
    }
  }
  FCache.clear();
  Show({});
}

// For "a\n\nb" the starts are 0, 2 and 3, which gives the lengths 1, 0 and 1.
int ReadingPage::ParagraphLength(int paragraph) const {
  const int start = ParagraphStart(paragraph);
  if (paragraph + 1 >= ParagraphCount()) return static_cast<int>(FText.size()) - start;
  const int next = ParagraphStart(paragraph + 1);
  // A piece of a long paragraph runs up to the next; a paragraph ends before its line break.
  return next - start - (FText.at(next - 1) == u'\n' ? 1 : 0);
}

// The + 2 rounds to the nearest pixel: a face of 22 gives 200 / 5 = 40 for 39.6.
int ReadingPage::LineHeight() const { return std::max(1, (FFont.pixelSize() * 9 + 2) / 5); }

QRect ReadingPage::ColumnRect() const {
  const int wanted = FColumnCharacters * FFont.pixelSize();
  // Forty characters of 22 pixels want 880; a widget 800 wide allows 752, with 24 left on each
  // side. The lower bound of one character keeps the width positive in a very narrow widget.
  const int w = std::max(FFont.pixelSize(), std::min(wanted, width() - 2 * kSideMargin));
  const int top = LineHeight();
  return QRect((width() - w) / 2, top, w, std::max(0, height() - top - FBottomMargin));
}

int ReadingPage::LinesPerPage() const { return std::max(1, ColumnRect().height() / LineHeight()); }

// A hit moves to the back, so the front is the least recently used and is dropped first. Entries
// are held by pointer: the returned reference survives reordering and growth of the vector, but
// not its own eviction or a cleared cache.
const ReadingPage::Laid& ReadingPage::Layout(int paragraph) const {
  for (size_t i = FCache.size(); i-- > 0;) {
    if (FCache[i]->paragraph == paragraph) {
      if (i + 1 != FCache.size()) std::rotate(FCache.begin() + long(i), FCache.begin() + long(i) + 1, FCache.end());
      return *FCache.back();
    }
  }
  if (FCache.size() >= size_t(kCachedParagraphs)) FCache.erase(FCache.begin());
  auto laid = std::make_unique<Laid>();
  laid->paragraph = paragraph;
  laid->layout.setText(FText.mid(ParagraphStart(paragraph), ParagraphLength(paragraph)));
  laid->layout.setFont(FFont);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  laid->layout.setTextOption(option);
  laid->layout.setCacheEnabled(true);
  const qreal width = ColumnRect().width();
  laid->layout.beginLayout();
  for (QTextLine line = laid->layout.createLine(); line.isValid(); line = laid->layout.createLine()) {
    line.setLineWidth(width);
  }
  laid->layout.endLayout();
  FCache.push_back(std::move(laid));
  return *FCache.back();
}

// At least one, so that a paragraph without laid-out lines still takes a row; LineStart and
// paintEvent therefore check the index before lineAt.
int ReadingPage::LineCount(int paragraph) const {
  return std::max(1, Layout(paragraph).layout.lineCount());
}

int ReadingPage::LineStart(LineAt at) const {
  const QTextLayout& layout = Layout(at.paragraph).layout;
  const int inParagraph = at.line < layout.lineCount() ? layout.lineAt(at.line).textStart() : 0;
  return ParagraphStart(at.paragraph) + inParagraph;
}

ReadingPage::LineAt ReadingPage::LineOf(int offset) const {
  offset = std::clamp(offset, 0, static_cast<int>(FText.size()));
  // The first start beyond offset, less one: with the starts 0, 2 and 3, offset 2 finds index 2
  // and so paragraph 1.
  const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
  LineAt at{static_cast<int>(after - FStarts.begin()) - 1, 0};
  const QTextLayout& layout = Layout(at.paragraph).layout;
  const int inParagraph = offset - ParagraphStart(at.paragraph);
  while (at.line + 1 < layout.lineCount() && layout.lineAt(at.line + 1).textStart() <= inParagraph) {
    ++at.line;
  }
  return at;
}

ReadingPage::LineAt ReadingPage::Step(LineAt at, int count) const {
  for (; count > 0; --count) {
    if (at.line + 1 < LineCount(at.paragraph)) {
      ++at.line;
    } else if (at.paragraph + 1 < ParagraphCount()) {
      at = {at.paragraph + 1, 0};
    } else {
      break;
    }
  }
  for (; count < 0; ++count) {
    if (at.line > 0) {
      --at.line;
    } else if (at.paragraph > 0) {
      at = {at.paragraph - 1, LineCount(at.paragraph - 1) - 1};
    } else {
      break;
    }
  }
  return at;
}

ReadingPage::LineAt ReadingPage::LastLine() const {
  const int last = ParagraphCount() - 1;
  return {last, LineCount(last) - 1};
}

namespace {
bool Same(int p1, int l1, int p2, int l2) { return p1 == p2 && l1 == l2; }
}  // namespace

int ReadingPage::TopOffset() const { return FTopOffset; }

int ReadingPage::EndOffset() const {
  const LineAt bottom = Step(FTop, LinesPerPage() - 1);
  const LineAt last = LastLine();
  if (Same(bottom.paragraph, bottom.line, last.paragraph, last.line)) {
    return static_cast<int>(FText.size());
  }
  return LineStart(Step(bottom, 1));
}

bool ReadingPage::AtStart() const { return FTop.paragraph == 0 && FTop.line == 0; }

// Step stops at the last line, so a page with room to spare counts as the end too.
bool ReadingPage::AtEnd() const {
  const LineAt bottom = Step(FTop, LinesPerPage() - 1);
  const LineAt last = LastLine();
  return Same(bottom.paragraph, bottom.line, last.paragraph, last.line);
}

void ReadingPage::Show(LineAt top) {
  FTop = top;
  FTopOffset = LineStart(top);
  update();
  emit PageChanged();
}

void ReadingPage::ShowOffset(int offset) { Show(LineOf(offset)); }

bool ReadingPage::PageForward() {
  if (AtEnd()) return false;
  const int lines = LinesPerPage();
  // One line less than a page, but at least one, or a one-line page would never move. With 20
  // lines and 10 to a page the tops are 0, 9 and 18, the last page showing two lines.
  Show(Step(FTop, lines > 1 ? lines - 1 : 1));
  return true;
}

bool ReadingPage::PageBackward() {
  if (AtStart()) return false;
  const int lines = LinesPerPage();
  Show(Step(FTop, lines > 1 ? -(lines - 1) : -1));
  return true;
}

void ReadingPage::ShowStart() { Show({}); }

void ReadingPage::ShowEnd() {
  const int lines = LinesPerPage();
  Show(Step(LastLine(), -(lines - 1)));
}

void ReadingPage::Relayout() {
  FCache.clear();
  // Line numbers mean nothing after a new layout; the character offset still does, so the top is
  // found from it.
  Show(LineOf(FTopOffset));
}

void ReadingPage::SetColumnCharacters(int characters) {
  FColumnCharacters = std::max(4, characters);
  Relayout();
}

void ReadingPage::SetFontPixelSize(int pixels) {
  FFont.setPixelSize(std::max(6, pixels));
  Relayout();
}

void ReadingPage::SetColours(const Colours& colours) {
  FColours = colours;
  update();
}

void ReadingPage::SetBottomMargin(int pixels) {
  FBottomMargin = std::max(0, pixels);
  // Only the column's height changes, not its width, so the layouts stay valid and no Relayout is
  // needed.
  update();
  emit PageChanged();
}

void ReadingPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The column's width may have changed: lay out again, keeping the first line's place.
  if (event->size().width() != event->oldSize().width()) {
    Relayout();
  } else {
    emit PageChanged();  // more or fewer lines on the page
  }
}

void ReadingPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FColours.background);
  painter.setPen(FColours.text);
  painter.setFont(FFont);
  const QRect column = ColumnRect();
  const int lineHeight = LineHeight();
  LineAt at = FTop;
  const LineAt last = LastLine();
  for (int k = 0; k < LinesPerPage(); ++k) {
    const QTextLayout& layout = Layout(at.paragraph).layout;
    if (at.line < layout.lineCount()) {
      const QTextLine line = layout.lineAt(at.line);
      // The glyphs sit in the middle of their line's room.
      const qreal y = column.top() + k * lineHeight + (lineHeight - line.height()) / 2;
      line.draw(&painter, QPointF(column.left(), y - line.y()));
    }
    // Step would return the last line again, and it would be painted repeatedly down the page.
    if (Same(at.paragraph, at.line, last.paragraph, last.line)) break;
    at = Step(at, 1);
  }
}

}  // namespace veltrane
