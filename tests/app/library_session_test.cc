// The library session driven directly, with a window of its own made of the bare widgets it is
// handed (an editor, an outline view, a frame) and callbacks that record what the session asks
// of the window; the library lives in memory.
#include "app/library_session/library_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "app/command_table.h"
#include "app/message_boxes.h"
#include "app/stored_length_counter.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/mem_env.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

void AppendLe32(std::string* out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

// The three files of a library of top-level titles, one record per text (none for "").
struct LibraryBytes {
  std::string outline, index, data;
};
LibraryBytes MakeLibrary(const std::vector<std::string>& texts) {
  LibraryBytes files;
  for (size_t i = 0; i < texts.size(); ++i) {
    files.outline += "t" + std::to_string(i) + "\r\n";
    if (texts[i].empty()) {
      AppendLe32(&files.index, -1);
      continue;
    }
    AppendLe32(&files.index, int32_t(files.data.size()));
    AppendLe32(&files.data, int32_t(texts[i].size() + 1));
    files.data += texts[i] + '\0';
  }
  return files;
}

// What the window was asked, in order; message boxes included.
class LoggingMessages : public MessageBoxes {
 public:
  explicit LoggingMessages(std::vector<std::string>* log) : FLog(log) {}
  void ShowError(const QString&) override { FLog->push_back("error box"); }
  Answer Question(const QString&, const QString& text, Icon, Buttons) override {
    FLog->push_back("question " + text.toStdString());
    return answer;
  }
  void Information(const QString&, const QString&, Icon) override {
    FLog->push_back("information box");
  }
  Answer answer = Answer::kYes;

 private:
  std::vector<std::string>* FLog;
};

class SessionWindow {
 public:
  explicit SessionWindow(Env* env) : messages(&log), boxes(&messages) {
    paths = LibraryPaths::FromBase(std::filesystem::path(dir.path().toStdString()) / "lib.tre");
    session = std::make_unique<LibrarySession>(env, paths, &frame);
    outline = new TitleView(&frame);
    outline->setModel(session->Model());
    editor = new QPlainTextEdit(&frame);
    length = new StoredLengthCounter(editor->document());
    table = new CommandTable(&frame);
    session->AddCommands(*table);
    LibrarySession::Window window;
    window.frame = &frame;
    window.caption = QStringLiteral("Window");
    window.emptyTitleCaption = QStringLiteral("none");
    window.editor = editor;
    window.outline = outline;
    window.messages = &boxes;
    window.textLength = length;
    window.setTitleCaption = [this](const QString& text) { titleCaption = text; };
    window.setStatusPanel = [](int, const QString&) {};
    window.editorChanged = [this] { ++changes; };
    window.caretMoved = [] {};
    window.textLoaded = [](bool) {};
    window.autoSave = [this] { return autoSave; };
    window.loadSettings = [this] {
      log.push_back(session->Store().IsOpen() ? "settings after open" : "load settings");
      return Status();
    };
    window.saveSettings = [this] {
      log.push_back("save settings");
      return Status();
    };
    window.startupOver = [this] { log.push_back("splash over"); };
    window.closing = [this] { log.push_back("closing"); };
    window.resumeReading = [this] { log.push_back("resume reading"); };
    window.beforeCompaction = [this] { log.push_back("before compaction"); };
    session->Connect(std::move(window));
  }

  Outline::Node* Node(int row) const {
    return session->Model()->NodeOf(session->Model()->index(row, 0));
  }
  void Select(int row) {
    outline->SelectTitle(session->Model()->index(row, 0));
    QCoreApplication::processEvents();
  }
  std::string StoredText(int row) const {
    std::string bytes;
    EXPECT_TRUE(session->Store().LoadTitleText(Node(row), &bytes).IsOk());
    return bytes;
  }

  QTemporaryDir dir;
  LibraryPaths paths;
  std::vector<std::string> log;
  LoggingMessages messages;
  MessageBoxes* boxes;
  QWidget frame;
  std::unique_ptr<LibrarySession> session;
  TitleView* outline = nullptr;
  QPlainTextEdit* editor = nullptr;
  StoredLengthCounter* length = nullptr;
  CommandTable* table = nullptr;
  QString titleCaption;
  int changes = 0;
  bool autoSave = true;
};

void PutLibrary(MemEnv& env, const LibraryPaths& paths, const LibraryBytes& files) {
  env.SetFile(paths.outline, files.outline);
  env.SetFile(paths.index, files.index);
  env.SetFile(paths.data, files.data);
}

// Start-up and shutdown ask the window for the settings before the library opens, take the
// splash down before any box, resume the reading view only for a library that can be written,
// and let the help window go only when the window really closes.
TEST(LibrarySessionTest, StartUpAndShutdownAskTheWindowInOrder) {
  enum class Kind { kWritable, kIndexMissing, kHeldByAnother };
  struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> shown;
    std::vector<std::string> closed;
    const char* caption;
  };
  const Case cases[] = {
      {"writable", Kind::kWritable, {"load settings", "splash over", "resume reading"},
       {"save settings", "closing"}, "Window"},
      {"index missing", Kind::kIndexMissing, {"load settings", "splash over", "error box"},
       {"save settings", "closing"}, "Window（只读：资料库的文件不全，请放回缺少的文件）"},
      // Nothing of a library another program holds is touched, the settings neither.
      {"held by another", Kind::kHeldByAnother, {"load settings", "splash over", "error box"},
       {"closing"}, "Window（资料库未打开，不能编辑）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemEnv env;
    SessionWindow w(&env);
    PutLibrary(env, w.paths, MakeLibrary({"\xD6\xD0", ""}));
    if (c.kind == Kind::kIndexMissing) {
      ASSERT_TRUE(env.RemoveFile(w.paths.index).IsOk());
    }
    LibraryStore other(&env, w.paths);
    if (c.kind == Kind::kHeldByAnother) {
      ASSERT_TRUE(other.Open().IsOk());
    }
    w.frame.setWindowTitle(QStringLiteral("Window"));

    w.session->WindowShown();
    w.session->WindowShown();  // only the first show opens the library
    EXPECT_EQ(w.log, c.shown);
    EXPECT_EQ(w.frame.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(w.session->LibraryReadOnly(), c.kind == Kind::kIndexMissing);
    EXPECT_EQ(w.session->LibraryOpen(), c.kind == Kind::kWritable);
    // A library shown read-only offers no command that writes (one not opened at all leaves
    // them on; they do nothing).
    EXPECT_EQ(w.table->IsEnabled("library.compact"), c.kind != Kind::kIndexMissing);

    w.log.clear();
    EXPECT_TRUE(w.session->WindowCloses());
    EXPECT_TRUE(w.session->WindowCloses());  // closed once, the second close does nothing more
    EXPECT_EQ(w.log, c.closed);
    EXPECT_FALSE(w.session->Store().IsOpen());
  }
}

// The editor's change handler runs for the user's changes only, and offers Save: a loaded text
// does not run it, a second attach does not run it twice, and a detached handler not at all.
TEST(LibrarySessionTest, ChangeHandlerRunsForTheUsersChangesOnly) {
  MemEnv env;
  SessionWindow w(&env);
  PutLibrary(env, w.paths, MakeLibrary({"\xD6\xD0", "a\r\nb"}));
  w.session->WindowShown();
  w.Select(1);
  EXPECT_EQ(w.changes, 0);
  EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("a\nb"));
  EXPECT_FALSE(w.session->EditorModified());

  QAction* save = w.table->Entry("library.save", CommandPlace::kToolBar);
  save->setEnabled(false);
  w.session->AttachEditorChange();
  w.editor->textCursor().insertText(QStringLiteral("x"));
  EXPECT_EQ(w.changes, 1);
  EXPECT_TRUE(w.session->EditorModified());
  EXPECT_TRUE(save->isEnabled());

  save->setEnabled(false);
  w.session->ShowText(QStringLiteral("loaded"));
  EXPECT_EQ(w.changes, 1);
  EXPECT_FALSE(w.session->EditorModified());
  EXPECT_FALSE(save->isEnabled());

  w.session->DetachEditorChange();
  w.editor->textCursor().insertText(QStringLiteral("y"));
  EXPECT_EQ(w.changes, 1);
  w.session->AttachEditorChange();
  w.editor->textCursor().insertText(QStringLiteral("z"));
  EXPECT_EQ(w.changes, 2);
}

// A stored text made of pieces, so that a place between two pieces is known both in the stored
// bytes and in the editor.
const char* const kPieces[] = {
    "\x95\x32\x82\x36",  // U+20000, a pair of surrogates in the editor
    "\x81\x30\x84\x36",  // U+00A0, a no-break space
    "\xD6\xD0",          // 中
    "\xA1\xA1",          // an ideographic space
    "\r\n", "\n", "\r", "a", " ", "\x80",  // a stray byte
};

struct Text {
  std::vector<std::string> pieces;
  std::string Bytes() const {
    std::string bytes;
    for (const std::string& piece : pieces) bytes += piece;
    return bytes;
  }
};

Text RandomText(std::mt19937& random) {
  Text text;
  if (random() % 4 == 0) return text;  // no record
  for (int k = 1 + int(random() % 16); k > 0; --k) {
    text.pieces.push_back(kPieces[random() % std::size(kPieces)]);
  }
  return text;
}

// On random libraries and random walks (switching titles with auto-save on or off and every
// answer to its question, typing, Save, Compact): the editor always shows what is stored for
// the title it shows, or what was typed into it; a title's stored bytes change only by what was
// typed into it and kept, every other byte and line end staying as it was; and after the close
// the files hold exactly that.
TEST(LibrarySessionPropertyTest, StoredBytesChangeOnlyByWhatWasTypedAndKept) {
  std::mt19937 random(24);
  const std::string typed = text::EncodeStored(QStringLiteral("好a"));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    MemEnv env;
    SessionWindow w(&env);
    const int titles = 2 + int(random() % 5);
    std::vector<Text> stored;
    std::vector<std::string> texts;
    for (int i = 0; i < titles; ++i) {
      stored.push_back(RandomText(random));
      texts.push_back(stored.back().Bytes());
    }
    const LibraryBytes files = MakeLibrary(texts);
    PutLibrary(env, w.paths, files);
    w.session->WindowShown();
    ASSERT_TRUE(w.session->LibraryOpen());

    int current = -1;
    Text shown;  // the editor's text as pieces
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE(step);
      const unsigned op = random() % 8;
      if (op < 4 || current < 0) {
        const int next = int(random() % unsigned(titles));
        w.autoSave = random() % 2 == 0;
        const MessageBoxes::Answer answers[] = {MessageBoxes::Answer::kYes,
                                                MessageBoxes::Answer::kNo,
                                                MessageBoxes::Answer::kCancel};
        w.messages.answer = answers[random() % 3];
        const bool pending = w.session->EditorModified();
        w.Select(next);
        if (next == current) continue;
        if (pending && (w.autoSave || w.messages.answer == MessageBoxes::Answer::kYes)) {
          stored[size_t(current)] = shown;
        }
        if (pending && !w.autoSave && w.messages.answer == MessageBoxes::Answer::kCancel) {
          // The user stays on the title, with the text as typed.
          ASSERT_EQ(w.session->Store().CurrentNode(), w.Node(current));
          ASSERT_TRUE(w.session->EditorModified());
        } else {
          current = next;
          shown = stored[size_t(current)];
          ASSERT_EQ(w.session->Store().CurrentNode(), w.Node(current));
          ASSERT_FALSE(w.session->EditorModified());
        }
      } else if (op < 7) {
        // Typing at a place between two pieces (not inside a CR LF).
        size_t at = random() % (shown.pieces.size() + 1);
        if (at > 0 && at < shown.pieces.size() && shown.pieces[at - 1] == "\r" &&
            shown.pieces[at].front() == '\n') {
          --at;
        }
        Text before;
        before.pieces.assign(shown.pieces.begin(), shown.pieces.begin() + long(at));
        QTextCursor cursor(w.editor->document());
        cursor.setPosition(int(text::StoredToEditor(before.Bytes()).size()));
        cursor.insertText(QStringLiteral("好a"));
        shown.pieces.insert(shown.pieces.begin() + long(at), typed);
      } else if (random() % 2 == 0) {
        w.session->SaveMenuItemClick();
        if (current >= 0) stored[size_t(current)] = shown;
      } else {
        const bool pending = w.session->EditorModified();
        w.session->CompressMenuItemClick();
        ASSERT_EQ(w.session->EditorModified(), pending);  // the editor's text is left alone
      }
      ASSERT_EQ(w.editor->document()->toRawText(),
                text::StoredToEditor(shown.Bytes()).replace(QLatin1Char('\n'), QChar(0x2029)));
      for (int i = 0; i < titles; ++i) {
        ASSERT_EQ(w.StoredText(i), stored[size_t(i)].Bytes()) << "title " << i;
      }
    }
    if (current >= 0 && w.session->EditorModified()) stored[size_t(current)] = shown;
    w.autoSave = true;
    ASSERT_TRUE(w.session->WindowCloses());
    // The outline was never changed; every title holds its text, and a title without one that
    // was not typed into still has no record.
    EXPECT_EQ(env.Files()[w.paths.outline.generic_string()], files.outline);
    LibraryStore reopened(&env, w.paths);
    ASSERT_TRUE(reopened.Open().IsOk());
    const Outline& outline = reopened.GetOutline();
    ASSERT_EQ(outline.ChildCount(nullptr), titles);
    for (int i = 0; i < titles; ++i) {
      Outline::Node* node = outline.ChildAt(nullptr, i);
      std::string bytes;
      ASSERT_TRUE(reopened.LoadTitleText(node, &bytes).IsOk());
      EXPECT_EQ(bytes, stored[size_t(i)].Bytes()) << "title " << i;
      EXPECT_EQ(outline.TextOffset(node) == Outline::kNoText, stored[size_t(i)].pieces.empty())
          << "title " << i;
    }
  }
}

}  // namespace
}  // namespace veltrane
