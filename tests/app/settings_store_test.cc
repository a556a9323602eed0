// Where settings go when the program's own place refuses them: the values themselves reach the
// place that takes them, that place is read first from then on, and it is made only when used.
#include "app/settings_store.h"

#include <fstream>

#include <QByteArray>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// A settings file that can be read but refuses every write, as the system's registry key does
// for an ordinary user (also for root, unlike a read-only file).
bool ReadLines(QIODevice& device, QSettings::SettingsMap& map) {
  for (const QByteArray& line : device.readAll().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    // Skips pieces with no '=' (indexOf gives -1) and those with an empty name (0); the empty
    // piece that split leaves after the file's last newline goes the same way.
    if (equals <= 0) continue;
    // Numbers as numbers, as the registry gives a REG_DWORD.
    bool number = false;
    // Only text that is wholly a decimal int sets number: "Height=300" is stored as the int 300,
    // while an empty or mixed value stays a string.
    const int value = line.mid(equals + 1).toInt(&number);
    map.insert(QString::fromUtf8(line.left(equals)),
               number ? QVariant(value) : QVariant(QString::fromUtf8(line.mid(equals + 1))));
  }
  return true;
}
// The false return is what makes QSettings report an error when it syncs.
bool RefuseWriting(QIODevice&, const QSettings::SettingsMap&) { return false; }

QSettings::Format RefusingFormat() {
  // Each registerFormat call takes another of the limited custom formats, so the static registers
  // one for the whole process and every test shares it.
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("refusing"), ReadLines, RefuseWriting);
  return format;
}

class SettingsPlacesTest : public ::testing::Test {
 protected:
  // The lambdas hold copies of the paths and open nothing until called, so a test can see which
  // places were really used. Both kinds of primary use the same file; only the format decides
  // whether writes are refused.
  SettingsPlaces Places(bool primaryRefuses) {
    const QString primary = PrimaryFile();
    const QString user = UserFile();
    SettingsPlaces places{
        [primary] { return std::make_unique<QSettings>(primary, QSettings::IniFormat); },
        [user] { return std::make_unique<QSettings>(user, QSettings::IniFormat); },
        [user] {
          // True only when the user's file holds at least one key. Checking existence first avoids
          // opening settings for a file that isn't there.
          return QFileInfo::exists(user) && !QSettings(user, QSettings::IniFormat).allKeys().isEmpty();
        }};
    if (primaryRefuses) {
      places.primary = [primary] { return std::make_unique<QSettings>(primary, RefusingFormat()); };
    }
    return places;
  }
  QString PrimaryFile() const { return FDir.filePath(QStringLiteral("system.refusing")); }
  QString UserFile() const { return FDir.filePath(QStringLiteral("user/settings.ini")); }

  QTemporaryDir FDir;
};

TEST_F(SettingsPlacesTest, RefusedWrites_GoToTheUsersPlace_AndAreReadFromThereNextTime) {
  {
    // The block destroys this store before the next one is made, so the second can't lean on its
    // state.
    SettingsStore settings(Places(true));
    settings.WriteInteger(setting::kWidth, 640);
    settings.WriteInteger(setting::kTreeFontSize, 14);
    ASSERT_TRUE(settings.Flush().IsOk());
  }
  QSettings user(UserFile(), QSettings::IniFormat);
  EXPECT_EQ(user.value(QLatin1String(setting::kWidth)).toInt(), 640);
  EXPECT_EQ(user.value(QLatin1String(setting::kTreeFontSize)).toInt(), 14);

  // The primary refused 640, so this store can only find it in the user's file.
  SettingsStore again(Places(true));
  int width = 0;
  ASSERT_TRUE(again.ReadInteger(setting::kWidth, &width).IsOk());
  EXPECT_EQ(width, 640);
  again.WriteInteger(setting::kWidth, 700);  // written straight to the user's place now
  ASSERT_TRUE(again.Flush().IsOk());
  EXPECT_EQ(QSettings(UserFile(), QSettings::IniFormat).value(QLatin1String(setting::kWidth)).toInt(),
            700);
}

TEST_F(SettingsPlacesTest, ValuesOfTheRefusingPlace_AreCarriedOver) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // store opens it.
  std::ofstream(PrimaryFile().toStdString()) << "Other=5\nHeight=300\n";
  SettingsStore settings(Places(true));
  int height = 0;
  ASSERT_TRUE(settings.ReadInteger(setting::kHeight, &height).IsOk());
  EXPECT_EQ(height, 300);
  settings.WriteInteger(setting::kHeight, 480);
  ASSERT_TRUE(settings.Flush().IsOk());
  QSettings user(UserFile(), QSettings::IniFormat);
  EXPECT_EQ(user.value(QLatin1String(setting::kHeight)).toInt(), 480);
  // The test never touches "Other" through the store, so finding 5 here shows that untouched
  // values move along with the changed Height.
  EXPECT_EQ(user.value(QStringLiteral("Other")).toInt(), 5);
}

TEST_F(SettingsPlacesTest, UsersPlace_IsNotMadeWhileTheProgramsOwnTakesTheValues) {
  SettingsStore settings(Places(false));
  int width = 0;
  EXPECT_TRUE(settings.ReadInteger(setting::kWidth, &width).IsNotFound());
  settings.WriteInteger(setting::kWidth, 640);
  ASSERT_TRUE(settings.Flush().IsOk());
  EXPECT_FALSE(QFileInfo::exists(UserFile()));
}

TEST_F(SettingsPlacesTest, BothPlacesRefusing_IsReportedWithTheFirstValuesName) {
  SettingsPlaces places = Places(true);
  const QString refusing = FDir.filePath(QStringLiteral("user.refusing"));
  // The third function still looks at UserFile(), which this test never creates, so it answers
  // false.
  places.fallback = [refusing] { return std::make_unique<QSettings>(refusing, RefusingFormat()); };
  SettingsStore settings(places);
  settings.WriteInteger(setting::kLeftWidth, 120);
  settings.WriteInteger(setting::kWidth, 640);
  const Status s = settings.Flush();
  EXPECT_TRUE(s.IsIOError());
  // LeftWidth was written before Width; both are refused, but only the first is named.
  EXPECT_EQ(s.Message(), "Failed to set data for 'LeftWidth'");
}

}  // namespace
}  // namespace veltrane
