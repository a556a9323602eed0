// The reading view's preferences: colours, line length, face size, full screen or maximized,
// the reading speed the view measures and the two options. They are the user's own and live
// apart from the program's settings key, whose values are fixed: in Tarnwick/Veltrane.ini in
// the user's config folder (where QSettings puts organisation "Tarnwick", application
// "Veltrane" in the user scope; QSettings::setPath(IniFormat, UserScope, ...) moves it), and
// under HKEY_CURRENT_USER\SOFTWARE\Tarnwick\Veltrane on Windows.
#ifndef VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_
#define VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_

#include <memory>

#include <QColor>
#include <QString>

class QSettings;

namespace veltrane {

enum class ReadingTheme { Day = 0, EyeCare = 1, Night = 2 };

struct ReadingColours {
  QColor text;
  QColor background;
  QColor footer;
};

// 白天, 护眼, 夜间 and their colours.
QString ReadingThemeName(ReadingTheme theme);
ReadingColours ColoursOf(ReadingTheme theme);
ReadingTheme NextTheme(ReadingTheme theme);

// The user's own settings key of the program's features (see above).
std::unique_ptr<QSettings> OpenFeatureSettings();

struct ReadingPreferences {
  static constexpr int kMinColumn = 10, kMaxColumn = 80;
  static constexpr int kMinFont = 12, kMaxFont = 72;

  ReadingTheme theme = ReadingTheme::Day;
  int columnCharacters = 40;
  int fontPixelSize = 26;
  bool fullScreen = true;  // else maximized
  int charactersPerMinute = 400;
  // The options: open the title that was current at close, and the editor in the view's colours.
  bool resumeLastTitle = true;
  bool editorInReadingColours = false;

  // Each value that is present and sensible is taken; the others keep their defaults.
  void Load(const QSettings& settings);
  void Save(QSettings& settings) const;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_
