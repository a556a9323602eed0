// The pictures the dialogs draw: the program's icon and the about box's picture, kept as SVG
// in the dialogs' resources (dialogs.qrc).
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

// The program's icon, for window icons.
QIcon ProgramIcon();

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_PROGRAM_IMAGES_H_
