#include "app/reading_view/reading_preferences.h"

#include <algorithm>

#include "app/settings_store.h"

namespace veltrane {

namespace {

constexpr char kTheme[] = "ReadingTheme";
constexpr char kColumn[] = "ReadingColumn";
constexpr char kFontSize[] = "ReadingFontSize";
constexpr char kFullScreen[] = "ReadingFullScreen";
constexpr char kSpeed[] = "ReadingSpeed";
constexpr char kResume[] = "ResumeLastTitle";
constexpr char kEditorColours[] = "EditorReadingColours";

// value when the key holds an integer in [low, high]; otherwise value stays.
void ReadIn(const SettingsStore& settings, const char* name, int low, int high, int* value) {
  int read = 0;
  if (settings.Contains(name) && settings.ReadInteger(name, &read).IsOk() && read >= low &&
      read <= high) {
    *value = read;
  }
}

void ReadFlag(const SettingsStore& settings, const char* name, bool* value) {
  int read = *value ? 1 : 0;
  ReadIn(settings, name, 0, 1, &read);
  *value = read != 0;
}

}  // namespace

QString ReadingThemeName(ReadingTheme theme) {
  switch (theme) {
    case ReadingTheme::EyeCare:
      return QStringLiteral("护眼");
    case ReadingTheme::Night:
      return QStringLiteral("夜间");
    case ReadingTheme::Day:
      break;
  }
  return QStringLiteral("白天");
}

ReadingColours ColoursOf(ReadingTheme theme) {
  switch (theme) {
    case ReadingTheme::EyeCare:  // dark green-grey on the soft green eye-care pages use
      return {QColor(0x2B, 0x3A, 0x2E), QColor(0xC7, 0xED, 0xCC), QColor(0x5A, 0x6E, 0x5D)};
    case ReadingTheme::Night:  // light grey on near-black: no glare, no stark white
      return {QColor(0xB4, 0xB4, 0xB4), QColor(0x16, 0x16, 0x18), QColor(0x70, 0x70, 0x74)};
    case ReadingTheme::Day:
      break;
  }
  return {QColor(0x10, 0x10, 0x10), QColor(0xFF, 0xFF, 0xFF), QColor(0x80, 0x80, 0x80)};
}

ReadingTheme NextTheme(ReadingTheme theme) {
  return static_cast<ReadingTheme>((static_cast<int>(theme) + 1) % 3);
}

void ReadingPreferences::Load(const SettingsStore& settings) {
  int theme = static_cast<int>(this->theme);
  ReadIn(settings, kTheme, 0, 2, &theme);
  this->theme = static_cast<ReadingTheme>(theme);
  ReadIn(settings, kColumn, kMinColumn, kMaxColumn, &columnCharacters);
  ReadIn(settings, kFontSize, kMinFont, kMaxFont, &fontPixelSize);
  ReadFlag(settings, kFullScreen, &fullScreen);
  ReadIn(settings, kSpeed, 30, 10000, &charactersPerMinute);
  ReadFlag(settings, kResume, &resumeLastTitle);
  ReadFlag(settings, kEditorColours, &editorInReadingColours);
}

void ReadingPreferences::Save(SettingsStore& settings) const {
  settings.WriteInteger(kTheme, static_cast<int>(theme));
  settings.WriteInteger(kColumn, columnCharacters);
  settings.WriteInteger(kFontSize, fontPixelSize);
  settings.WriteBoolean(kFullScreen, fullScreen);
  settings.WriteInteger(kSpeed, charactersPerMinute);
  settings.WriteBoolean(kResume, resumeLastTitle);
  settings.WriteBoolean(kEditorColours, editorInReadingColours);
}

}  // namespace veltrane
