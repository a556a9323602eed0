// The splash screen of start-up, the about box of the Help menu and the help commands.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "app/help/startup_splash.h"
#include "dialogs/about_box.h"
#include "dialogs/bevel_panel.h"
#include "dialogs/help_window.h"
#include "dialogs/shadow_label.h"
#include "dialogs/splash_timer.h"
#include "app/command_table.h"
#include "app/help/help_controller.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

using std::chrono::milliseconds;

// A clock that only moves when told to or when the splash timer sleeps on it.
struct FakeClock {
  SplashTimer::Clock::time_point now{};
  std::vector<milliseconds> sleeps;
  std::function<void()> onSleep;

  std::unique_ptr<SplashTimer> Timer() {
    return std::make_unique<SplashTimer>(
        [this] { return now; },
        [this](milliseconds duration) {
          if (onSleep) onSleep();
          sleeps.push_back(duration);
          now += duration;
        });
  }
  milliseconds Since(SplashTimer::Clock::time_point start) const {
    return std::chrono::duration_cast<milliseconds>(now - start);
  }
};

// The error display, noting whether the splash was still on screen when an error came up.
class SplashWatchingMessages : public RecordingMessages {
 public:
  void ShowError(const QString& message) override {
    splashShownAtError.push_back(splash != nullptr && splash->isVisible());
    RecordingMessages::ShowError(message);
  }
  QPointer<TAboutBox> splash;
  std::vector<bool> splashShownAtError;
};

TAboutBox* VisibleAboutBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<TAboutBox*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

using MainFormHelpTest = MainFormTest;

TEST_F(MainFormHelpTest, SplashIsBorderlessWithoutOkButtonAndItsClockStartsOncePainted) {
  bool exposedAtStart = false;
  FakeClock clock;
  auto timer = std::make_unique<SplashTimer>(
      [&] {
        if (!exposedAtStart) {
          TAboutBox* shown = VisibleAboutBox();
          exposedAtStart = shown != nullptr && shown->windowHandle()->isExposed();
        }
        return clock.now;
      },
      [&](milliseconds duration) { clock.now += duration; });
  std::unique_ptr<StartupSplash> splash = StartupSplash::Show(std::move(timer));
  TAboutBox* box = splash->Box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(exposedAtStart);
  EXPECT_TRUE(splash->Timer().IsStarted());
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(box->OkButton->isVisible());
  EXPECT_EQ(box->size(), QSize(298, 183));
  EXPECT_TRUE(box->FrontPanel->isVisible());

  QPointer<TAboutBox> watched = box;
  splash->Remove();
  EXPECT_EQ(watched, nullptr);
  EXPECT_EQ(splash->Box(), nullptr);
  splash->Remove();  // the second time does nothing
}

TEST_F(MainFormHelpTest, StartUpKeepsTheSplashForTwoSecondsFromPaintingAndThenRemovesIt) {
  const struct {
    const char* scenario;
    int loadMs;
    bool damaged;
    std::vector<milliseconds> sleeps;
  } cases[] = {
      {"quick library", 100, false, {milliseconds(1900)}},
      {"slow library", 3000, false, {}},
      {"damaged library", 100, true, {milliseconds(1900)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    if (c.damaged) {
      WriteOutlineBytes("甲\r\n\t\t乙\r\n");
    } else {
      WriteLibrary({{0, "甲", "第一段"}, {0, "乙", ""}});
    }
    FakeClock clock;
    const auto painted = clock.now;
    std::unique_ptr<StartupSplash> splash = StartupSplash::Show(clock.Timer());
    QPointer<TAboutBox> box = splash->Box();
    bool visibleWhileWaiting = true;
    clock.onSleep = [&] { visibleWhileWaiting = visibleWhileWaiting && box != nullptr && box->isVisible(); };
    milliseconds removedAt{-1};
    QObject::connect(box, &QObject::destroyed, [&] { removedAt = clock.Since(painted); });

    SplashWatchingMessages boxes;
    boxes.splash = box;
    TMainForm shown(Base(), &boxes);
    shown.HelpPart().SetSplash(std::move(splash));
    // The library takes this long to load.
    clock.now += milliseconds(c.loadMs);
    shown.show();

    EXPECT_EQ(clock.sleeps, c.sleeps);
    EXPECT_TRUE(visibleWhileWaiting);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(removedAt, milliseconds(std::max(c.loadMs, 2000)));
    EXPECT_EQ(shown.Session().LibraryOpen(), !c.damaged);
    EXPECT_EQ(boxes.errors.size(), c.damaged ? 1u : 0u) << (boxes.errors.empty() ? "" : boxes.errors[0].toStdString());
    // An error of start-up comes up once the splash is gone, not underneath it.
    for (bool covered : boxes.splashShownAtError) EXPECT_FALSE(covered);
    shown.close();
  }
}

TEST_F(MainFormHelpTest, AboutBoxOpensModallyOverTheWindowAndTheCreditUncoversTheNote) {
  Open();
  QPointer<TAboutBox> opened;
  int hooked = 0;
  bool modalOverForm = false;
  bool noteUncovered = false;
  form->HelpPart().SetAboutBoxHook([&](TAboutBox& box) {
    ++hooked;
    opened = &box;
    // Runs once the box is up in its own event loop.
    QTimer::singleShot(0, &box, [&] {
      modalOverForm = QApplication::activeModalWidget() == &box && box.isModal() &&
                      box.parentWidget() == form.get() && box.OkButton->isVisible();
      QTest::mouseClick(box.ChineseInfo2, Qt::LeftButton, {}, box.ChineseInfo2->rect().center());
      noteUncovered = !box.FrontPanel->isVisible() && box.NoteMemo->isVisible();
      QTest::mouseClick(box.OkButton, Qt::LeftButton);
    });
    // Should the OK button not close it, the test fails instead of hanging.
    QTimer::singleShot(10000, &box, &QDialog::reject);
    QObject::connect(&box, &QDialog::finished, [](int result) { EXPECT_EQ(result, QDialog::Accepted); });
  });

  form->Commands().Entry("help.about")->trigger();

  EXPECT_EQ(hooked, 1);
  EXPECT_TRUE(modalOverForm);
  EXPECT_TRUE(noteUncovered);
  EXPECT_EQ(opened, nullptr);  // destroyed after its one use
  EXPECT_TRUE(form->isVisible());
}

// The program's own help window: the platform's viewer (HTML Help on Windows) is asked first and
// declines here, as where there is none.
class MainFormHelpFileTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    WriteLibrary({{0, "甲", "第一段"}});
    Open();
    form->HelpPart().SetPlatformViewer([this](const std::filesystem::path& chm, const char* page) {
      viewerAsked.push_back(Utf8(chm) + QStringLiteral("::") + QString::fromUtf8(page));
      return viewerTakes;
    });
  }
  std::string CurrentPage() const { return form->HelpPart().Window()->CurrentPage(); }
  static QString Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), qsizetype(text.size()));
  }

  std::vector<QString> viewerAsked;
  bool viewerTakes = false;
};

TEST_F(MainFormHelpFileTest, HelpGoesToThePlatformsViewerWhenItShowsTheFile) {
  viewerTakes = true;
  const std::filesystem::path base = Base().parent_path() / "veltrane";
  form->HelpPart().SetHelpBase(base);
  QTest::keyClick(form.get(), Qt::Key_F1);
  form->Commands().Entry("help.maker")->trigger();
  const QString chm = Utf8(std::filesystem::path(base).replace_extension("chm"));
  EXPECT_EQ(viewerAsked, (std::vector<QString>{chm + "::", chm + "::book6.htm"}));
  EXPECT_EQ(form->HelpPart().Window(), nullptr) << "the own window is not made";
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormHelpFileTest, F1ShowsTheDefaultTopicOfTheHelpFileBesideTheProgram) {
  form->HelpPart().SetHelpBase(VELTRANE_TEST_EXECUTABLE);
  QTest::keyClick(form.get(), Qt::Key_F1);
  ASSERT_NE(form->HelpPart().Window(), nullptr);
  EXPECT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();
  EXPECT_TRUE(form->HelpPart().Window()->isVisible());
  EXPECT_EQ(form->HelpPart().Window()->parentWidget(), nullptr);
  EXPECT_EQ(CurrentPage(), "/index.htm");
  EXPECT_TRUE(form->HelpPart().Window()->Browser->toPlainText().contains(QStringLiteral("Veltrane 使用说明")));
}

TEST_F(MainFormHelpFileTest, HelpFileInAFolderNamedInChinese_ShowsItsPagesAndContents) {
  // A library unpacked into such a folder keeps the help file beside the program there.
  const std::filesystem::path folder = Base().parent_path() / u8"我的书库";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(std::filesystem::path(VELTRANE_TEST_EXECUTABLE).replace_extension("chm"),
                             folder / "veltrane.chm");
  form->HelpPart().SetHelpBase(folder / "veltrane");

  QTest::keyClick(form.get(), Qt::Key_F1);
  EXPECT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();
  QPointer<HelpWindow> window = form->HelpPart().Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(CurrentPage(), "/index.htm");
  EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("Veltrane 使用说明")));
  // The contents, written in the help file's own code page, read as Chinese.
  ASSERT_GT(window->ContentsTree->topLevelItemCount(), 0);
  EXPECT_EQ(window->ContentsTree->topLevelItem(0)->text(0), QStringLiteral("Veltrane 使用说明"));

  form->Commands().Entry("help.maker")->trigger();
  EXPECT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();
  EXPECT_EQ(CurrentPage(), "/book6.htm");
  EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("Merrowby")));
  ASSERT_TRUE(Close());  // Windows removes no folder whose file is open
}

TEST_F(MainFormHelpFileTest, UnionEntryShowsItsPageInTheSameWindowWhichGoesWithTheMainWindow) {
  // A copy beside another executable name: the help file follows the executable's name.
  const std::filesystem::path folder = Base().parent_path();
  std::filesystem::copy_file(std::filesystem::path(VELTRANE_TEST_EXECUTABLE).replace_extension("chm"),
                             folder / "reader.chm");
  form->HelpPart().SetHelpBase(folder / "reader");

  form->Commands().Entry("help.readme")->trigger();
  QPointer<HelpWindow> window = form->HelpPart().Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CurrentPage(), "/index.htm");

  form->Commands().Entry("help.maker")->trigger();
  EXPECT_EQ(form->HelpPart().Window(), window.data());
  EXPECT_EQ(CurrentPage(), "/book6.htm");
  EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("Merrowby")));
  EXPECT_TRUE(messages->errors.empty());

  ASSERT_TRUE(Close());
  EXPECT_EQ(window, nullptr);
}

TEST_F(MainFormHelpFileTest, MissingHelpFileNamesTheWinHelpFileBesideTheExecutable) {
  // Without a base of its own the form derives the names from the running executable, here
  // the test program, which has no help file beside it.
  QString exe = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
  // There the help files are named after the program without its ".exe".
  ASSERT_TRUE(exe.endsWith(QStringLiteral(".exe")));
  exe.chop(4);
#endif
  for (QAction* entry : {form->Commands().Entry("help.readme"), form->Commands().Entry("help.maker")}) {
    SCOPED_TRACE(entry->text().toStdString());
    messages->errors.clear();
    entry->trigger();
    ASSERT_EQ(messages->errors.size(), 1u);
    EXPECT_TRUE(messages->errors[0].startsWith(QStringLiteral("Cannot open file ") + exe +
                                               QStringLiteral(".hlp")))
        << messages->errors[0].toStdString();
    EXPECT_TRUE(messages->errors[0].contains(exe + QStringLiteral(".chm")));
    EXPECT_TRUE(form->HelpPart().Window() == nullptr || !form->HelpPart().Window()->isVisible());
  }
}

}  // namespace
}  // namespace veltrane::testing
