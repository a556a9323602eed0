// The busy cursor during the window's longer operations, and the normal one over the questions
// and messages they raise.
#include <functional>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include "app/editor_commands/editor_commands.h"
#include "app/file_commands/file_commands.h"
#include "app/file_commands/file_dialogs.h"
#include "app/library_session/library_session.h"
#include "dialogs/busy_cursor.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

// Notes, at every step of the store that creates or renames a file, whether the busy cursor is
// shown.
class CursorNotingEnv : public FaultEnv {
 public:
  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override {
    // Counted before the base class does the step, so a step that is made to fail is counted as
    // well.
    Note();
    return FaultEnv::NewWritableFile(file, result);
  }
  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    Note();
    return FaultEnv::RenameFile(from, to);
  }
  // The conditional picks one of the two counters itself, not a copy, so each call raises exactly
  // one of them.
  void Note() { ++(BusyCursor::Shown() ? busy : idle); }

  int busy = 0;
  int idle = 0;
};

// Only error boxes are counted, by the cursor in force as the box is entered; the base class still
// records the message.
class CursorNotingMessages : public RecordingMessages {
 public:
  void ShowError(const QString& message) override {
    ++(BusyCursor::Shown() ? busy : idle);
    RecordingMessages::ShowError(message);
  }
  int busy = 0;
  int idle = 0;
};

// Answers both file questions at once with paths set beforehand, so no real dialog opens and waits
// for a user.
class OneFileDialogs : public FileDialogs {
 public:
  QStringList GetOpenFileNames(const QString&) override { return {open}; }
  QString GetSaveFileName(const QString&) override { return save; }
  QString open;
  QString save;
};

// What shows that an operation ran under the busy cursor: the store's file steps, the editor
// taking the new text, or the error box the operation ends with.
enum class Watch { kStore, kEditor, kError };

class MainFormBusyCursorTest : public MainFormTest {
 protected:
  // The raw pointer is taken before the move because `messages` becomes the owner; it holds until
  // the next call replaces that object. The form is handed the same boxes and FEnv, so both must
  // exist before it opens.
  void OpenNoting() {
    auto boxes = std::make_unique<CursorNotingMessages>();
    FBoxes = boxes.get();
    messages = std::move(boxes);
    form = OpenForm(messages.get(), &FEnv);
    form->Files().SetFileDialogs(&FDialogs);
  }

  // Shared by all the cases of a test, so its counts add up until they are set back to zero.
  CursorNotingEnv FEnv;
  CursorNotingMessages* FBoxes = nullptr;
  OneFileDialogs FDialogs;
};

TEST_F(MainFormBusyCursorTest, LongerOperationsShowTheBusyCursorAndPutItBack) {
  // Lines of a text file to append and import.
  std::string big;
  // 28 bytes a line, 56,000 in all.
  for (int i = 0; i < 2000; ++i) big += "line of a longer text file\r\n";
  const QString file = FDir.filePath("big.txt");
  {
    // The inner block ends the QFile's life, which flushes and closes the file before a command
    // reads it.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(big.data(), qsizetype(big.size()));
  }
  const struct {
    const char* what;
    std::function<void(TMainForm&)> prepare;
    std::function<void(TMainForm&)> run;
    Watch watch;
  } cases[] = {
      {"Save", [this](TMainForm&) { Select(0); Type("a"); },
       [](TMainForm& f) { f.Session().SaveMenuItemClick(); }, Watch::kStore},
      {"title switch", [this](TMainForm&) { Select(0); Type("a"); }, [this](TMainForm&) { Select(1); },
       Watch::kStore},
      {"Compact", [](TMainForm&) {}, [](TMainForm& f) { f.Session().CompressMenuItemClick(); },
       Watch::kStore},
      {"close", [this](TMainForm&) { Select(0); Type("a"); }, [](TMainForm& f) { f.close(); },
       Watch::kStore},
      {"Append", [this](TMainForm&) { Select(0); }, [](TMainForm& f) { f.Files().AppendMenuItemClick(); },
       Watch::kEditor},
      {"Import", [this](TMainForm&) { Select(0); }, [](TMainForm& f) { f.Files().ImportMenuItemClick(); },
       Watch::kEditor},
      {"Split", [this](TMainForm& f) { Select(0); EditorOf(f)->selectAll(); },
       [](TMainForm& f) { f.EditorPart().SplitMenuItemClick(); }, Watch::kEditor},
      {"Export", [this](TMainForm&) { Select(0); },
       [](TMainForm& f) { f.Files().ExportMenuItemClick(); },
       Watch::kError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLibrary({{0, "甲", "一段文字"}, {0, "乙", "二"}});
    OpenNoting();
    FDialogs.open = file;
    // The folder does not exist, so the export cannot create its file and has to end in the error
    // box.
    FDialogs.save = FDir.filePath("no/such/folder/out.txt");
    c.prepare(*form);
    // Opening the library and preparing the case may have created files too; from here only the
    // operation itself counts.
    FEnv.busy = FEnv.idle = 0;
    int editorBusy = 0;
    int editorIdle = 0;
    // Connected after the preparation, so that typing there is not counted. The lambda holds
    // references to this round's counters and is disconnected as soon as the operation returns.
    const auto watcher = QObject::connect(EditorOf(*form), &QPlainTextEdit::textChanged, [&] {
      ++(BusyCursor::Shown() ? editorBusy : editorIdle);
    });
    c.run(*form);
    QObject::disconnect(watcher);
    switch (c.watch) {
      case Watch::kStore:
        // Without this check an operation that never reached the store would pass, with idle at
        // zero.
        EXPECT_GT(FEnv.busy, 0);
        EXPECT_EQ(FEnv.idle, 0);
        break;
      case Watch::kEditor:
        EXPECT_GT(editorBusy, 0);
        EXPECT_EQ(editorIdle, 0);
        break;
      case Watch::kError:
        // The boxes are new in each case, so this count starts from zero without a reset.
        EXPECT_EQ(FBoxes->busy, 1) << "the export ran under the busy cursor up to its error";
        break;
    }
    // Qt keeps override cursors on a stack; null means that every one set was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor was not put back";
    // The close case has already hidden its window; the others are closed here.
    if (form->isVisible()) {
      ASSERT_TRUE(Close());
    }
    // The form uses the boxes through a plain pointer, so it must go before the next OpenNoting
    // replaces them.
    form.reset();
  }
}

TEST_F(MainFormBusyCursorTest, TitleSwitchThatCannotStoreShowsItsErrorWithTheCursorPutBack) {
  WriteLibrary({{0, "甲", "一"}, {0, "乙", "二"}});
  OpenNoting();
  Select(0);
  Type("a");
  // Set only after the typing, so that the failure meets the file the title switch creates to
  // store the changed text.
  FEnv.FailNext(FaultEnv::Op::kCreate, ENOSPC);
  Select(1);
  ASSERT_EQ(messages->errors.size(), 1u);
  QCoreApplication::processEvents();  // the view selects the old title again
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace veltrane::testing
