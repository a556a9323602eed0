// The Song (Ming) face the program's captions and texts are designed for.
#ifndef VELTRANE_DIALOGS_SONG_FONT_H_
#define VELTRANE_DIALOGS_SONG_FONT_H_

#include <QFont>

namespace veltrane {

// "宋体" at the given character height in pixels. Where that face is not installed (any system
// but a Chinese Windows), the nearest Song/Ming face the system has takes its place.
QFont SongFont(int pixelSize);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_SONG_FONT_H_
