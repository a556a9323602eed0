// The pictures the dialogs draw: the program's icon and the about box's picture, kept as SVG
// in the dialogs' resources (dialogs.qrc). Where there is no Qt SVG (the Windows build), the
// build renders every picture to PNG at the sizes used and twice them (cmake/windows.cmake),
// and these functions load those instead (program_images_png.cc).
#ifndef VELTRANE_DIALOGS_PROGRAM_IMAGES_H_
#define VELTRANE_DIALOGS_PROGRAM_IMAGES_H_

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace veltrane {

inline constexpr const char* kProgramIconResource = ":/dialogs/images/veltrane.svg";
inline constexpr const char* kAboutPictureResource = ":/dialogs/images/picture.svg";

// Makes the resources of this library available; safe to call any number of times. Every
// function here calls it, so callers that only use them need not.
void InitDialogsResources();

// The SVG resource drawn at exactly size (stretched); a null pixmap when it cannot be read.
QPixmap RenderSvg(const QString& resource, const QSize& size);

// An icon drawn from an SVG resource (the tool bar's).
QIcon SvgIcon(const QString& resource);

// The program's icon, for window icons.
QIcon ProgramIcon();

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_PROGRAM_IMAGES_H_
