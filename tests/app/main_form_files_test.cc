// Text file commands of the main window: append, import, export; the print job's name. Printing itself is tested against a real print server (tests/print).
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QTreeView>

#include "app/library_session/library_session.h"
#include "app/file_commands/append_progress.h"
#include "app/command_table.h"
#include "app/file_commands/file_commands.h"
#include "app/file_commands/file_dialogs.h"
#include "app/file_commands/printing.h"
#include "app/file_commands/typed_file_names.h"
#include "app/window_settings/window_settings.h"
#include "dialogs/encoding_form.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/qt_file_dialogs_only.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

// Checks the text file commands from the menu click to the outline, the editor, the status bar and
// the disk. FakeFileDialogs plays the user: a test sets the paths and encodings it will return,
// runs a command and afterwards reads what the command asked. A loaded text first waits in the
// editor as an unsaved edit, so many tests reopen the window to prove what was stored. Further
// down, one test types into the real file dialog, and two others check the parsing of typed names
// and the length of a print job's name without a window.
class FakeFileDialogs : public FileDialogs {
 public:
  QStringList GetOpenFileNames(const QString& caption) override {
    captions << caption;
    ++openCalls;
    return open;
  }
  QString GetSaveFileName(const QString& name) override {
    // The proposed name is kept even when the empty result cancels the export, so a test can check
    // the proposal without writing a file.
    proposed = name;
    ++saveCalls;
    return save;
  }
  std::optional<std::vector<text::TextEncoding>> GetFileEncodings(const QStringList& files) override {
    encodingFiles = files;
    // An unset encoding means that the user cancelled the question, which is different from
    // choosing detection.
    if (!encoding) return std::nullopt;
    // One entry for each file, as the result has to match the list of files.
    return std::vector<text::TextEncoding>(size_t(files.size()), *encoding);
  }
  text::ExportEncoding GetExportEncoding() override { return exportEncoding; }

  std::optional<text::TextEncoding> encoding = text::TextEncoding::kDetect;  // nothing: cancel
  QStringList encodingFiles;
  text::ExportEncoding exportEncoding = text::ExportEncoding::kGb18030;
  QStringList open;  // empty: the user cancels
  QString save;
  int openCalls = 0;
  int saveCalls = 0;
  QStringList captions;  // of the open dialogs, in order
  QString proposed;      // the name the last save dialog proposed
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Encodes a UTF-8 literal as the library stores text, for use as file contents and as expected
// bytes.
std::string Gbk(const char* utf8) { return text::EncodeStored(U(utf8)); }

class MainFormFilesTest : public MainFormTest {
 protected:
  TMainForm& OpenWithDialogs() {
    Open();
    // The dialogs are set on the form's file commands, so this is repeated each time a window is
    // opened.
    form->Files().SetFileDialogs(&dialogs);
    return *form;
  }
  TMainForm& ReopenWithDialogs() {
    // ASSERT cannot be used in a function that returns a value, so a failed close is reported and
    // the reopening is tried all the same.
    EXPECT_TRUE(Close());
    return OpenWithDialogs();
  }

  // A file in the test folder with the given bytes; returns its path.
  QString WriteTextFile(const QString& name, const std::string& bytes) {
    const QString path = FDir.filePath(name);
    // Names such as utf8/红楼梦.txt carry a folder, which has to exist before the file can be opened.
    QDir().mkpath(QFileInfo(path).path());
    // The file is opened without text mode, so the bytes, line ends included, reach the disk
    // exactly as given on every platform.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes.data(), qsizetype(bytes.size()));
    return path;
  }

  // The titles of the outline in pre-order.
  QStringList Titles() const {
    QStringList titles;
    const Outline& outline = form->Session().Store().GetOutline();
    // The titles are read through the model that the outline view shows, so a model that missed a
    // change makes the comparison fail.
    for (int32_t i = 0; i < form->Session().Model()->TitleCount(); ++i) {
      titles << form->Session()
                    .Model()
                    ->data(form->Session().Model()->IndexOf(outline.AtPosition(i)))
                    .toString();
    }
    return titles;
  }
  int SelectedPosition() const {
    const Outline::Node* node = form->Session().Model()->NodeOf(OutlineOf(*form)->CurrentTitle());
    // -1 stands for no current title.
    return node == nullptr ? -1 : form->Session().Store().GetOutline().PositionOf(node);
  }
  QString TextOf(int position) {
    // Reading selects the title, so the current title changes. Check the selection and the pending
    // edit before calling this.
    Select(position);
    return EditorText();
  }

  FakeFileDialogs dialogs;
};

TEST_F(MainFormFilesTest, Append_TitleIsFileNameUpToFirstDot) {
  struct Case {
    QString name;
    QString title;
  } cases[] = {
#ifndef Q_OS_WIN
      // Backslashes are ordinary characters in names here: a file may be called so literally
      // (on Windows they separate folders, and a tab is no character of a name).
      {U("C:\\t\\a.b.txt"), U("a")},
      {U("\t\u3000全角.txt"), U("\u3000全角")},
#endif
      {U("a.b.txt"), U("a")},
      {U("中文书名.第一卷.txt"), U("中文书名")},
      {U("noextension"), U("noextension")},
      // The outline file would read leading blanks as a level.
      {U("  两个空格开头.txt"), U("两个空格开头")},
  };
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    dialogs.open = {WriteTextFile(c.name, "text")};
    // With the first title selected each new one goes above all earlier ones, so front() is the
    // title just made.
    Select(0);
    form->Files().AppendMenuItemClick();
    EXPECT_EQ(Titles().front(), c.title);
    EXPECT_EQ(SelectedPosition(), 0);
    // The text is the same in each case; what varies is the file name.
    EXPECT_EQ(EditorText(), U("text"));
  }
  EXPECT_TRUE(messages->errors.empty());
}

class AppendOrderTest : public MainFormFilesTest, public ::testing::WithParamInterface<bool> {};

// Volumes appended together stand in the order the dialog lists them, above the title selected
// at the start, the last one selected; each file's text but the last is stored into its title
// also with auto-save off (appending the files is the user's own step).
TEST_P(AppendOrderTest, TitlesInDialogOrderAboveSelectedWithTheLastSelected) {
  const bool autoSave = GetParam();
  WriteLibrary({{0, "S", "s text"}, {0, "T", "t text"}});
  OpenWithDialogs();
  form->Settings().SetAutoSave(autoSave);
  // The first file holds Chinese in GBK with CR LF, the others plain ASCII; all three are left to
  // detection.
  dialogs.open = {WriteTextFile(U("第01集.txt"), Gbk("x 的文字\r\n第二行")),
                  WriteTextFile(U("第02集.txt"), "y text"), WriteTextFile(U("第03集.txt"), "z text")};
  // T is selected, so the three volumes go between S and T.
  Select(1);
  form->Files().AppendMenuItemClick();

  const QStringList order{"S", U("第01集"), U("第02集"), U("第03集"), "T"};
  EXPECT_EQ(Titles(), order);
  // S is at 0 and the volumes at 1 to 3, so the last of them is current and T has moved to 4.
  EXPECT_EQ(SelectedPosition(), 3);
  EXPECT_EQ(form->TitleCaption(), U("第03集"));
  EXPECT_EQ(EditorText(), U("z text"));
  EXPECT_TRUE(form->Session().EditorModified()) << "a loaded file is the user's edit";
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  // "z text" takes six bytes in stored form.
  EXPECT_EQ(form->StatusPanelText(2), U("总长：6"));
  // Two titles were there and three were added.
  EXPECT_EQ(form->StatusPanelText(3), U("总记录数：5"));
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(messages->questions.empty()) << "nothing the user typed was pending";

  // The shutdown stores the last file's pending text.
  ReopenWithDialogs();
  EXPECT_EQ(Titles(), order);
  // CR LF in the file appears in the editor as one line break.
  EXPECT_EQ(TextOf(1), U("x 的文字\n第二行"));
  EXPECT_EQ(TextOf(2), U("y text"));
  EXPECT_EQ(TextOf(3), U("z text"));
  EXPECT_EQ(TextOf(4), U("t text"));
}

TEST_F(MainFormFilesTest, Append_WithNoTitleSelectedKeepsTheDialogsOrder) {
  // No library was written, so the window starts with an empty one and there is no title to insert
  // above.
  OpenWithDialogs();
  dialogs.open = {WriteTextFile("a.txt", "a text"), WriteTextFile("b.txt", "b text"),
                  WriteTextFile("c.txt", "c text")};
  form->Files().AppendMenuItemClick();
  EXPECT_EQ(Titles(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(SelectedPosition(), 2);
  // The last text is still pending in the editor here; the first two must have been stored during
  // the run.
  ReopenWithDialogs();
  EXPECT_EQ(TextOf(0), U("a text"));
  EXPECT_EQ(TextOf(1), U("b text"));
}

// Names the two runs On and Off, so a failure shows which auto-save setting it belongs to.
INSTANTIATE_TEST_SUITE_P(AutoSave, AppendOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// Text typed into the selected title with auto-save off is asked about before Append replaces
// it: 取消 appends nothing, 是 stores it first.
TEST_F(MainFormFilesTest, Append_WithAutoSaveOffAsksAboutTheTypedTextFirst) {
  for (const auto answer : {MessageBoxes::Answer::kCancel, MessageBoxes::Answer::kYes}) {
    // Each round starts from a fresh library, as the round with kYes changes both the outline and
    // the text.
    WriteLibrary({{0, "T", "t"}});
    OpenWithDialogs();
    form->Settings().SetAutoSave(false);
    Select(0);
    Type(U("改"));
    messages->answer = answer;
    dialogs.open = {WriteTextFile("a.txt", "a text")};
    form->Files().AppendMenuItemClick();
    ASSERT_EQ(messages->questions.size(), 1u);
    EXPECT_EQ(messages->questions[0], U("是否保存对“T”的修改？"));
    if (answer == MessageBoxes::Answer::kCancel) {
      EXPECT_EQ(Titles(), QStringList{"T"});
      // The typed character went in front of the old text, and the cancel left it unsaved in the
      // editor.
      EXPECT_EQ(EditorText(), U("改t"));
      EXPECT_TRUE(form->Session().EditorModified());
      // Otherwise the Close at the end of the round would meet the pending edit and ask again.
      EditorOf(*form)->document()->setModified(false);
    } else {
      EXPECT_EQ(Titles(), (QStringList{"a", "T"}));
      // The new title took position 0, so T with its stored edit is now at 1.
      EXPECT_EQ(TextOf(1), U("改t"));
    }
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormFilesTest, Append_FileThatCannotBeOpenedStopsThere) {
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  const QString missing = FDir.filePath("missing.txt");
  dialogs.open = {WriteTextFile("a.txt", "a text"), missing, WriteTextFile("c.txt", "c text")};
  Select(0);
  form->Files().AppendMenuItemClick();

  // The title is made before its file is opened, so the missing file leaves an empty title behind
  // and the run ends there.
  EXPECT_EQ(Titles(), (QStringList{"a", "missing", "T"})) << "c is skipped";
  EXPECT_EQ(SelectedPosition(), 1);
  EXPECT_EQ(EditorText(), QString());
  // An empty editor after a failed load is not an edit; if it counted as one, closing would have
  // something to store.
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_EQ(form->StatusPanelText(3), U("总记录数：1")) << "not refreshed after a failure";
  ASSERT_EQ(messages->errors.size(), 1u);
  // Only the beginning is compared, because the reason that may follow comes from the system and
  // differs between platforms.
  EXPECT_TRUE(messages->errors[0].startsWith(U("Cannot open file ") + QDir::toNativeSeparators(missing)))
      << messages->errors[0].toStdString();

  ReopenWithDialogs();
  EXPECT_EQ(TextOf(0), U("a text")) << "stored before the next title was made";
  EXPECT_EQ(TextOf(1), QString());
}

TEST_F(MainFormFilesTest, Append_FailedStoreStopsAndKeepsThePendingText) {
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  dialogs.open = {WriteTextFile("a.txt", "a text"), WriteTextFile("b.txt", "b text"),
                  WriteTextFile("c.txt", "c text")};
  Select(0);
  // The fault hits a single write, so the save further down succeeds without any reset.
  faults.FailNext(FaultEnv::Op::kWrite, ENOSPC);  // storing a's text before b's title is made
  form->Files().AppendMenuItemClick();

  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_EQ(Titles(), (QStringList{"a", "T"})) << "b and c are skipped";
  EXPECT_EQ(EditorText(), U("a text"));
  // The text was not stored, so the editor is its only copy and the modified flag must stay on.
  EXPECT_TRUE(form->Session().EditorModified());
  const QModelIndex a =
      form->Session().Model()->IndexOf(form->Session().Store().GetOutline().AtPosition(0));
  // The selection may settle only after events have run, so the comparison is retried for a while
  // and not made once.
  QTRY_COMPARE(OutlineOf(*form)->CurrentTitle(), a);

  // With room again, Save stores it under a.
  form->Session().SaveMenuItemClick();
  ReopenWithDialogs();
  EXPECT_EQ(TextOf(0), U("a text"));
  // T is still empty: the pending text was not stored under the wrong title.
  EXPECT_EQ(TextOf(1), QString());
}

TEST_F(MainFormFilesTest, Append_SameTextInUtf8AndGbkGivesSameTitleAndText) {
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  const char* body = "第一回　甄士隐梦幻识通灵\n贾雨村风尘怀闺秀";
  // The two files have the same name in different folders, which gives equal titles and shows that
  // duplicates are allowed.
  const QString utf8File = WriteTextFile(U("utf8/红楼梦.txt"), body);
  const QString gbkFile = WriteTextFile(U("gbk/红楼梦.txt"), Gbk(body));
  dialogs.open = {utf8File, gbkFile};
  Select(0);
  form->Files().AppendMenuItemClick();

  EXPECT_EQ(Titles(), (QStringList{U("红楼梦"), U("红楼梦"), "T"}));
  EXPECT_EQ(TextOf(0), U(body));
  EXPECT_EQ(TextOf(1), U(body));
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormFilesTest, Append_CancelledProgressKeepsFilesAlreadyAppended) {
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  for (int i = 0; i < 6; ++i) {
    dialogs.open << WriteTextFile(QString("f%1.txt").arg(i), QString("text %1").arg(i).toStdString());
  }
  // With no delay the progress dialog appears even for such a short run. The setting is static, so
  // it is put back below before other tests run.
  AppendProgress::SetTimingForTesting(0, 0);
  // The user presses Cancel while the third file is on its way.
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    auto* progress = form->findChild<QProgressDialog*>();
    // A value of 2 means that f0 and f1 are done. The check for null is needed because the timer
    // also fires before the dialog exists.
    if (progress != nullptr && progress->isVisible() && progress->value() == 2) progress->cancel();
  });
  // An interval of 0 fires whenever events are handled, so the cancel depends on the append run
  // handling events between files.
  canceller.start(0);
  Select(0);
  form->Files().AppendMenuItemClick();
  canceller.stop();
  AppendProgress::SetTimingForTesting(-1, -1);

  // f2 to f5 were not appended, and the two finished files were not taken back.
  EXPECT_EQ(Titles(), (QStringList{"f0", "f1", "T"}));
  EXPECT_EQ(SelectedPosition(), 1);
  EXPECT_EQ(EditorText(), U("text 1"));
  EXPECT_TRUE(form->Session().EditorModified());
  // After a cancel the count is refreshed: f0, f1 and T.
  EXPECT_EQ(form->StatusPanelText(3), U("总记录数：3"));
  EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr) << "the dialog goes with the run";
  ReopenWithDialogs();
  EXPECT_EQ(TextOf(1), U("text 1"));
  EXPECT_EQ(TextOf(0), U("text 0"));
}

TEST_F(MainFormFilesTest, Import_ReplacesCurrentTextAsUserEdit) {
  WriteLibrary({{0, "A", "old text"}, {0, "B", "b"}});
  OpenWithDialogs();
  Select(0);
  // A lone CR, a lone LF and CR LF each count as one line end. The second file shows that Import
  // takes the first and ignores the rest.
  dialogs.open = {WriteTextFile("new.txt", "line 1\rline 2\nline 3\r\n"),
                  WriteTextFile("second.txt", "not this one")};
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), U("line 1\nline 2\nline 3\n"));
  EXPECT_TRUE(form->Session().EditorModified());
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  // Stored with CR LF each line takes 6 + 2 bytes, so three lines make 24.
  EXPECT_EQ(form->StatusPanelText(2), U("总长：24"));
  EXPECT_EQ(Titles(), (QStringList{"A", "B"})) << "Import adds no title";
  // The import goes through the editor's undo history, so one undo brings the old text back whole.
  EditorOf(*form)->undo();
  EXPECT_EQ(EditorText(), U("old text")) << "the replaced text comes back";
  EditorOf(*form)->redo();
  EXPECT_EQ(EditorText(), U("line 1\nline 2\nline 3\n"));

  form->Session().SaveMenuItemClick();
  ReopenWithDialogs();
  EXPECT_EQ(TextOf(0), U("line 1\nline 2\nline 3\n"));
}

TEST_F(MainFormFilesTest, Import_EmptyFileTurnsPrintOff) {
  WriteLibrary({{0, "A", "text"}});
  OpenWithDialogs();
  Select(0);
  ASSERT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  dialogs.open = {WriteTextFile("empty.txt", "")};
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), QString());
  // Emptying the text is an edit as well: Save is on although there is nothing left to print.
  EXPECT_TRUE(form->Session().EditorModified());
  EXPECT_TRUE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled());
  EXPECT_FALSE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
}

TEST_F(MainFormFilesTest, Import_WithoutCurrentTitleStoresNothing) {
  OpenWithDialogs();  // a new, empty library: no title to select
  ASSERT_EQ(form->Session().Store().CurrentNode(), nullptr);
  dialogs.open = {WriteTextFile("t.txt", "nowhere")};
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), U("nowhere"));
  // There is no title to store under, so saving and closing must leave both library files at zero
  // bytes.
  form->Session().SaveMenuItemClick();
  EXPECT_TRUE(Close());
  EXPECT_EQ(FileSize(Paths().data), 0);
  EXPECT_EQ(FileSize(Paths().index), 0);
}

TEST_F(MainFormFilesTest, Import_FileThatCannotBeOpenedKeepsEditor) {
  WriteLibrary({{0, "A", "keep me"}});
  OpenWithDialogs();
  Select(0);
  // The path is in the test folder, but no file was created there.
  dialogs.open = {FDir.filePath("gone.txt")};
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), U("keep me"));
  // The failure comes before the editor is touched, so neither the text nor the modified flag may
  // change.
  EXPECT_FALSE(form->Session().EditorModified());
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_TRUE(messages->errors[0].startsWith(U("Cannot open file ") +
                                               QDir::toNativeSeparators(FDir.filePath("gone.txt"))));
}

TEST_F(MainFormFilesTest, CancelledDialogsChangeNothing) {
  WriteLibrary({{0, "A", "a text"}});
  OpenWithDialogs();
  Select(0);
  // Both the open list and the save path are empty here, which means that the user cancels all
  // three dialogs.
  form->Files().AppendMenuItemClick();
  form->Files().ImportMenuItemClick();
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(dialogs.openCalls, 2);
  EXPECT_EQ(dialogs.saveCalls, 1);
  // With the list of files empty, Append must not make a title.
  EXPECT_EQ(Titles(), (QStringList{"A"}));
  EXPECT_EQ(EditorText(), U("a text"));
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_TRUE(messages->errors.empty());
}

TEST_F(MainFormFilesTest, DialogsNameTheirCommandAndExportProposesTheTitlesName) {
  // The slash and the ASCII question mark cannot stand in a file name everywhere and become
  // underscores; the full-width colon may stay.
  WriteLibrary({{0, "卷一：上/下?", "a text"}});
  OpenWithDialogs();
  Select(0);
  form->Files().AppendMenuItemClick();
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(dialogs.captions, (QStringList{U("添加文件"), U("引入文件")}));
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(dialogs.proposed, U("卷一：上_下_.txt"));
  // Text shown without a title (imported into an empty library) has no name to propose.
  EXPECT_TRUE(Close());
  WriteLibrary({});
  OpenWithDialogs();
  // The text is set from code, without a title behind it, as Import into an empty library would
  // leave it.
  EditorOf(*form)->setPlainText(U("无标题的文字"));
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(dialogs.proposed, U("未命名.txt"));
}

TEST_F(MainFormFilesTest, ClosedLibrary_AppendAndImportDoNothing) {
  WriteOutlineBytes("A\r\n\t\t\tB\r\n");  // a level jump: the library does not open
  OpenWithDialogs();
  ASSERT_FALSE(form->Session().LibraryOpen());
  dialogs.open = {WriteTextFile("a.txt", "a")};
  form->Files().AppendMenuItemClick();
  form->Files().ImportMenuItemClick();
  // The commands stop before the dialog, so the user is not asked for files that could not be
  // taken in.
  EXPECT_EQ(dialogs.openCalls, 0);
  EXPECT_EQ(form->Session().Model()->TitleCount(), 1)
      << "the title before the bad line, shown read-only";
  EXPECT_EQ(EditorText(), QString());
}

TEST_F(MainFormFilesTest, Export_EmptyEditorShowsNoDialog) {
  WriteLibrary({{0, "A", ""}});
  OpenWithDialogs();
  Select(0);
  dialogs.save = FDir.filePath("out.txt");
  form->Files().ExportMenuItemClick();
  // Zero calls show that the command gave up before asking for a name.
  EXPECT_EQ(dialogs.saveCalls, 0);
  EXPECT_FALSE(QFileInfo::exists(dialogs.save));
}

TEST_F(MainFormFilesTest, Export_WritesStoredFormAndImportGivesItBack) {
  // A no-break space and a stray byte that is no GB18030 character survive the round trip too.
  const std::string stored = Gbk("第一行\r\n　　第二行，中文") +
                             text::EncodeStored(QString(QChar(0x00a0))) + "\x80" + "\r\n";
  WriteLibrary({{0, "A", "placeholder"}, {0, "B", ""}});
  OpenWithDialogs();
  Select(0);
  // The stored bytes go through the same conversion as a loaded text, so the editor shows what a
  // user would see.
  EditorOf(*form)->setPlainText(text::StoredToEditor(stored));
  const QString shown = EditorText();
  // The old file is longer than the new contents, so leftover bytes at its end would be noticed.
  const QString out = WriteTextFile("out.txt", "old content that is longer than the new one....");
  dialogs.save = out;
  // The target exists, so the export asks first and needs this answer to go on.
  messages->answer = MessageBoxes::Answer::kYes;
  form->Files().ExportMenuItemClick();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_EQ(ReadFile(out.toStdString()), stored) << "GB18030, CR LF, replaced after asking";

  Select(1);
  dialogs.open = {out};
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), shown);
  // Comparing bytes as well as characters shows that the stray byte and the no-break space were
  // not replaced on the way.
  EXPECT_EQ(text::EditorToStored(EditorText()), stored);
}

TEST_F(MainFormFilesTest, Append_ShortGbkFileIsReadAsGbkAndExportedByteForByte) {
  // Bytes that are valid UTF-8 too; read as UTF-8 they would be stored as other characters.
  const std::string gbk = Gbk("陆路 木目牛 平品\r\n茅台");
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  Select(0);
  dialogs.open = {WriteTextFile(U("诗.txt"), gbk)};
  form->Files().AppendMenuItemClick();
  // The encoding question was about exactly the files that were chosen.
  EXPECT_EQ(dialogs.encodingFiles, dialogs.open);
  EXPECT_EQ(EditorText(), U("陆路 木目牛 平品\n茅台"));
  // The window is reopened, so the text exported below comes from the store and not from the first
  // load.
  ASSERT_TRUE(Close());
  OpenWithDialogs();
  Select(0);
  EXPECT_EQ(Titles().front(), U("诗"));
  dialogs.save = FDir.filePath("out.txt");
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(ReadFile(dialogs.save.toStdString()), gbk);
}

TEST_F(MainFormFilesTest, Append_ChosenEncodingAppliesToEveryFileAndCancelAppendsNothing) {
  WriteLibrary({{0, "T", ""}});
  OpenWithDialogs();
  Select(0);
  // "茅台" in GBK read as UTF-8 is "é" and a combining ogonek.
  const QString misread = QString(QChar(0xE9)) + QChar(0x328);
  dialogs.open = {WriteTextFile("a.txt", Gbk("茅台")), WriteTextFile("b.txt", Gbk("茅台"))};
  // The cancel comes at the second question, after the files were chosen, and must still leave the
  // outline as it was.
  dialogs.encoding = std::nullopt;
  form->Files().AppendMenuItemClick();
  EXPECT_EQ(Titles(), QStringList{U("T")});
  dialogs.encoding = text::TextEncoding::kUtf8;
  form->Files().AppendMenuItemClick();
  EXPECT_EQ(Titles(), (QStringList{U("a"), U("b"), U("T")}));
  // Both files come out misread alike, which proves that the chosen encoding replaced detection
  // for each of them.
  EXPECT_EQ(TextOf(0), misread);
  EXPECT_EQ(TextOf(1), misread);

  dialogs.open = {WriteTextFile("c.txt", Gbk("茅台"))};
  dialogs.encoding = text::TextEncoding::kGb18030;
  // a and b were inserted above T, so T is now at 2.
  Select(2);
  form->Files().ImportMenuItemClick();
  EXPECT_EQ(EditorText(), U("茅台"));
}

TEST_F(MainFormFilesTest, Export_Utf8WithBomWhenChosen) {
  WriteLibrary({{0, "A", "第一行\r\n二"}});
  OpenWithDialogs();
  Select(0);
  dialogs.save = FDir.filePath("out.txt");
  dialogs.exportEncoding = text::ExportEncoding::kUtf8Bom;
  form->Files().ExportMenuItemClick();
  // The byte order mark comes first and the line end stays CR LF; only the encoding of the
  // characters changes.
  EXPECT_EQ(ReadFile(dialogs.save.toStdString()), "\xEF\xBB\xBF第一行\r\n二");
  messages->answer = MessageBoxes::Answer::kYes;  // replaces the file just written
  dialogs.exportEncoding = text::ExportEncoding::kUtf8;
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(ReadFile(dialogs.save.toStdString()), "第一行\r\n二");
}

// Export to one of the library's own files would destroy the library; any other existing file is
// replaced only when the user says so.
TEST_F(MainFormFilesTest, Export_RefusesLibraryFilesAndAsksBeforeReplacingAFile) {
  WriteLibrary({{0, "A", "text a"}, {0, "B", "text b"}});
  OpenWithDialogs();
  Select(0);
  // The bytes are kept so that they can be compared after the refused exports.
  const std::string data = ReadFile(Paths().data);
  std::vector<QString> targets = {QString::fromStdString(Paths().data.string()),
                                  QString::fromStdString(Paths().commit.string())};
  // Some systems do not let a user make symbolic links. With ec that is no exception, and the link
  // is then left out of the targets.
  std::error_code ec;
  std::filesystem::create_symlink(Paths().data, FDir.filePath("link.txt").toStdString(), ec);
  if (!ec) targets.push_back(FDir.filePath("link.txt"));
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    messages->errors.clear();
    // The answer would allow a replacement, so the refusal cannot come from the user's reply.
    messages->answer = MessageBoxes::Answer::kYes;
    dialogs.save = target;
    form->Files().ExportMenuItemClick();
    ASSERT_EQ(messages->errors.size(), 1u);
    EXPECT_TRUE(messages->errors[0].contains(U("资料库自己的文件"))) << messages->errors[0].toStdString();
    EXPECT_TRUE(messages->questions.empty()) << "nothing to ask: it is refused";
  }
  EXPECT_EQ(ReadFile(Paths().data), data);
  // The refused export may not leave an empty commit file behind.
  EXPECT_FALSE(std::filesystem::exists(Paths().commit));
  // The library goes on working: a new text is stored and read back after a restart.
  Select(1);
  Type(U("new "));
  form->Session().SaveMenuItemClick();
  ReopenWithDialogs();
  EXPECT_EQ(TextOf(0), U("text a"));
  EXPECT_EQ(TextOf(1), U("new text b"));

  const QString mine = WriteTextFile("mine.txt", "my own file");
  Select(0);
  dialogs.save = mine;
  messages->answer = MessageBoxes::Answer::kNo;
  form->Files().ExportMenuItemClick();
  ASSERT_EQ(messages->questions.size(), 1u);
  EXPECT_TRUE(messages->questions[0].contains(U("已存在"))) << messages->questions[0].toStdString();
  // After 否 the old contents must be untouched, so the file may not be opened for writing before
  // the question.
  EXPECT_EQ(ReadFile(mine.toStdString()), "my own file");
  messages->answer = MessageBoxes::Answer::kYes;
  form->Files().ExportMenuItemClick();
  EXPECT_EQ(ReadFile(mine.toStdString()), "text a");
}

// An untouched text is exported with the line ends it was stored with, in every encoding.
TEST_F(MainFormFilesTest, Export_KeepsStoredLineEnds) {
  // The text mixes CR, LF, LF CR, a doubled CR and CR LF. Bringing them to one form, as an edit
  // would, changes the bytes and fails the test.
  const std::string stored = "a\rb\nc\n\rd\r\re\r\nf";
  WriteLibrary({{0, "A", stored}});
  OpenWithDialogs();
  Select(0);
  // The text is plain ASCII, so both encodings must give the very same bytes as the stored text.
  for (const auto encoding : {text::ExportEncoding::kGb18030, text::ExportEncoding::kUtf8}) {
    // Each encoding gets its own file name, so no question about replacing a file comes up.
    dialogs.save = FDir.filePath(QString("out%1.txt").arg(int(encoding)));
    dialogs.exportEncoding = encoding;
    form->Files().ExportMenuItemClick();
    EXPECT_EQ(ReadFile(dialogs.save.toStdString()), stored) << int(encoding);
  }
}

TEST_F(MainFormFilesTest, Export_FileThatCannotBeCreatedShowsError) {
  WriteLibrary({{0, "A", "text"}});
  OpenWithDialogs();
  Select(0);
  // The folders do not exist, and the export is not expected to create them.
  dialogs.save = FDir.filePath("no/such/folder/out.txt");
  form->Files().ExportMenuItemClick();
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_TRUE(messages->errors[0].startsWith(U("Cannot create file ") + QDir::toNativeSeparators(dialogs.save)))
      << messages->errors[0].toStdString();
}

// --- The real dialogs ---------------------------------------------------------------------------

// Answers the next modal dialog as a user does who sees the folder listed and then types names:
// the names of existing files are selected in the list as they are typed.
void TypeIntoListedDialog(QFileDialog* dialog, const QString& typed, int filesInFolder) {
  // The answer is queued because the command blocks in the dialog's own event loop; it runs from
  // there once the dialog is up. A failed ASSERT inside leaves only this lambda.
  QTimer::singleShot(0, dialog, [dialog, typed, filesInFolder] {
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dialog->directory().absolutePath());
    // The file system model fills in the background, so the row count is awaited. The caller must
    // give the exact number of entries in the folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) == filesInFolder; }));
    // fileNameEdit is the object name that Qt's own dialog gives its name box; a native dialog has
    // no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Typed, so the name box has the focus as it does for a user: the dialog then leaves the
    // text alone when it selects the files named in it.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }));
    QTest::keyClicks(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
    // The encoding question that follows the chosen files: its default.
    QTimer::singleShot(0, [] {
      // The encoding form appears after the file dialog has closed, so this waits until it is the
      // active modal window and then takes its default.
      ASSERT_TRUE(QTest::qWaitFor([] {
        return qobject_cast<TEncodingForm*>(QApplication::activeModalWidget()) != nullptr;
      }));
      auto* encoding = qobject_cast<TEncodingForm*>(QApplication::activeModalWidget());
      encoding->OkButton->click();
    });
  });
}

TEST_F(MainFormFilesTest, Append_SeveralTypedNamesOneMissingStopsAtTheMissingOne) {
  WriteLibrary({{0, "T", ""}});
  Open();
  QtFileDialogsOnly qtDialogs;
  form->Files().SetFileDialogs(nullptr);  // the real dialogs
  // The open dialog has to be reached for its folder and for typing into it, and only the Qt
  // implementation offers it.
  auto* real = dynamic_cast<QtFileDialogs*>(&form->Files().Dialogs());
  ASSERT_NE(real, nullptr);
  const QString folder = FDir.filePath("in");
  WriteTextFile("in/a.txt", "a text");
  WriteTextFile("in/c.txt", "c text");
  real->OpenDialog()->setDirectory(folder);
  // Two files lie in the folder; the third typed name does not exist there.
  TypeIntoListedDialog(real->OpenDialog(), U("\"a.txt\" \"missing.txt\" \"c.txt\""), 2);
  Select(0);
  form->Files().AppendMenuItemClick();

  EXPECT_EQ(Titles(), (QStringList{"a", "missing", "T"})) << "as for one missing name: c is skipped";
  ASSERT_EQ(messages->errors.size(), 1u);
  // The missing name was completed with the dialog's folder, although the dialog could not find it
  // in its list.
  EXPECT_TRUE(messages->errors[0].startsWith(U("Cannot open file ") +
                                               QDir::toNativeSeparators(folder + U("/missing.txt"))))
      << messages->errors[0].toStdString();
}

TEST(TypedFileNamesTest, NamesAreTakenInTheOrderTypedAndRelativeToTheFolder) {
  const QString home = QDir::homePath();
#ifdef Q_OS_WIN
  // The dialog's folder always has a drive there; a name typed without one lies on that drive.
  const QString drive = QStringLiteral("C:");
#else
  const QString drive;
#endif
  // Names starting with "/" are written without the drive.
  const struct {
    const char* typed;
    // Without quotes the whole text is one name, blanks included. With quotes each pair holds a
    // name, and a quote left open runs to the end. "../y.txt" typed in /f gives /y.txt, so the
    // paths come out resolved.
    QStringList names;
  } cases[] = {
      {"", {}},
      {"a.txt", {"/f/a.txt"}},
      {"中 文.txt", {U("/f/中 文.txt")}},
      {"\"b.txt\" \"a.txt\"", {"/f/b.txt", "/f/a.txt"}},
      {"\"/abs/x.txt\" \"../y.txt\"", {"/abs/x.txt", "/y.txt"}},
      {"~/n.txt", {home + "/n.txt"}},
      {"\"a.txt\" \"unclosed", {"/f/a.txt", "/f/unclosed"}},
#ifdef Q_OS_WIN
      {"sub\\b.txt", {"/f/sub/b.txt"}},
      {"\\abs\\x.txt", {"/abs/x.txt"}},
      {"\"D:\\x\\y.txt\" \"b.txt\"", {"D:/x/y.txt", "/f/b.txt"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QStringList names;
    // A name with its own drive does not start with a slash and is compared as it stands.
    for (const QString& name : c.names) names << (name.startsWith('/') ? drive + name : name);
    EXPECT_EQ(TypedFileNames(U(c.typed), drive + "/f"), names);
  }
}

// --- The print job's name -----------------------------------------------------------------------

TEST(PrintJobNameTest, CutToThirtyOneStoredBytesAtCharacterBoundary) {
  // Four bytes make this the character that can overshoot the limit by the most, which the two
  // cases with 28 and 27 letters use.
  const QString emoji = QString::fromUcs4(U"\U0001F600");  // four bytes in GB18030
  // The limit is 31 stored bytes. X with 15 two-byte characters fills it exactly; XY leaves room
  // for 14, as a fifteenth would end at 32. After 28 letters the emoji would also end at 32 and is
  // dropped whole; after 27 it ends at 31 and stays, while the b behind it goes.
  struct Case {
    QString caption;
    QString name;
  } cases[] = {
      {U("Veltrane  Version 2.5"), U("Veltrane  Version 2.5")},
      {QString(40, 'a'), QString(31, 'a')},
      {U("X") + QString(20, QChar(0x4E2D)), U("X") + QString(15, QChar(0x4E2D))},
      {U("XY") + QString(20, QChar(0x4E2D)), U("XY") + QString(14, QChar(0x4E2D))},
      {QString(28, 'a') + emoji, QString(28, 'a')},
      {QString(27, 'a') + emoji + "b", QString(27, 'a') + emoji},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    EXPECT_EQ(PrintJobName(c.caption), c.name);
  }
}

}  // namespace
}  // namespace veltrane::testing
