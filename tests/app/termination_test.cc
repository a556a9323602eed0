// Ending the program from outside its window: termination signals and the session's end close
// the window as the user's close does, and a close that fails still ends the program.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include "app/termination_close.h"
#include "app/termination_signals.h"
#include "app/unattended_messages.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

constexpr int kWaitMs = 20000;

// Unattended boxes that keep what they wrote out; with a disk that stays full, after every error
// the next write of a record fails again.
class RecordedUnattendedMessages : public UnattendedMessages {
 public:
  void ShowError(const QString& message) override {
    UnattendedMessages::ShowError(message);
    if (!Unattended()) return;
    written.push_back(message);
    if (fullDisk != nullptr) fullDisk->FailNext(FaultEnv::Op::kWrite, ENOSPC);
  }

  std::vector<QString> written;
  FaultEnv* fullDisk = nullptr;
};

class TerminationTest : public MainFormTest {
 protected:
  // The form, its boxes unattended while it is being ended, and the request wired to the
  // signals as the program wires them; the exit only recorded.
  void OpenTerminable() {
    messages = std::make_unique<RecordingMessages>();
    unattended.SetAttended(messages.get());
    form = std::make_unique<TMainForm>(Base(), &unattended, &faults);
    form->show();
    QCoreApplication::processEvents();
    termination = std::make_unique<TerminationClose>(form.get(), &unattended,
                                                     [this](int code) { exitCode = code; });
    QString error;
    ASSERT_TRUE(signalHandlers.Install(&error)) << error.toStdString();
    QObject::connect(&signalHandlers, &TerminationSignals::Requested, termination.get(),
                     &TerminationClose::Request);
    termination->Arm();
  }

  // The first title's text "文字" with "新" typed before it, not stored yet.
  void OpenWithTypedText() {
    WriteLibrary({{0, "甲", "文字"}, {0, "乙", "别"}});
    OpenTerminable();
    Select(0);
    Type(QString::fromUtf8("新"));
    ASSERT_TRUE(form->Session().EditorModified());
  }

  // The request ended the program cleanly and the typed text is in the library.
  void ExpectClosedWithTextStored() {
    ASSERT_TRUE(WaitForExit());
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages->errors.empty());
    EXPECT_TRUE(unattended.written.empty());
    form.reset();
    Open();
    Select(0);
    EXPECT_EQ(EditorText(), QString::fromUtf8("新文字"));
  }

  // Waits for the request to be carried out; true when the program would end.
  bool WaitForExit() {
    QElapsedTimer clock;
    clock.start();
    while (exitCode < 0 && clock.elapsed() < kWaitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return exitCode >= 0;
  }

  RecordedUnattendedMessages unattended;
  TerminationSignals signalHandlers;
  std::unique_ptr<TerminationClose> termination;
  int exitCode = -1;
};

TEST_F(TerminationTest, Sigterm_StoresTheTypedTextAndEndsWithZero) {
  OpenWithTypedText();
  ASSERT_EQ(raise(SIGTERM), 0);
  ExpectClosedWithTextStored();
}

TEST_F(TerminationTest, OpenDialog_IsCancelledAndTheTextStillStored) {
  OpenWithTypedText();
  {
    QDialog dialog(form.get());
    QTimer::singleShot(0, [] { raise(SIGHUP); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(exitCode, -1) << "the window waits until the dialog has returned";
  }
  ExpectClosedWithTextStored();
}

TEST_F(TerminationTest, LongCommand_IsCancelledAndTheWindowClosesOnlyOnceItIsOver) {
  OpenWithTypedText();
  {
    // A command working through its files as Append does: its progress over the window,
    // letting events in between two files.
    QProgressDialog progress(QString::fromUtf8("正在追加文件……"), QString::fromUtf8("取消"), 0, 10,
                             form.get());
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    ASSERT_EQ(raise(SIGTERM), 0);
    QElapsedTimer clock;
    clock.start();
    while (!progress.wasCanceled() && clock.elapsed() < kWaitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_TRUE(progress.wasCanceled());
    // The command would still be winding up here.
    QTest::qWait(300);
    EXPECT_EQ(exitCode, -1);
    EXPECT_TRUE(form->isVisible());
  }
  ExpectClosedWithTextStored();
}

TEST_F(TerminationTest, TextThatCannotBeStored_OutlineStillStoredAndEndsWithOne) {
  OpenWithTypedText();
  unattended.fullDisk = &faults;
  ASSERT_TRUE(form->Session().Model()->setData(form->Session().Model()->index(1, 0),
                                               QString::fromUtf8("丙")));
  form->Session().Store().MarkOutlineChanged();  // as the view's confirmed rename does
  ASSERT_TRUE(form->Session().Store().OutlineChanged());
  const std::string dataBefore = ReadFile(Paths().data);
  faults.FailNext(FaultEnv::Op::kWrite, ENOSPC);

  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(exitCode, 1);
  // The first close's failure is written out; the second close fails again and only asks,
  // answered without a box.
  EXPECT_EQ(unattended.written.size(), 1u);
  EXPECT_EQ(unattended.Failures(), 2);
  EXPECT_TRUE(messages->errors.empty()) << "no box waits for a click";
  EXPECT_TRUE(messages->questions.empty());
  EXPECT_EQ(ReadFile(Paths().data), dataBefore) << "the failed appends were cut back";
  form.reset();
  faults.ClearFaults();
  Open();
  EXPECT_EQ(form->Session().Model()->data(form->Session().Model()->index(1, 0)).toString(),
            QString::fromUtf8("丙"));
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("文字"));
}

// The real program, started on a library of its own and ended by a signal.
class ProgramTerminationTest : public MainFormTest {
 protected:
  // Starts the program and waits until sign exists: something the program makes once its
  // handlers are in place.
  void Start(const std::filesystem::path& sign) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", FDir.path() + "/config");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VELTRANE_TEST_EXECUTABLE),
                  {QString::fromStdString(Paths().outline.string())});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    QElapsedTimer clock;
    clock.start();
    while (!std::filesystem::exists(sign) && clock.elapsed() < kWaitMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(sign)) << sign;
  }

  // Sends the signal; true when the program ended by itself (not killed by the signal).
  bool EndWith(int signalNumber) {
    kill(static_cast<pid_t>(program.processId()), signalNumber);
    if (!program.waitForFinished(kWaitMs)) {
      program.kill();
      program.waitForFinished();
      return false;
    }
    return program.exitStatus() == QProcess::NormalExit;
  }

  std::filesystem::path SettingsFolder() const {
    return std::filesystem::path(FDir.path().toStdString()) / "config" / "Tarnwick";
  }

  // The settings files' text: the start leaves only the key, a close writes the values.
  std::string SettingsText() const {
    std::string text;
    if (!std::filesystem::is_directory(SettingsFolder())) return text;
    for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder())) {
      text += ReadFile(entry.path());
    }
    return text;
  }

  QProcess program;
};

TEST_F(ProgramTerminationTest, EachSignal_ClosesLikeTheUserAndKeepsTheLibrary) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    WriteLibrary({{0, "甲", "文字"}, {1, "乙", "别"}});
    const std::string outline = ReadFile(Paths().outline);
    const std::string index = ReadFile(Paths().index);
    const std::string data = ReadFile(Paths().data);
    std::filesystem::remove_all(SettingsFolder());
    // The lock is taken while the library opens, after the handlers are installed.
    Start(Paths().lock);
    ASSERT_TRUE(EndWith(signalNumber));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(SettingsText().find("Width"), std::string::npos) << "written by the close only";
    EXPECT_EQ(ReadFile(Paths().outline), outline);
    EXPECT_EQ(ReadFile(Paths().index), index);
    EXPECT_EQ(ReadFile(Paths().data), data);
    std::filesystem::remove(Paths().lock);
  }
}

TEST_F(ProgramTerminationTest, SettingsThatCannotBeWritten_EndTheProgramWithOne) {
  WriteLibrary({{0, "甲", "文字"}});
  // No file of the program may grow past a few bytes (refused even for root): the settings
  // cannot be written, neither at the start (an error box is open when the signal comes) nor at
  // the close.
  program.setChildProcessModifier([] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  // The folder is made as the start tries to write the settings.
  Start(SettingsFolder());
  ASSERT_TRUE(EndWith(SIGTERM)) << "a failed close must not wait for a click";
  EXPECT_EQ(program.exitCode(), 1);
}

TEST_F(ProgramTerminationTest, ErrorBoxAtStart_IsClosedAndTheProgramEnds) {
  // A damaged outline: its error box is open while the signal comes.
  WriteOutlineBytes("甲\r\n\t\t乙\r\n");
  Start(Paths().lock);
  ASSERT_TRUE(EndWith(SIGTERM));
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace veltrane::testing
