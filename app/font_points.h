// Font sizes in points, as the settings store them and the font commands step them, for widgets
// whose designed fonts are given in pixels.
#ifndef VELTRANE_APP_FONT_POINTS_H_
#define VELTRANE_APP_FONT_POINTS_H_

class QWidget;

namespace veltrane {

// The widget's font size in whole points; a font set in pixels is converted at the widget's
// logical resolution (12 pixels are 9 points at 96 dpi).
int FontPoints(const QWidget* widget);

// Sets the widget's font to points, keeping its face.
void SetFontPoints(QWidget* widget, int points);

}  // namespace veltrane

#endif  // VELTRANE_APP_FONT_POINTS_H_
