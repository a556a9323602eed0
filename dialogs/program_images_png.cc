// The pictures loaded from the PNG files the build rendered from their SVG resources (no Qt SVG
// in this build). The rendering of resource ":/x/y.svg" at w x h pixels is ":/png/x/y.svg/wxh.png"
// (cmake/windows.cmake, veltrane_svg_to_png); 256x256 is always there for sizes not rendered.
#include "dialogs/program_images.h"

#include <QGuiApplication>

namespace veltrane {
namespace {

QString PngName(const QString& resource, const QSize& size) {
  return QStringLiteral(":/png") + resource.mid(1) + QLatin1Char('/') +
         QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
         QStringLiteral(".png");
}

}  // namespace

QPixmap RenderSvg(const QString& resource, const QSize& size) {
  InitDialogsResources();
  if (size.isEmpty()) return {};
  // Twice the size on a high-density screen, where it was rendered.
  if (qApp != nullptr && qApp->devicePixelRatio() > 1.0) {
    QPixmap sharp(PngName(resource, size * 2));
    if (!sharp.isNull()) {
      sharp.setDevicePixelRatio(2.0);
      return sharp;
    }
  }
  QPixmap exact(PngName(resource, size));
  if (!exact.isNull()) return exact;
  const QPixmap large(PngName(resource, QSize(256, 256)));
  if (large.isNull()) return {};
  return large.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon SvgIcon(const QString& resource) {
  QIcon icon;
  for (int side : {16, 32}) icon.addFile(PngName(resource, QSize(side, side)), QSize(side, side));
  return icon;
}

}  // namespace veltrane
