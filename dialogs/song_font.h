// The Song (Ming) face the program's captions and texts are designed for.
#ifndef VELTRANE_DIALOGS_SONG_FONT_H_
#define VELTRANE_DIALOGS_SONG_FONT_H_

#include <QFont>

namespace veltrane {

// "宋体" at the given character height in pixels. Where that face is not installed (any system
// but a Chinese Windows), the nearest Song/Ming face the system has takes its place.
QFont SongFont(int pixelSize);

// font (a SongFont, perhaps resized) for printing: the same faces without Noto Serif CJK SC.
// Qt's PDF output of that face maps glyphs that several characters share back to the wrong
// character (玄 comes out as the radical U+2F1E), and the print server's conversion of such a
// job keeps none of its text, so a printed PDF could no longer be searched or copied from.
QFont SongPrintFont(const QFont& font);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_SONG_FONT_H_
