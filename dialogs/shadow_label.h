// A caption drawn twice, a light copy one pixel right of and below the coloured one, so that it
// looks embossed. Transparent: the parent's background shows around the text.
//
// The widget's font is the caption's font; SetUnderline underlines the coloured copy only, as
// the link captions of the about box want. The widget takes its mouse events itself (clicks and
// moves do not reach its parent) and reports them through Clicked and MouseMoved.
#ifndef VELTRANE_DIALOGS_SHADOW_LABEL_H_
#define VELTRANE_DIALOGS_SHADOW_LABEL_H_

#include <QColor>
#include <QString>
#include <QWidget>

namespace veltrane {

class ShadowLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ShadowLabel(QWidget* parent = nullptr);
  explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);

  // Sets both copies; the size does not follow the text (callers size the widget).
  void SetText(const QString& text);
  const QString& Text() const { return FText; }

  // The upper copy; the window text colour until set.
  void SetColor(const QColor& color);
  QColor Color() const { return FColor; }
  // The lower copy; white until set.
  void SetShadowColor(const QColor& color);
  QColor ShadowColor() const { return FShadowColor; }

  // Same as setFont; here for symmetry with the other setters.
  void SetFont(const QFont& font) { setFont(font); }
  void SetUnderline(bool underline);
  bool Underline() const { return FUnderline; }

  // Centred until set.
  void SetAlignment(Qt::Alignment alignment);
  Qt::Alignment Alignment() const { return FAlignment; }

  // The text's size plus the one pixel of the shadow.
  QSize sizeHint() const override;

 signals:
  // Left button pressed and released over the caption.
  void Clicked();
  // The mouse moved over the caption, with or without a button held.
  void MouseMoved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QString FText;
  QColor FColor;
  QColor FShadowColor = Qt::white;
  bool FUnderline = false;
  Qt::Alignment FAlignment = Qt::AlignCenter;
  bool FPressed = false;
};

// The program's captions: text in the Song face (SongFont) at pixelSize, in color, over the white
// shadow, aligned as given; a child of parent.
ShadowLabel* NewSongCaption(const QString& text, int pixelSize, const QColor& color,
                            Qt::Alignment alignment, QWidget* parent);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_SHADOW_LABEL_H_
