// The page of the reading view: one title's text, read-only, drawn a page at a time in a
// centred column with room between the lines.
//
// Paragraphs are the text's lines as stored (the editor's form: '\n' between them); a blank one
// stays a blank line. Only the paragraphs on screen are laid out, so a page turn costs the same
// at the start and at the end of a 5 MB text, and a new text costs one scan for its line breaks.
// Paging moves by whole lines and keeps the last line of the old page as the first of the new.
// Places are character offsets into the text (the editor's, so a reading place means the same
// in the view and in the editor); a place inside a line shows that line first.
//
// Window thread only.
#ifndef VELTRANE_APP_READING_VIEW_READING_PAGE_H_
#define VELTRANE_APP_READING_VIEW_READING_PAGE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QTextLayout;

namespace veltrane {

class ReadingPage : public QWidget {
  Q_OBJECT

 public:
  struct Colours {
    QColor text;
    QColor background;
  };

  explicit ReadingPage(QWidget* parent = nullptr);
  ~ReadingPage() override;

  // Shows text from its start.
  void SetText(QString text);
  const QString& Text() const { return FText; }

  // The first character on the page, and the one just past the last line shown.
  int TopOffset() const;
  int EndOffset() const;
  // Shows the line that holds offset first (clamped to the text).
  void ShowOffset(int offset);

  // False, and nothing moves, at the end (the start) of the text.
  bool PageForward();
  bool PageBackward();
  void ShowStart();
  void ShowEnd();
  bool AtStart() const;
  bool AtEnd() const;

  // Characters a line holds at most (a Chinese character counting one), the face's height in
  // pixels, and the colours.
  void SetColumnCharacters(int characters);
  int ColumnCharacters() const { return FColumnCharacters; }
  void SetFontPixelSize(int pixels);
  int FontPixelSize() const { return FFont.pixelSize(); }
  void SetColours(const Colours& colours);
  // Room kept free below the text (the footer's).
  void SetBottomMargin(int pixels);

  // Distance between the tops of two lines, in pixels: 1.8 times the face's height.
  int LineHeight() const;
  // Lines that fit on one page (at least one).
  int LinesPerPage() const;
  // The column's left edge and width within the widget.
  QRect ColumnRect() const;

 signals:
  // After every change of what the page shows.
  void PageChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One laid-out line: its paragraph, its number within the paragraph and where it starts.
  struct LineAt {
    int paragraph = 0;
    int line = 0;
  };
  struct Laid;  // a paragraph's layout, cached

  int ParagraphCount() const { return static_cast<int>(FStarts.size()); }
  int ParagraphStart(int paragraph) const { return FStarts[size_t(paragraph)]; }
  int ParagraphLength(int paragraph) const;
  const Laid& Layout(int paragraph) const;
  int LineCount(int paragraph) const;
  int LineStart(LineAt at) const;
  LineAt LineOf(int offset) const;
  // The line count lines after (before, for a negative count) at, stopping at the text's ends.
  LineAt Step(LineAt at, int count) const;
  LineAt LastLine() const;
  // Drops the layouts (after a change of width or face) and finds the top line again.
  void Relayout();
  void Show(LineAt top);

  QString FText;
  std::vector<int> FStarts;  // where each paragraph (or piece of a long one) starts
  LineAt FTop;
  int FTopOffset = 0;  // where FTop starts: kept over a new layout (another width or size)
  QFont FFont;
  Colours FColours;
  int FColumnCharacters = 40;
  int FBottomMargin = 0;
  mutable std::vector<std::unique_ptr<Laid>> FCache;  // a few paragraphs, most recent last
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_PAGE_H_
