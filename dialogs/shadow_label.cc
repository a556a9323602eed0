/*
 * Draws one line of text as two offset copies and turns mouse events into signals. The setters
 * store a value and schedule a repaint, so several in a row normally cost one paint, which reads
 * the stored fields and the widget's font. A press is remembered until the next release, which
 * decides whether it was a click.
 */
#include "dialogs/shadow_label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "dialogs/song_font.h"

namespace veltrane {

ShadowLabel::ShadowLabel(QWidget* parent) : ShadowLabel(QString(), parent) {}

// The colour is copied from the palette here, so a later palette change does not reach the text.
ShadowLabel::ShadowLabel(const QString& text, QWidget* parent)
    : QWidget(parent), FText(text), FColor(palette().color(QPalette::WindowText)) {
  // Moves without a button held must reach the caption too (hover over links).
  setMouseTracking(true);
}

void ShadowLabel::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  update();
}

void ShadowLabel::SetColor(const QColor& color) {
  FColor = color;
  update();
}

void ShadowLabel::SetShadowColor(const QColor& color) {
  FShadowColor = color;
  update();
}

void ShadowLabel::SetUnderline(bool underline) {
  FUnderline = underline;
  update();
}

void ShadowLabel::SetAlignment(Qt::Alignment alignment) {
  FAlignment = alignment;
  update();
}

QSize ShadowLabel::sizeHint() const {
  QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(FText) + 1, metrics.height() + 1);
}

void ShadowLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Each copy gets the widget's size less the pixel the shadow is offset by, so the pair fits.
  const QRect front = rect().adjusted(0, 0, -1, -1);
  const int flags = static_cast<int>(FAlignment) | Qt::TextSingleLine;

  // A 100x20 widget gives two 99x19 rectangles, at (0,0) and (1,1). The shadow goes first so that
  // the coloured copy covers it.
  painter.setFont(font());
  painter.setPen(FShadowColor);
  painter.drawText(front.translated(1, 1), flags, FText);

  QFont upper = font();
  upper.setUnderline(FUnderline);
  painter.setFont(upper);
  painter.setPen(FColor);
  painter.drawText(front, flags, FText);
}

void ShadowLabel::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held clears the flag and so cancels the click.
  FPressed = event->button() == Qt::LeftButton;
  event->accept();
}

void ShadowLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the signal, so a slot that runs its own event loop finds no press pending.
  FPressed = false;
  event->accept();
  if (click) emit Clicked();
}

void ShadowLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit MouseMoved();
}

// With a null parent the caller owns the label.
ShadowLabel* NewSongCaption(const QString& text, int pixelSize, const QColor& color,
                            Qt::Alignment alignment, QWidget* parent) {
  auto* label = new ShadowLabel(text, parent);
  label->SetFont(SongFont(pixelSize));
  label->SetColor(color);
  label->SetShadowColor(Qt::white);
  label->SetAlignment(alignment);
  return label;
}

}  // namespace veltrane
