/*
 * Paints a panel as two one-pixel bevel rings with an adjustable gap; each setter schedules a
 * repaint.
 */
#include "dialogs/bevel_panel.h"

#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

namespace veltrane {

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {
  // Panels are opaque in the button-face colour, so what lies behind them stays hidden.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
}

void BevelPanel::SetBevels(Bevel outer, Bevel inner) {
  FOuter = outer;
  FInner = inner;
  update();
}

void BevelPanel::SetBorderWidth(int width) {
  FBorderWidth = width < 0 ? 0 : width;
  update();
}

void BevelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect r = rect();
  // Each ring drawn shrinks r by a pixel per side, while kNone takes no space. With a border width
  // of 2, the inner ring starts 3 pixels in.
  auto draw = [&](Bevel bevel) {
    if (bevel == Bevel::kNone) return;
    qDrawShadePanel(&painter, r, palette(), bevel == Bevel::kLowered, 1);
    r.adjust(1, 1, -1, -1);
  };
  draw(FOuter);
  r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
  draw(FInner);
}

}  // namespace veltrane
