/*
 * Reads and sets a widget's font size in whole points, rounding to the nearest.
 */
#include "app/font_points.h"

#include <cmath>

#include <QFont>
#include <QWidget>

namespace veltrane {

int FontPoints(const QWidget* widget) {
  const QFont font = widget->font();
  // A font set in pixels reports -1 here.
  if (font.pointSizeF() > 0) return int(std::lround(font.pointSizeF()));
  return int(std::lround(font.pixelSize() * 72.0 / widget->logicalDpiY()));
}

void SetFontPoints(QWidget* widget, int points) {
  QFont font = widget->font();
  font.setPointSize(points);
  widget->setFont(font);
}

}  // namespace veltrane
