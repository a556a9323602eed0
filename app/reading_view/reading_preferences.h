// The reading view's preferences, kept in the program's settings key: colours, line length,
// face size, full screen or maximized, and the reading speed the view measures.
#ifndef VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_
#define VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_

#include <QColor>
#include <QString>

namespace veltrane {

class SettingsStore;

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
  void Load(const SettingsStore& settings);
  void Save(SettingsStore& settings) const;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_PREFERENCES_H_
