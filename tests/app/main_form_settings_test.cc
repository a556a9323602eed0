// Settings across runs and the options dialog, on a settings file in the test's own folder.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/font_points.h"
#include "app/window_settings/window_settings.h"
#include "dialogs/option_form.h"
#include "dialogs/shadow_label.h"
#include "dialogs/spin_edit.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>

#include <QSettings>
#endif

namespace veltrane::testing {
namespace {

#ifdef Q_OS_WIN
// On Windows the settings live in a registry key, shown and written here in the INI file's form so
// that one set of expectations holds on both: REG_DWORD values as decimal numbers, REG_SZ values
// as they are, the key's default value as "Default", in the order the program writes its own
// values, then the others by name.
constexpr wchar_t kSettingsKey[] = L".DEFAULT\\SOFTWARE\\Tarnwick\\Brindlex";

// The user's key, where the values go when the system's key refuses them.
constexpr wchar_t kUserSettingsKey[] = L"SOFTWARE\\Tarnwick\\Brindlex";

// Returns an empty string both when the key cannot be opened and when it holds no values, so a
// check against a missing key and one against an empty key read the same. The default arguments
// name the system's key; the test for the second place passes the user's key instead.
std::string RegistrySettingsText(HKEY root = HKEY_USERS, const wchar_t* path = kSettingsKey) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::map<std::string, std::string> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // RegEnumValueW takes nameLength and size as the room in the buffers and overwrites them with
    // the lengths found. They are set afresh on each round, or a short value would leave too
    // little room for the next, longer one.
    DWORD nameLength = 256, type = 0;
    BYTE data[4096];
    DWORD size = sizeof data;
    if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) {
      break;
    }
    QString value;
    if (type == REG_DWORD) {
      DWORD number = 0;
      std::memcpy(&number, data, sizeof number);
      // Shown as a signed number: the DWORD 0xFFFFFFD8 comes out as -40, the same text
      // WriteRegistrySettings turned into that DWORD.
      value = QString::number(int32_t(number));
    } else {
      // The size is in bytes and normally counts the terminating zero as well, so it is divided by
      // the character size and the zeros at the end are cut off below. Left in, they would make
      // the text differ from the expected line.
      value = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(data),
                                      qsizetype(size / sizeof(wchar_t)));
      while (value.endsWith(QChar(0))) value.chop(1);
    }
    // The registry gives a key's default value an empty name. "Default" stands in for it here, and
    // WriteRegistrySettings maps it back.
    const std::string shown = nameLength == 0 ? std::string("Default")
                                              : QString::fromWCharArray(name, nameLength).toStdString();
    values[shown] = value.toStdString();
  }
  ::RegCloseKey(key);
  if (values.empty()) return {};
  std::string text = "[General]\n";
  // Values with a known name are taken out of the map as they are printed, so the loop after this
  // one prints just the remaining ones, in the map's sorted order. A value that is absent leaves
  // no line.
  for (const char* name : {"Default", "Width", "Height", "LeftWidth", "ToolBar", "StatusBar",
                           "AutoSave", "LineCount", "FontSize", "TreeFontSize"}) {
    const auto found = values.find(name);
    if (found == values.end()) continue;
    text += found->first + "=" + found->second + "\n";
    values.erase(found);
  }
  for (const auto& [name, value] : values) text += name + "=" + value + "\n";
  return text;
}

// Lines "Name=value" below "[General]"; a value of decimal digits that fits 32 bits is a REG_DWORD.
void WriteRegistrySettings(const std::string& text) {
  ::RegDeleteTreeW(HKEY_USERS, kSettingsKey);
  // The old key was deleted just above, so a value left by an earlier test or by the program
  // cannot mix with the ones written here.
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_USERS, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips section headers, lines without a name before the "=", and the empty piece that split()
    // leaves after the last line break.
    if (equals <= 0 || line.startsWith(QLatin1Char('['))) continue;
    QString name = line.left(equals);
    if (name == QLatin1String("Default")) name.clear();
    const QString value = line.mid(equals + 1);
    const std::wstring wideName = name.toStdWString();
    // A leading minus is stepped over before the digits are checked. For "-" alone, size 1 is not
    // greater than start 1, so it counts as text, as the empty value does; "+3" fails at its first
    // character.
    const qsizetype start = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    bool digits = value.size() > start;
    for (qsizetype i = start; i < value.size(); ++i) {
      digits = digits && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9');
    }
    // Digits alone are not enough. "2147483648" parses as a 64-bit number but exceeds INT32_MAX
    // and is stored as REG_SZ, while "-2147483648" just fits and becomes a REG_DWORD. A number too
    // long even for 64 bits leaves ok false and is stored as text too.
    bool ok = false;
    const qlonglong parsed = digits ? value.toLongLong(&ok, 10) : 0;
    if (ok && parsed >= INT32_MIN && parsed <= INT32_MAX) {
      const DWORD dword = DWORD(int32_t(parsed));
      ::RegSetValueExW(key, wideName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                       sizeof dword);
    } else {
      // REG_SZ data is measured in bytes and should include its terminating zero, hence the one
      // character added to the size.
      const std::wstring wide = value.toStdWString();
      ::RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                       DWORD((wide.size() + 1) * sizeof(wchar_t)));
    }
  }
  ::RegCloseKey(key);
}

// Makes the system's settings key refuse writes while it lives, as it does for an ordinary user
// on current Windows: everyone may read it, nobody write it (its owner may still give the rights
// back, which the destructor does).
class ReadOnlySettingsKey {
 public:
  // The access list is protected from inheritance and grants everyone reading only. Setting it is
  // not taken as proof: Refuses becomes true only if opening the key for writing then really
  // fails, so a test can stop early instead of passing for the wrong reason.
  ReadOnlySettingsKey() { Refuses = SetAccess(L"D:P(A;;KR;;;WD)") && !Writable(); }
  // Gives full access back. Otherwise the next WriteRegistrySettings could neither clear the key
  // nor open it for writing, and later tests would fail.
  ~ReadOnlySettingsKey() { SetAccess(L"D:P(A;;KA;;;WD)"); }
  // Not copyable, since the end of a copy's life would open the key for writing while the original
  // still counts on it being refused.
  ReadOnlySettingsKey(const ReadOnlySettingsKey&) = delete;
  ReadOnlySettingsKey& operator=(const ReadOnlySettingsKey&) = delete;

  bool Refuses = false;

 private:
  // Returns whether the access list was really replaced. The descriptor is allocated by the
  // conversion, so it is released with LocalFree whether or not the key could be opened.
  static bool SetAccess(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
      return false;
    }
    HKEY key = nullptr;
    // Asks for WRITE_DAC and nothing more. An owner holds that right even when the list grants
    // reading only, which is what lets the destructor undo the constructor's change; asking for
    // write access as well would be refused then.
    bool done = ::RegOpenKeyExW(HKEY_USERS, kSettingsKey, 0, WRITE_DAC, &key) == ERROR_SUCCESS;
    if (done) {
      done = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
      ::RegCloseKey(key);
    }
    ::LocalFree(descriptor);
    return done;
  }
  // Tries the right to set values by opening the key with it; no value is changed.
  static bool Writable() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_USERS, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }
};

bool UserKeyExists() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kUserSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}
#endif

// Runs the window against stored settings and reads them back as one INI-style text. SettingsFile,
// SettingsText and WriteSettings exist once for the registry and once for the file, with the same
// meaning, so most tests need no branch for the platform. The usual order is WriteSettings, Open,
// checks, Close, then SettingsText, because the window writes its values at close.
class MainFormSettingsTest : public MainFormTest {
 protected:
  // Where the fixture's settings folder puts the program's file.
#ifdef Q_OS_WIN
  // The registry key, as the program names it in its messages.
  static QString SettingsFile() {
    // QSettings is asked only for the name it gives this key, so that expected messages carry Qt's
    // spelling of it.
    return QSettings(QStringLiteral("HKEY_USERS\\.DEFAULT\\SOFTWARE\\Tarnwick\\Brindlex"),
                     QSettings::NativeFormat)
        .fileName();
  }
  static std::string SettingsText() { return RegistrySettingsText(); }
  static void WriteSettings(const std::string& text) { WriteRegistrySettings(text); }
#else
  QString SettingsFile() const { return FDir.path() + "/settings/Tarnwick/Brindlex.ini"; }

  std::string SettingsText() const { return ReadFile(SettingsFile().toStdString()); }

  void WriteSettings(const std::string& text) {
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), qsizetype(text.size()));
    // QSettings keeps the file it last wrote in memory and reads it again only when its size or
    // time changed: a distinct time makes every rewrite here count.
    static int rewrites = 0;
    // An hour back also keeps these times apart from those of the files the program has just
    // written itself. The counter is static, so it goes on rising from one test to the next.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 - ++rewrites),
                     QFileDevice::FileModificationTime);
  }
#endif

  // Nine stored values; replace one line to vary them.
  static std::string StoredSettings(const std::string& replace = {}, const std::string& by = {}) {
    std::string text =
        "[General]\nDefault=Veltrane\nWidth=700\nHeight=500\nLeftWidth=250\nToolBar=0\n"
        "StatusBar=0\nAutoSave=0\nLineCount=47\nFontSize=14\nTreeFontSize=11\n";
    // The text to replace must occur in the settings above: if it does not, find() yields npos and
    // replace() throws. Only the first occurrence changes, and it may span several neighbouring
    // lines, as "Width=700\nHeight=500" does.
    if (!replace.empty()) text.replace(text.find(replace), replace.size(), by);
    return text;
  }

  // Runs the Options command; answer gets the dialog inside its modal loop and must close it.
  void RunOptions(const std::function<void(TOptionForm&)>& answer) {
    bool answered = false;
    std::function<void(int)> poll = [&](int triesLeft) {
      // The cast gives null both when no modal window is up and when it is one of another kind;
      // either way the poll tries again 10 ms later, at most 100 times, about a second in all.
      auto* dialog = qobject_cast<TOptionForm*>(QApplication::activeModalWidget());
      if (dialog != nullptr) {
        answered = true;
        answer(*dialog);
      } else if (triesLeft > 0) {
        QTimer::singleShot(10, [&poll, triesLeft] { poll(triesLeft - 1); });
      }
    };
    // The poll must be queued before the command is triggered: trigger() does not return until the
    // dialog is closed, so the answer can only run from a timer inside the dialog's own event
    // loop.
    QTimer::singleShot(0, [&poll] { poll(100); });
    form->Commands().Entry("view.options")->trigger();
    EXPECT_TRUE(answered) << "the options dialog did not come up";
    // Looks for a dialog still owned by the window; one left behind by each use would pile up
    // until the window goes.
    EXPECT_TRUE(form->findChildren<TOptionForm*>().isEmpty()) << "the dialog outlives its use";
  }

  // Replaces the content by key events, as a user would, where SetText puts the text in directly.
  // An empty text sends no keys after the Delete and leaves the field empty.
  static void TypeInto(SpinEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }

  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
};

TEST_F(MainFormSettingsTest, FirstRun_WritesTheDefaultValueThenAllNineAtClose) {
  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(form->Session().LibraryOpen());
  // Opening stores only the key's default value. The nine settings follow at close, so a first run
  // can be told from later ones before any of them exists.
  EXPECT_EQ(SettingsText(), "[General]\nDefault=Veltrane\n");
  EXPECT_TRUE(form->Settings().AutoSave());
  EXPECT_EQ(form->Settings().LineCount(), 70);

  // The left width is not fixed by the test, so it is read from the splitter while the window is
  // still there and put into the expected text.
  const int leftWidth = SplitterOf(*form)->sizes().value(0);
  ASSERT_TRUE(Close());
  EXPECT_EQ(SettingsText(),
            "[General]\nDefault=Veltrane\nWidth=540\nHeight=400\nLeftWidth=" +
                std::to_string(leftWidth) +
                "\nToolBar=1\n"
                "StatusBar=1\nAutoSave=1\nLineCount=70\nFontSize=9\nTreeFontSize=9\n");
}

// The window size, the three switches, the line count and both font sizes all differ from the
// first-run defaults, so a value that was not read shows up as a failure here and not as a lucky
// match.
TEST_F(MainFormSettingsTest, StoredValues_AreAppliedAndWrittenBackUnchanged) {
  WriteSettings(StoredSettings());
  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(form->Session().LibraryOpen());
  EXPECT_EQ(form->size(), QSize(700, 500));
  EXPECT_EQ(LeftPaneOf(*form)->width(), 250);
  EXPECT_TRUE(ToolBarOf(*form)->isHidden());
  EXPECT_FALSE(form->Commands().Entry("view.toolbar")->isChecked());
  EXPECT_TRUE(form->statusBar()->isHidden());
  EXPECT_FALSE(form->Commands().Entry("view.status_bar")->isChecked());
  EXPECT_FALSE(form->Settings().AutoSave());
  EXPECT_EQ(form->Settings().LineCount(), 47);
  EXPECT_EQ(FontPoints(EditorOf(*form)), 14);
  EXPECT_EQ(FontPoints(OutlineOf(*form)), 11);

  ASSERT_TRUE(Close());
  EXPECT_EQ(SettingsText(), StoredSettings());
}

TEST_F(MainFormSettingsTest, HandEditedFile_IsReadAndItsOtherKeysKeptAfterTheProgramsOwn) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "comments and sections are the INI file's; the registry key has neither";
#endif
  // Mixes what a hand edit may bring: CRLF line ends, comments, blanks around names and "=", the
  // program's values out of order, a foreign key among them and a foreign section before them.
  WriteSettings(
      "; edited by hand\r\n[Other]\r\nNote = a b\r\n[General]\r\nTreeFontSize=11\r\n"
      "Extra=1\r\n  Width = 700\r\nHeight=500\r\nLeftWidth=250\r\nToolBar=0\r\n"
      "StatusBar=0\r\nAutoSave=0\r\n# comment\r\nLineCount=47\r\nFontSize=14\r\n");
  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_EQ(form->width(), 700);
  EXPECT_EQ(form->Settings().LineCount(), 47);
  ASSERT_TRUE(Close());
  // The program's nine values come first in their own order, then the foreign key, then the other
  // section; the comments are gone. There is no Default line, since the file had none and was not
  // taken for a first run.
  EXPECT_EQ(SettingsText(),
            "[General]\nWidth=700\nHeight=500\nLeftWidth=250\nToolBar=0\nStatusBar=0\n"
            "AutoSave=0\nLineCount=47\nFontSize=14\nTreeFontSize=11\nExtra=1\n\n[Other]\n"
            "Note=a b\n");
}

// A number outside its range is moved to the nearest limit without a message, unlike a value of
// the wrong type. The limits seen here are 27 to 197 for the line count, 9 to 72 for the outline's
// font and 6 to 72 for the editor's. For the left pane, 690 becomes 700 - 100 - 3 = 597.
TEST_F(MainFormSettingsTest, StoredValuesOutOfRange_AreClamped) {
  const struct {
    const char* line;
    const char* by;
    std::function<int(TMainForm&)> read;
    int expected;
  } cases[] = {
      {"LineCount=47", "LineCount=0", [](TMainForm& f) { return f.Settings().LineCount(); }, 27},
      {"LineCount=47", "LineCount=-2147483648", [](TMainForm& f) { return f.Settings().LineCount(); }, 27},
      {"LineCount=47", "LineCount=5000", [](TMainForm& f) { return f.Settings().LineCount(); }, 197},
      {"TreeFontSize=11", "TreeFontSize=1", [](TMainForm& f) { return FontPoints(OutlineOf(f)); }, 9},
      {"TreeFontSize=11", "TreeFontSize=300",
       [](TMainForm& f) { return FontPoints(OutlineOf(f)); }, 72},
      {"FontSize=14", "FontSize=0", [](TMainForm& f) { return FontPoints(EditorOf(f)); }, 6},
      {"FontSize=14", "FontSize=999", [](TMainForm& f) { return FontPoints(EditorOf(f)); }, 72},
      {"LeftWidth=250", "LeftWidth=-40", [](TMainForm& f) { return LeftPaneOf(f)->width(); }, 100},
      // The right pane keeps its 100 pixels beside the 3-pixel splitter.
      {"LeftWidth=250", "LeftWidth=690", [](TMainForm& f) { return LeftPaneOf(f)->width(); }, 597},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by);
    WriteSettings(StoredSettings(c.line, c.by));
    Open();
    EXPECT_TRUE(messages->errors.empty());
    EXPECT_EQ(c.read(*form), c.expected);
    // Closed within each round, so that the window's own write at close comes before the next
    // WriteSettings and cannot overwrite it.
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormSettingsTest, SavedWindowLargerThanTheScreen_OpensClampedAtTheTopLeft) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  WriteSettings(StoredSettings("Width=700\nHeight=500", "Width=5000\nHeight=4000"));
  Open();
  // The frame, title bar included, has to fill the area, so the inside of the window is smaller
  // than that. The left pane still gets its stored 250 pixels.
  EXPECT_EQ(form->frameGeometry(), area);
  EXPECT_EQ(LeftPaneOf(*form)->width(), 250);

  // Only the axis that does not fit is clamped; the other keeps its size, centred.
  ASSERT_TRUE(Close());
  WriteSettings(StoredSettings("Width=700", "Width=5000"));
  Open();
  EXPECT_EQ(form->frameGeometry().left(), area.left());
  EXPECT_EQ(form->frameGeometry().width(), area.width());
  // height() leaves out the frame and so compares with the stored 500, while the clamped width is
  // checked on the frame.
  EXPECT_EQ(form->height(), 500);
  EXPECT_EQ(form->frameGeometry().center().y(), area.center().y());
}

TEST_F(MainFormSettingsTest, ValueOfTheWrongType_IsReportedAndOnlyThatValueTakesItsDefault) {
  // Each of these is refused as a number, down to "2147483648", one above the largest 32-bit
  // value. In the registry they all become REG_SZ, so there too the value has the wrong type.
  for (const char* bad : {"true", "12px", "", "1.5", "+3", "0x10", "2147483648"}) {
    SCOPED_TRACE(bad);
    WriteSettings(StoredSettings("StatusBar=0", std::string("StatusBar=") + bad));
    Open();
    ASSERT_EQ(messages->errors.size(), 1u);
    EXPECT_EQ(messages->errors[0], "Invalid data type for 'StatusBar' (" + SettingsFile() + ")");
    EXPECT_TRUE(form->Session().LibraryOpen()) << "one bad value must not keep the library closed";
    EXPECT_TRUE(std::filesystem::exists(Paths().outline));
    // The bad value keeps the designed one; those before and after it are applied.
    EXPECT_FALSE(form->statusBar()->isHidden());
    EXPECT_TRUE(form->Commands().Entry("view.status_bar")->isChecked());
    EXPECT_EQ(form->size(), QSize(700, 500));
    EXPECT_TRUE(ToolBarOf(*form)->isHidden());
    EXPECT_FALSE(form->Settings().AutoSave());
    EXPECT_EQ(form->Settings().LineCount(), 47);
    EXPECT_EQ(FontPoints(EditorOf(*form)), 14);
    EXPECT_EQ(FontPoints(OutlineOf(*form)), 11);
    ASSERT_TRUE(Close());
    // Written back: the user's values as they were, the bad one replaced by its default.
    EXPECT_EQ(SettingsText(), StoredSettings("StatusBar=0", "StatusBar=1"));
  }
}

TEST_F(MainFormSettingsTest, SeveralBadValues_AreReportedInOneMessageAndTheRestIsKept) {
  std::string text = StoredSettings("Width=700", "Width=abc");
  // The 12 is the length of "LineCount=47", so the whole line's text is replaced and its line
  // break stays.
  text.replace(text.find("LineCount=47"), 12, "LineCount=x");
  WriteSettings(text);
  Open();
  ASSERT_EQ(messages->errors.size(), 1u);
  // One line for each bad value, in the order the program reads them, and the file named once at
  // the end.
  EXPECT_EQ(messages->errors[0], "Invalid data type for 'Width'\nInvalid data type for 'LineCount' (" +
                                     SettingsFile() + ")");
  EXPECT_TRUE(form->Session().LibraryOpen());
  EXPECT_EQ(form->size(), QSize(540, 500));
  EXPECT_EQ(form->Settings().LineCount(), 70);
  EXPECT_EQ(FontPoints(EditorOf(*form)), 14);
  ASSERT_TRUE(Close());
  std::string expected = StoredSettings("Width=700", "Width=540");
  expected.replace(expected.find("LineCount=47"), 12, "LineCount=70");
  EXPECT_EQ(SettingsText(), expected);
}

// A file without some of the values (an older program's, or edited by hand) is not a first run,
// whichever values it lacks: each one there is read, the missing ones keep their defaults
// without a word, and the close writes all of them.
TEST_F(MainFormSettingsTest, FileWithSomeValuesMissing_AppliesEachValueThereAndIsNoFirstRun) {
  struct Case {
    const char* text;
    QSize size;
    int treeFont;
  };
  // The first file has the default value and two settings, the second lacks only the outline's
  // font size, and the third has one setting and no default value at all. None of them may count
  // as a first run.
  const Case cases[] = {
      {"[General]\nDefault=Veltrane\nWidth=640\nTreeFontSize=12\n", {640, 400}, 12},
      {"[General]\nDefault=Veltrane\nWidth=700\nHeight=560\nLeftWidth=250\nToolBar=0\n"
       "StatusBar=0\nAutoSave=0\nLineCount=47\nFontSize=14\n",
       {700, 560}, 9},
      {"[General]\nHeight=450\n", {540, 450}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteSettings(c.text);
    Open();
    EXPECT_TRUE(messages->errors.empty()) << (messages->errors.empty() ? std::string() : messages->errors[0].toStdString());
    EXPECT_TRUE(form->Session().LibraryOpen());
    EXPECT_EQ(form->size(), c.size);
    EXPECT_EQ(FontPoints(OutlineOf(*form)), c.treeFont);
    ASSERT_TRUE(Close());
    const std::string written = SettingsText();
    EXPECT_NE(written.find("Height=" + std::to_string(c.size.height()) + "\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("TreeFontSize=" + std::to_string(c.treeFont) + "\n"), std::string::npos)
        << written;
  }
  // The second file's own values all come back as they were, its missing one added.
  WriteSettings(cases[1].text);
  Open();
  EXPECT_FALSE(form->Settings().AutoSave());
  EXPECT_EQ(form->Settings().LineCount(), 47);
  EXPECT_EQ(FontPoints(EditorOf(*form)), 14);
  ASSERT_TRUE(Close());
  // TreeFontSize is the last value in the program's order, so the expected text is the old one
  // with a line added.
  EXPECT_EQ(SettingsText(), std::string(cases[1].text) + "TreeFontSize=9\n");
}

TEST_F(MainFormSettingsTest, SettingsThatCannotBeWritten_AreReportedAndTheProgramStillEnds) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "blocks the INI file's folder; a key that refuses writes is tested through the settings layer's seam";
#endif
  // A file where the settings folder should be: nothing can be written below it.
  WriteSettings(StoredSettings());
  Open();
  ASSERT_TRUE(messages->errors.empty());
  // The folder is removed only after the window has read its settings, so the start is clean and
  // the failure falls on the write at close.
  ASSERT_TRUE(QDir(FDir.path() + "/settings/Tarnwick").removeRecursively());
  QFile blocker(FDir.path() + "/settings/Tarnwick");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  auto* boxes = messages.get();
  ASSERT_TRUE(Close());
  ASSERT_EQ(boxes->errors.size(), 1u);
  // With the folder blocked no value can be stored, yet there is a single message, naming the
  // first of the nine: the user is not shown one box for each value.
  EXPECT_EQ(boxes->errors[0], "Failed to set data for 'Width' (" + SettingsFile() + ")");
}

TEST_F(MainFormSettingsTest, FolderWhereTheSettingsFileShouldBe_OpensAndReportsOnceAtClose) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "blocks the INI file's folder; a key that refuses writes is tested through the settings layer's seam";
#endif
  // mkpath makes a folder of the settings file's own path, so the file can be neither read nor
  // created. The start treats this as having no settings and stays silent.
  ASSERT_TRUE(QDir().mkpath(SettingsFile()));
  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(form->Session().LibraryOpen());
  auto* boxes = messages.get();
  ASSERT_TRUE(Close());
  ASSERT_EQ(boxes->errors.size(), 1u);
  EXPECT_TRUE(boxes->errors[0].startsWith("Failed to set data for 'Width'"))
      << boxes->errors[0].toStdString();
}

TEST_F(MainFormSettingsTest, FirstRunThatCannotWriteTheSettings_OpensAndReportsOnceAtClose) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "blocks the INI file's folder; a key that refuses writes is tested through the settings layer's seam";
#endif
  // A file where the settings folder should be: nothing can be written below it.
  QDir().mkpath(FDir.path() + "/settings");
  QFile blocker(FDir.path() + "/settings/Tarnwick");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Open();
  // The first run also tries to store the default value at the start. That failure is kept quiet,
  // and the one report comes at close.
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(form->Session().LibraryOpen());
  auto* boxes = messages.get();
  ASSERT_TRUE(Close());
  ASSERT_EQ(boxes->errors.size(), 1u);
  EXPECT_EQ(boxes->errors[0], "Failed to set data for 'Width' (" + SettingsFile() + ")");

  // Once the folder can be written again, the close marks the key as the program's as well.
  Open();
  EXPECT_TRUE(messages->errors.empty());
  // The blocking file goes away while the window is open, after the start has already failed to
  // store the default value. Only the close can have written the "Default" line expected below.
  ASSERT_TRUE(QFile::remove(FDir.path() + "/settings/Tarnwick"));
  boxes = messages.get();
  const int leftWidth = SplitterOf(*form)->sizes().value(0);
  ASSERT_TRUE(Close());
  EXPECT_TRUE(boxes->errors.empty());
  EXPECT_EQ(SettingsText(),
            "[General]\nDefault=Veltrane\nWidth=540\nHeight=400\nLeftWidth=" +
                std::to_string(leftWidth) +
                "\nToolBar=1\n"
                "StatusBar=1\nAutoSave=1\nLineCount=70\nFontSize=9\nTreeFontSize=9\n");
}

TEST_F(MainFormSettingsTest, SystemKeyThatRefusesWrites_TheValuesGoToTheUsersKeyAndAreReadBack) {
#ifndef Q_OS_WIN
  GTEST_SKIP() << "the second place is the registry's user key; the INI file has none";
#else
  WriteSettings(StoredSettings());
  // Comes after WriteSettings, which needs the key writable, and lives to the end of the test, so
  // it covers both runs of the window.
  ReadOnlySettingsKey readOnly;
  ASSERT_TRUE(readOnly.Refuses) << "the system's key still takes writes";
  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_EQ(form->Settings().LineCount(), 47) << "read from the system's key";
  EXPECT_FALSE(UserKeyExists()) << "made only when written";

  // Three changes of the options, then a clean exit.
  for (const char* width : {"60", "70", "80"}) {
    // The dialog shows the stored width plus 3, so the three rounds store 57, 67 and finally 77.
    RunOptions([&](TOptionForm& dialog) {
      dialog.LineCountEdit->SetText(width);
      Click(dialog.OkButton);
    });
  }
  auto* boxes = messages.get();
  ASSERT_TRUE(Close());
  EXPECT_TRUE(boxes->errors.empty()) << boxes->errors.front().toStdString();
  EXPECT_EQ(SettingsText(), StoredSettings()) << "the system's key as it was";
  EXPECT_EQ(RegistrySettingsText(HKEY_CURRENT_USER, kUserSettingsKey),
            StoredSettings("LineCount=47", "LineCount=77"))
      << "every value in the user's key, the changed one as changed";

  // The next start reads the user's key.
  Open();
  EXPECT_TRUE(messages->errors.empty());
  // The system's key still says 47, so 77 shows that the user's key is preferred once it exists.
  EXPECT_EQ(form->Settings().LineCount(), 77);
  EXPECT_EQ(form->size(), QSize(700, 500));
  EXPECT_EQ(FontPoints(EditorOf(*form)), 14);
  ASSERT_TRUE(Close());
#endif
}

TEST_F(MainFormSettingsTest, OptionsDialog_ShowsTheCurrentValuesAndCancelChangesNothing) {
  WriteSettings(StoredSettings());
  Open();
  RunOptions([](TOptionForm& dialog) {
    EXPECT_FALSE(dialog.ToolBarCheckBox->isChecked());
    EXPECT_FALSE(dialog.StatusBarCheckBox->isChecked());
    EXPECT_FALSE(dialog.AutoSaveCheckBox->isChecked());
    EXPECT_EQ(dialog.LineCountEdit->Text(), "50") << "W + 3";
    EXPECT_EQ(dialog.TreeFontEdit->Text(), "11");
    Click(dialog.ToolBarCheckBox);
    Click(dialog.AutoSaveCheckBox);
    TypeInto(dialog.LineCountEdit, "90");
    // Escape leaves by the cancel path. The two boxes and the width changed above live in the
    // dialog alone until OK, so none of them may reach the window.
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_TRUE(ToolBarOf(*form)->isHidden());
  EXPECT_FALSE(form->Settings().AutoSave());
  EXPECT_EQ(form->Settings().LineCount(), 47);
}

TEST_F(MainFormSettingsTest, LineWidthFifty_IsStoredAsFortySevenAndSplitsAfterFortyEightBytes) {
  WriteLibrary({{0, "甲", "x"}});
  Open();
  RunOptions([](TOptionForm& dialog) {
    EXPECT_EQ(dialog.LineCountEdit->Text(), "73");
    TypeInto(dialog.LineCountEdit, "50");
    Click(dialog.OkButton);
  });
  EXPECT_EQ(form->Settings().LineCount(), 47);
  ASSERT_TRUE(Close());
  EXPECT_NE(SettingsText().find("\nLineCount=47\n"), std::string::npos) << SettingsText();

  Open();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_EQ(form->Settings().LineCount(), 47);
  Select(0);
  EditorOf(*form)->setPlainText(QString(100, QLatin1Char('a')));
  EditorOf(*form)->selectAll();
  form->EditorPart().SplitMenuItemClick();
  // The split takes one byte more than the stored count: 50 typed is stored as 47 and gives lines
  // of 48, so 100 letters make 48 + 48 + 4.
  EXPECT_EQ(EditorText(), QString(48, 'a') + '\n' + QString(48, 'a') + '\n' + QString(4, 'a'));
}

TEST_F(MainFormSettingsTest, OptionsDialog_AppliesItsValuesAndClampsTypedNumbers) {
  // The width is clamped after the 3 is taken off: "3" gives 0 and becomes 27, "500" gives 497 and
  // becomes 197. Blanks and a plus sign are accepted in the dialog, so " +60 " gives 57, although
  // a stored "+3" is refused.
  const struct {
    const char* lineWidth;
    const char* treeFont;
    int lineCount;
    int treePoints;
  } cases[] = {
      {"120", "20", 117, 20}, {"3", "1", 27, 9}, {"500", "100", 197, 72}, {" +60 ", "-4", 57, 9},
  };
  // One window serves all four rounds, so each dialog starts from the values the round before it
  // applied, and the status bar's switch is turned over every time.
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineWidth);
    RunOptions([&](TOptionForm& dialog) {
      Click(dialog.StatusBarCheckBox);
      dialog.LineCountEdit->SetText(c.lineWidth);
      dialog.TreeFontEdit->SetText(c.treeFont);
      Click(dialog.OkButton);
    });
    EXPECT_TRUE(messages->errors.empty());
    EXPECT_EQ(form->Settings().LineCount(), c.lineCount);
    EXPECT_EQ(FontPoints(OutlineOf(*form)), c.treePoints);
  }
  EXPECT_FALSE(form->statusBar()->isHidden()) << "toggled four times";
  EXPECT_TRUE(form->Commands().Entry("view.status_bar")->isChecked());
}

TEST_F(MainFormSettingsTest, LabelClicks_ToggleTheirCheckBoxesAndTheNumberCaptionsDoNothing) {
  Open();
  RunOptions([](TOptionForm& dialog) {
    Click(dialog.AutoSaveLabel);
    EXPECT_FALSE(dialog.AutoSaveCheckBox->isChecked());
    Click(dialog.ToolBarLabel);
    Click(dialog.StatusBarLabel);
    // The second click undoes the first, so the status bar stays shown while the tool bar, clicked
    // once, goes away.
    Click(dialog.StatusBarLabel);
    Click(dialog.LineCountLabel);
    Click(dialog.TreeFontLabel);
    EXPECT_EQ(dialog.LineCountEdit->Text(), "73");
    EXPECT_EQ(dialog.TreeFontEdit->Text(), "9");
    Click(dialog.OkButton);
  });
  EXPECT_FALSE(form->Settings().AutoSave());
  EXPECT_TRUE(ToolBarOf(*form)->isHidden());
  EXPECT_FALSE(form->Commands().Entry("view.toolbar")->isChecked());
  EXPECT_FALSE(form->statusBar()->isHidden());
  EXPECT_EQ(form->Settings().LineCount(), 70);
}

TEST_F(MainFormSettingsTest, FieldThatIsNoNumber_IsReportedAndTheValuesBeforeItStayChanged) {
  Open();
  RunOptions([](TOptionForm& dialog) {
    Click(dialog.ToolBarCheckBox);
    Click(dialog.StatusBarCheckBox);
    Click(dialog.AutoSaveCheckBox);
    // OK applies the check boxes first, then the line width, then the font size, and stops at the
    // first field that is no number. The valid "30" behind it is therefore never applied, and the
    // font stays at 9.
    TypeInto(dialog.LineCountEdit, "5-");
    TypeInto(dialog.TreeFontEdit, "30");
    Click(dialog.OkButton);
  });
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_EQ(messages->errors[0], "'5-' is not a valid integer value");
  EXPECT_TRUE(ToolBarOf(*form)->isHidden());
  EXPECT_TRUE(form->statusBar()->isHidden());
  EXPECT_FALSE(form->Settings().AutoSave());
  EXPECT_EQ(form->Settings().LineCount(), 70);
  EXPECT_EQ(FontPoints(OutlineOf(*form)), 9);

  // A bad font field: the line width before it is taken.
  RunOptions([](TOptionForm& dialog) {
    TypeInto(dialog.LineCountEdit, "60");
    TypeInto(dialog.TreeFontEdit, "");
    Click(dialog.OkButton);
  });
  // The list still holds the first dialog's message, so a second entry means that this dialog
  // reported exactly one.
  ASSERT_EQ(messages->errors.size(), 2u);
  EXPECT_EQ(messages->errors[1], "'' is not a valid integer value");
  EXPECT_EQ(form->Settings().LineCount(), 57);
  EXPECT_EQ(FontPoints(OutlineOf(*form)), 9);
}

}  // namespace
}  // namespace veltrane::testing
