// The program's settings key: window geometry and preferences, read once at start-up and written
// once at shutdown.
//
// Where it lives:
// - Windows: the registry key HKEY_USERS\.DEFAULT\SOFTWARE\Tarnwick\Brindlex, or, once that
//   key refused a write, HKEY_CURRENT_USER\SOFTWARE\Tarnwick\Brindlex: the values are then
//   written there, with the ones read from the system's key, and that key is read first from
//   then on whenever it holds values. It is created only when it is written. Integers and
//   booleans are REG_DWORD values, the key's default value is a REG_SZ string.
// - Elsewhere: the INI file Tarnwick/Brindlex.ini in the user's config folder
//   ($XDG_CONFIG_HOME, by default ~/.config), where QSettings puts the file of organisation
//   "Tarnwick", application "Brindlex" in the user scope; QSettings::setPath(IniFormat,
//   UserScope, folder) moves it (tests do). No system-wide file is consulted.
//
// INI layout: one section, values as decimal numbers, booleans as 0 or 1, the key's default
// value under the name "Default" (the name under which QSettings also reaches the registry
// key's default value), in the order the program writes them:
//
//   [General]
//   Default=Veltrane
//   Width=540
//   Height=400
//   LeftWidth=100
//   ToolBar=1
//   StatusBar=1
//   AutoSave=1
//   LineCount=70
//   FontSize=9
//   TreeFontSize=9
//
// Keys the program does not know are kept after these, sorted; a "[Section]" line puts the keys
// below it under "Section/". Lines starting with ';' or '#' are comments and are not kept.
//
// Failures carry the fixed messages "Failed to get data for '%s'" (value missing), "Invalid data
// type for '%s'" (not an integer: in the INI file anything but an optional minus sign and
// decimal digits that fit 32 bits, e.g. "true" or "12px"; in the registry anything but a
// REG_DWORD) and "Failed to set data for '%s'" (the key cannot be written), %s being the value's
// name, empty for the default value; the reason names the file or the key.
#ifndef VELTRANE_APP_SETTINGS_STORE_H_
#define VELTRANE_APP_SETTINGS_STORE_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

#include "library/status.h"

class QSettings;

namespace veltrane {

namespace setting {
inline constexpr char kWidth[] = "Width";
inline constexpr char kHeight[] = "Height";
inline constexpr char kLeftWidth[] = "LeftWidth";
inline constexpr char kToolBar[] = "ToolBar";
inline constexpr char kStatusBar[] = "StatusBar";
inline constexpr char kAutoSave[] = "AutoSave";
inline constexpr char kLineCount[] = "LineCount";
inline constexpr char kFontSize[] = "FontSize";
inline constexpr char kTreeFontSize[] = "TreeFontSize";
// The key's default value; shown as '' in messages, as the registry names it.
inline constexpr char kDefault[] = "Default";
}  // namespace setting

// The two places settings can live: the program's own (the registry key of the system, or the
// INI file), and the one taken when that refuses a write (the user's key; none off Windows).
// Tests give their own.
struct SettingsPlaces {
  std::function<std::unique_ptr<QSettings>()> primary;
  std::function<std::unique_ptr<QSettings>()> fallback;  // may be empty
  // Whether the fallback holds any value, asked without creating it.
  std::function<bool()> fallbackHoldsValues;
};

class SettingsStore {
 public:
  // Opens the program's settings key; creating it waits for the first Flush. Opening reports
  // nothing: a key that cannot be read looks empty, one that cannot be written fails at Flush.
  SettingsStore();
  explicit SettingsStore(SettingsPlaces places);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool Contains(const char* name) const;
  // An integer value; booleans are read as integers too (0 false, anything else true). On
  // failure *value is left as it was.
  Status ReadInteger(const char* name, int* value) const;

  // Writes are collected until Flush.
  void WriteInteger(const char* name, int value);
  // 1 or 0.
  void WriteBoolean(const char* name, bool value);
  void WriteString(const char* name, const QString& value);
  // Makes the writes since the last Flush permanent. Failure names the first of them.
  Status Flush();

 private:
  // The INI file's path, or the registry key's.
  QString Location() const;
  // message followed by the value's name in quotes; the reason is the location.
  Status Failure(Status (*make)(std::string, std::string), const char* message,
                 const char* name) const;
  void NoteWrite(const char* name);

  // Copies every value the current place holds and every write since the last Flush to the
  // fallback; true when the fallback took them (it is then the current place).
  bool MoveToFallback();

  SettingsPlaces FPlaces;
  std::unique_ptr<QSettings> FSettings;
  bool FOnFallback = false;
  // The writes since the last Flush, in order: a place that refuses them may not keep them.
  std::vector<std::pair<QString, QVariant>> FPending;
  // The first value written since the last Flush, or null.
  const char* FFirstPending = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_SETTINGS_STORE_H_
