#include "dialogs/program_images.h"

#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE names a function at global scope, so it cannot be used inside a namespace.
static void InitResourcesOnce() {
  static const bool done = [] {
    // In a static library nothing else refers to the compiled resources, so the linker would
    // drop them without this explicit call.
    Q_INIT_RESOURCE(dialogs);
    return true;
  }();
  (void)done;
}

namespace veltrane {

void InitDialogsResources() { InitResourcesOnce(); }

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

QIcon ProgramIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64}) {
    icon.addPixmap(RenderSvg(QString::fromLatin1(kProgramIconResource), QSize(side, side)));
  }
  return icon;
}

}  // namespace veltrane
