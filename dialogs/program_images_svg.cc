// The pictures drawn from their SVG resources at run time (Qt SVG).
#include "dialogs/program_images.h"

#include <QPainter>
#include <QSvgRenderer>

namespace veltrane {

QPixmap RenderSvg(const QString& resource, const QSize& size) {
  InitDialogsResources();
  QSvgRenderer renderer(resource);
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon SvgIcon(const QString& resource) { return QIcon(resource); }

}  // namespace veltrane
