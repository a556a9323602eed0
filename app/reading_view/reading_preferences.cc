/*
 * Gives each reading theme its name and colours and carries the preferences to and from QSettings.
 * Load passes what it reads through a range check, with the fields' present values as the
 * fallback, and Save writes the same keys back as integers. The caller opens the settings with
 * OpenFeatureSettings and hands them to either.
 */
#include "app/reading_view/reading_preferences.h"

#include <algorithm>

#include <QSettings>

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
void ReadIn(const QSettings& settings, const char* name, int low, int high, int* value) {
  bool ok = false;
  const int read = settings.value(QLatin1String(name)).toInt(&ok);
  if (ok && read >= low && read <= high) *value = read;
}

// The present value goes in as the fallback, so a stored 2 or a missing key leaves a true flag
// true.
void ReadFlag(const QSettings& settings, const char* name, bool* value) {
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
    // Day leaves the switch for the final return, which also answers for a value outside the
    // enumerators.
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
  // Night, 2, wraps to (2 + 1) % 3 = 0, Day. This relies on the enumerators running from 0 without
  // gaps; another theme needs a new count here and a new upper bound in Load.
  return static_cast<ReadingTheme>((static_cast<int>(theme) + 1) % 3);
}

std::unique_ptr<QSettings> OpenFeatureSettings() {
#ifdef Q_OS_WIN
  const QSettings::Format format = QSettings::NativeFormat;
#else
  const QSettings::Format format = QSettings::IniFormat;
#endif
  return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("Tarnwick"),
                                     QStringLiteral("Veltrane"));
}

void ReadingPreferences::Load(const QSettings& settings) {
  int theme = static_cast<int>(this->theme);
  // Checked as an integer first, so that the cast below yields one of the three enumerators.
  ReadIn(settings, kTheme, 0, 2, &theme);
  this->theme = static_cast<ReadingTheme>(theme);
  ReadIn(settings, kColumn, kMinColumn, kMaxColumn, &columnCharacters);
  ReadIn(settings, kFontSize, kMinFont, kMaxFont, &fontPixelSize);
  ReadFlag(settings, kFullScreen, &fullScreen);
  ReadIn(settings, kSpeed, 30, 10000, &charactersPerMinute);
  ReadFlag(settings, kResume, &resumeLastTitle);
  ReadFlag(settings, kEditorColours, &editorInReadingColours);
}

// No ranges are checked here: a field outside Load's limits is written, then ignored at the next
// Load. Flags go out as 1 or 0 because ReadFlag reads integers, and the word "true" from an INI
// file would not convert.
void ReadingPreferences::Save(QSettings& settings) const {
  settings.setValue(QLatin1String(kTheme), static_cast<int>(theme));
  settings.setValue(QLatin1String(kColumn), columnCharacters);
  settings.setValue(QLatin1String(kFontSize), fontPixelSize);
  settings.setValue(QLatin1String(kFullScreen), fullScreen ? 1 : 0);
  settings.setValue(QLatin1String(kSpeed), charactersPerMinute);
  settings.setValue(QLatin1String(kResume), resumeLastTitle ? 1 : 0);
  settings.setValue(QLatin1String(kEditorColours), editorInReadingColours ? 1 : 0);
}

}  // namespace veltrane
