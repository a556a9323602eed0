#include "app/settings_store.h"

#include <cstring>
#include <optional>
#include <string>

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace veltrane {

namespace {

#ifdef Q_OS_WIN

constexpr char kRegistryKey[] = "HKEY_USERS\\.DEFAULT\\SOFTWARE\\Tarnwick\\Brindlex";
// Where the settings go when the system's key cannot be written (an ordinary user on current
// Windows): refusing them would leave the program unable to keep any. The user's key exists
// only once that happened, and from then on it is the one read.
constexpr char kUserRegistryKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\Tarnwick\\Brindlex";

std::unique_ptr<QSettings> OpenKey(const char* key) {
  return std::make_unique<QSettings>(QString::fromLatin1(key), QSettings::NativeFormat);
}

// Asked of the registry itself: QSettings creates the key it opens.
bool UserKeyHoldsValues() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwick\\Brindlex", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD values = 0;
  const bool ok = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return ok && values > 0;
}

SettingsPlaces ProgramPlaces() {
  return {[] { return OpenKey(kRegistryKey); }, [] { return OpenKey(kUserRegistryKey); },
          UserKeyHoldsValues};
}

// Only a REG_DWORD comes back from the registry as a number; a REG_SZ is a string.
std::optional<int> IntegerOf(const QVariant& value) {
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt) return value.toInt();
  return std::nullopt;
}

#else

constexpr char kOrganisation[] = "Tarnwick";
constexpr char kApplication[] = "Brindlex";

// Decimal digits with an optional minus sign that fit a 32-bit value, as a REG_DWORD holds. A
// value this process wrote comes back from QSettings' cache as the number it was.
std::optional<int> IntegerOf(const QVariant& value) {
  if (value.typeId() == QMetaType::Int) return value.toInt();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString();
  const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (text.size() == start) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return number;
}

// The INI form keeps the values in the order the program writes them, so that the file reads
// like the registry key; QSettings' own INI format would sort them by name.
constexpr const char* kWritingOrder[] = {
    setting::kDefault,   setting::kWidth,    setting::kHeight,
    setting::kLeftWidth, setting::kToolBar,  setting::kStatusBar,
    setting::kAutoSave,  setting::kLineCount, setting::kFontSize,
    setting::kTreeFontSize};

constexpr char kGeneralSection[] = "General";

bool ReadOrderedIni(QIODevice& device, QSettings::SettingsMap& map) {
  QString section;
  const QList<QByteArray> lines = device.readAll().split('\n');
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      section = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
      if (section == QLatin1String(kGeneralSection)) section.clear();
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) continue;
    QString key = QString::fromUtf8(line.left(equals)).trimmed();
    if (!section.isEmpty()) key = section + QLatin1Char('/') + key;
    map.insert(key, QString::fromUtf8(line.mid(equals + 1)).trimmed());
  }
  return true;
}

QByteArray IniLine(const QString& name, const QVariant& value) {
  // One value per line: a line break inside a value would start a new key.
  QString text = value.toString();
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return name.toUtf8() + '=' + text.toUtf8() + '\n';
}

bool WriteOrderedIni(QIODevice& device, const QSettings::SettingsMap& map) {
  QByteArray general;
  for (const char* name : kWritingOrder) {
    const auto found = map.constFind(QLatin1String(name));
    if (found != map.constEnd()) general += IniLine(found.key(), found.value());
  }
  // Sections in name order, each with its keys in name order, as the map holds them.
  QMap<QString, QByteArray> sections;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
    if (slash < 0) {
      bool known = false;
      for (const char* name : kWritingOrder) known = known || it.key() == QLatin1String(name);
      if (!known) general += IniLine(it.key(), it.value());
    } else {
      sections[it.key().left(slash)] += IniLine(it.key().mid(slash + 1), it.value());
    }
  }
  QByteArray out;
  if (!general.isEmpty()) out += QByteArray("[") + kGeneralSection + "]\n" + general;
  for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
    if (!out.isEmpty()) out += '\n';
    out += '[' + it.key().toUtf8() + "]\n" + it.value();
  }
  return device.write(out) == out.size();
}

QSettings::Format OrderedIniFormat() {
  // Registered once; without a path of its own a format lives where IniFormat files do.
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("ini"), ReadOrderedIni, WriteOrderedIni);
  return format;
}

SettingsPlaces ProgramPlaces() {
  return {[] {
            return std::make_unique<QSettings>(OrderedIniFormat(), QSettings::UserScope,
                                               QString::fromLatin1(kOrganisation),
                                               QString::fromLatin1(kApplication));
          },
          nullptr, nullptr};
}

#endif

// The registry names the default value with an empty name.
std::string DisplayName(const char* name) {
  return std::strcmp(name, setting::kDefault) == 0 ? std::string() : std::string(name);
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(ProgramPlaces()) {}

SettingsStore::SettingsStore(SettingsPlaces places) : FPlaces(std::move(places)) {
  FOnFallback = FPlaces.fallback && FPlaces.fallbackHoldsValues && FPlaces.fallbackHoldsValues();
  FSettings = FOnFallback ? FPlaces.fallback() : FPlaces.primary();
  // One key: a value missing here is missing, whatever a system-wide file holds.
  FSettings->setFallbacksEnabled(false);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::Location() const { return FSettings->fileName(); }

bool SettingsStore::Contains(const char* name) const {
  return FSettings->contains(QLatin1String(name));
}

Status SettingsStore::Failure(Status (*make)(std::string, std::string), const char* message,
                              const char* name) const {
  return make(std::string(message) + " '" + DisplayName(name) + "'", Location().toStdString());
}

Status SettingsStore::ReadInteger(const char* name, int* value) const {
  const QVariant stored = FSettings->value(QLatin1String(name));
  if (!stored.isValid()) return Failure(&Status::NotFound, "Failed to get data for", name);
  const std::optional<int> number = IntegerOf(stored);
  if (!number) return Failure(&Status::Corruption, "Invalid data type for", name);
  *value = *number;
  return Status::Ok();
}

void SettingsStore::NoteWrite(const char* name) {
  if (FFirstPending == nullptr) FFirstPending = name;
}

void SettingsStore::WriteInteger(const char* name, int value) {
  NoteWrite(name);
  FPending.emplace_back(QLatin1String(name), value);
  FSettings->setValue(QLatin1String(name), value);
}

void SettingsStore::WriteBoolean(const char* name, bool value) { WriteInteger(name, value ? 1 : 0); }

void SettingsStore::WriteString(const char* name, const QString& value) {
  NoteWrite(name);
  FPending.emplace_back(QLatin1String(name), value);
  FSettings->setValue(QLatin1String(name), value);
}

bool SettingsStore::MoveToFallback() {
  if (FOnFallback || !FPlaces.fallback) return false;
  std::unique_ptr<QSettings> fallback = FPlaces.fallback();
  fallback->setFallbacksEnabled(false);
  // What the refusing place still holds (values of other versions and of the user), then the
  // writes it refused, which it may not hold at all (the registry writes at once or not at all).
  for (const QString& name : FSettings->allKeys()) fallback->setValue(name, FSettings->value(name));
  for (const auto& [name, value] : FPending) fallback->setValue(name, value);
  fallback->sync();
  if (fallback->status() != QSettings::NoError) return false;
  FSettings = std::move(fallback);
  FOnFallback = true;
  return true;
}

Status SettingsStore::Flush() {
  if (FFirstPending == nullptr) return Status::Ok();
  const char* first = FFirstPending;
  FFirstPending = nullptr;
  FSettings->sync();
  const bool refused = FSettings->status() != QSettings::NoError && !MoveToFallback();
  FPending.clear();
  if (refused) return Failure(&Status::IOError, "Failed to set data for", first);
  return Status::Ok();
}

}  // namespace veltrane
