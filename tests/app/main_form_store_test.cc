// The window's side of the library: start-up, the title switch, storing texts, shutdown.
#include <fstream>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <QAction>

#include "app/command_table.h"
#include "app/library_session/library_session.h"
#include "app/window_settings/window_settings.h"
#include "library/env.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"

namespace veltrane::testing {
namespace {

using MainFormStoreTest = MainFormTest;

// Opening a folder without a library creates it. The outline is written, and the index and data
// files start at zero bytes because there is no title yet to own an entry or a record.
TEST_F(MainFormStoreTest, FirstStart_CreatesEmptyLibraryAndSelectsNothing) {
  Open();
  EXPECT_TRUE(form->Session().LibraryOpen());
  EXPECT_TRUE(std::filesystem::exists(Paths().outline));
  EXPECT_EQ(FileSize(Paths().index), 0);
  EXPECT_EQ(FileSize(Paths().data), 0);
  EXPECT_EQ(form->Session().Store().CurrentNode(), nullptr);
  EXPECT_TRUE(EditorOf(*form)->isReadOnly()) << "nothing to type into without a current title";
  EXPECT_EQ(form->StatusPanelText(3), QString::fromUtf8("总记录数：0"));
  EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("Veltrane  Version 2.5"));
  EXPECT_TRUE(messages->errors.empty());
}

// Follows one edit from the editor to disk and back. A changed text is appended as a new record at
// the old end of the data file and its title's offset moves there; the old record stays behind as
// dead bytes until a compaction.
TEST_F(MainFormStoreTest, OneEdit_AppendsRecordOnSwitchAndOffsetsSurviveRestart) {
  WriteLibrary({{0, "甲", "甲的文字"}, {0, "乙", "乙的文字\r\n第二行"}});
  const int64_t dataBefore = FileSize(Paths().data);
  Open();
  EXPECT_EQ(form->StatusPanelText(3), QString::fromUtf8("总记录数：2"));

  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲的文字"));
  EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("甲"));
  // The length is in stored bytes, not characters: a Chinese character takes two, so these four
  // give 8.
  EXPECT_EQ(form->StatusPanelText(2), QString::fromUtf8("总长：8"));
  // A freshly loaded text has its cursor at the start, so without this move the typing would land
  // in front of 甲的文字.
  EditorOf(*form)->moveCursor(QTextCursor::End);
  Type(QString::fromUtf8("，新"));
  EXPECT_TRUE(form->Session().EditorModified());

  Select(1);
  EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("乙"));
  EXPECT_EQ(EditorText(), QString::fromUtf8("乙的文字\n第二行"));
  // Seven Chinese characters make 14 bytes and the line break adds 2, although the editor itself
  // holds a bare \n.
  EXPECT_EQ(form->StatusPanelText(2), QString::fromUtf8("总长：16")) << "CR LF counts two";
  EXPECT_FALSE(form->Session().EditorModified());
  // A's text went to the end of the data file as a new record: length, 12 bytes, NUL.
  EXPECT_EQ(FileSize(Paths().data), dataBefore + 4 + 12 + 1);
  const Outline& outline = form->Session().Store().GetOutline();
  // The old end of the file is where the new record starts, so the size taken before the edit
  // doubles as the expected offset.
  EXPECT_EQ(outline.TextOffset(outline.AtPosition(0)), dataBefore);
  EXPECT_EQ(RecordAt(int32_t(dataBefore)), QString::fromUtf8("甲的文字，新"));

  Reopen();
  // Entries follow the order of the titles. 甲 now points at the appended record, while 乙 still
  // points just behind 甲's first one: 4 bytes of length, 8 of text and the NUL give 13.
  EXPECT_EQ(IndexEntries(), (std::vector<int32_t>{int32_t(dataBefore), 4 + 8 + 1}));
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲的文字，新"));
}

TEST_F(MainFormStoreTest, StoredText_KeepsNoBreakSpaces) {
  // Pasted web text often holds U+00A0; storing must not quietly turn it into a space.
  WriteLibrary({{0, "甲", ""}, {0, "乙", ""}});
  Open();
  Select(0);
  // One no-break space stands between Chinese characters and one before an ASCII letter.
  // QTextDocument::toPlainText() replaces U+00A0 with a plain space, so storing through it would
  // fail the comparison below.
  const QString typed = QString::fromUtf8("甲\u00a0乙") + QChar(0x00a0) + "x";
  EditorOf(*form)->insertPlainText(typed);
  Select(1);
  const Outline& outline = form->Session().Store().GetOutline();
  // Reads the record from the data file itself, so a loss while storing is told apart from a loss
  // while loading, which the last check covers.
  EXPECT_EQ(RecordAt(outline.TextOffset(outline.AtPosition(0))), typed);
  Select(0);
  EXPECT_EQ(EditorText(), typed);
}

// Filling the editor also changes its document, so loading has to end with the text unmodified.
// Otherwise merely visiting a title would enable saving and append another copy of its record.
TEST_F(MainFormStoreTest, LoadingText_DoesNotCountAsChange) {
  WriteLibrary({{0, "甲", "有文字"}, {0, "乙", ""}});
  Open();
  Select(0);
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_FALSE(form->Commands().Entry("library.save", CommandPlace::kToolBar)->isEnabled()) << "the change handler ran while loading";
  EXPECT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  EXPECT_FALSE(EditorOf(*form)->isReadOnly());
  Select(1);
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_FALSE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled())
      << "a title without text has nothing to print";
  EXPECT_EQ(form->StatusPanelText(2), QString::fromUtf8("总长：0"));
  // Both titles have been visited by now. Leaving 乙 and coming back must not append anything, so
  // the size has to stay exactly the same.
  const int64_t dataBefore = FileSize(Paths().data);
  Select(0);
  EXPECT_EQ(FileSize(Paths().data), dataBefore) << "an unchanged text is not stored again";
}

// The auto-save setting governs switching titles, not closing: the pending text is stored at the
// close without an answer being set up for any question.
TEST_F(MainFormStoreTest, CloseWithAutoSaveOff_StillStoresTheEditorsText) {
  WriteLibrary({{0, "甲", "旧"}, {0, "乙", "别"}});
  Open();
  form->Settings().SetAutoSave(false);
  Select(0);
  Type(QString::fromUtf8("新"));
  ASSERT_TRUE(Close());
  Open();
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("新旧"));
}

// With auto-save off nothing is stored without the user, but nothing typed goes without a
// question either: 是 stores it, 否 drops it, 取消 stays on the title with the typing intact.
TEST_F(MainFormStoreTest, SwitchWithAutoSaveOff_AsksWhetherToSaveTheTypedText) {
  // Each case gives the answer, the text expected on disk afterwards and whether the window stays
  // on 甲. Cancel expects the old text because the typing is discarded by hand further down, before
  // the close.
  const struct {
    MessageBoxes::Answer answer;
    const char* storedAfter;  // 甲's text after the answer
    bool stays;
  } cases[] = {
      {MessageBoxes::Answer::kYes, "新旧", false},
      {MessageBoxes::Answer::kNo, "旧", false},
      {MessageBoxes::Answer::kCancel, "旧", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // Writes the library afresh for each answer, since the Yes case leaves 新旧 in it.
    WriteLibrary({{0, "甲", "旧"}, {0, "乙", "别"}});
    Open();
    form->Settings().SetAutoSave(false);
    Select(0);
    Type(QString::fromUtf8("新"));
    // The answer must be in place before the switch, because the question is asked and answered
    // inside Select(1).
    messages->answer = c.answer;
    Select(1);
    // Lets queued events run, so that a selection put back after Cancel has reached the outline
    // view before it is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages->questions.size(), 1u);
    EXPECT_EQ(messages->questions[0], QString::fromUtf8("是否保存对“甲”的修改？"));
    if (c.stays) {
      // The view, the caption and the editor must agree on 甲. A view left on 乙 would show one
      // title as selected while the typing belongs to another.
      EXPECT_EQ(OutlineOf(*form)->CurrentTitle(), form->Session().Model()->index(0, 0));
      EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("甲"));
      EXPECT_EQ(EditorText(), QString::fromUtf8("新旧"));
      EXPECT_TRUE(form->Session().EditorModified());
    } else {
      EXPECT_EQ(EditorText(), QString::fromUtf8("别"));
    }
    // Going back asks nothing more (or, having stayed, stores at the close).
    if (!c.stays) Select(0);
    EXPECT_EQ(messages->questions.size(), 1u);
    // Clears the pending edit so the close has nothing to store. In the Cancel case the close
    // would otherwise write 新旧, and the check for 旧 would no longer show that the refused switch
    // stored nothing.
    EditorOf(*form)->document()->setModified(false);
    ASSERT_TRUE(Close());
    Open();
    Select(0);
    EXPECT_EQ(EditorText(), QString::fromUtf8(c.storedAfter));
    // The next pass replaces the library files, so no window may still hold them.
    ASSERT_TRUE(Close());
  }
}

// Visiting titles changes the current node but not the library, so the close must find nothing to
// commit.
TEST_F(MainFormStoreTest, CloseRightAfterStart_WritesNoLibraryFile) {
  WriteLibrary({{0, "甲", "文字"}, {1, "乙", ""}});
  // Comes after the library is written and before it is opened, so that any later write by the
  // window shows up in LibraryFilesUntouched().
  AgeLibraryFiles();
  Open();
  Select(0);
  Select(1);
  ASSERT_TRUE(Close());
  EXPECT_TRUE(LibraryFilesUntouched());
}

TEST_F(MainFormStoreTest, SaveCommand_StoresTextThenNothingMore) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("加"));
  form->Commands().Entry("library.save")->trigger();
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  // Goes through the index on disk to find the record, which proves that the save committed the
  // new offset as well as the text.
  EXPECT_EQ(RecordAt(IndexEntries().at(0)), QString::fromUtf8("加文字"));
  // From here on a second save and the close both have nothing left to write; either one touching
  // a file fails the last check.
  AgeLibraryFiles();
  form->Commands().Entry("library.save", CommandPlace::kToolBar)->trigger();
  ASSERT_TRUE(Close());
  EXPECT_TRUE(LibraryFilesUntouched());
}

// The text is stored before the current title changes, so a failed store has to cancel the whole
// switch: editor, caption, current node and selection all stay with 甲, and the edit remains
// pending.
TEST_F(MainFormStoreTest, FailedStoreOnSwitch_KeepsTheTextItsTitleAndTheSelection) {
  WriteLibrary({{0, "甲", "文字"}, {0, "乙", "别"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  const int64_t dataBefore = FileSize(Paths().data);
  // Armed only now, after the opening and the typing, so that the next write is the one made by
  // the switch.
  faults.FailNext(FaultEnv::Op::kWrite, ENOSPC);  // the data record's write
  Select(1);
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_EQ(EditorText(), QString::fromUtf8("新文字"));
  EXPECT_TRUE(form->Session().EditorModified());
  EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("甲"));
  const Outline& outline = form->Session().Store().GetOutline();
  EXPECT_EQ(form->Session().Store().CurrentNode(), outline.AtPosition(0));
  // Retries while events run, because the view may get its old selection back only after the
  // switch has returned.
  QTRY_COMPARE(OutlineOf(*form)->CurrentTitle(),
               form->Session().Model()->IndexOf(outline.AtPosition(0)));
  EXPECT_EQ(FileSize(Paths().data), dataBefore) << "the failed append was cut back";

  // With room again, the same switch stores the text.
  Select(1);
  // The fault was used up by the first attempt, so this switch goes through and 乙's text appears.
  EXPECT_EQ(EditorText(), QString::fromUtf8("别"));
  Reopen();
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("新文字"));
}

// Unlike a failed data write, this fault strikes when part of the commit is already in place, so
// the store cannot simply go on. It closes itself, and the window keeps the text for copying but
// refuses further changes.
TEST_F(MainFormStoreTest, CommitFailingHalfWay_StopsEditingAndCloseAsksBeforeDroppingText) {
  WriteLibrary({{0, "甲", "文字"}, {0, "乙", "别"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  faults.FailNext(FaultEnv::Op::kSyncDir, EIO);  // after the new index is in place
  Select(1);
  ASSERT_EQ(messages->errors.size(), 1u);
  // Everything below relies on the store having closed. Should the commit steps be reordered so
  // that the fault falls earlier, the test stops here instead of failing in a confusing way.
  ASSERT_FALSE(form->Session().Store().IsOpen()) << "the fault must come after the commit point";
  EXPECT_FALSE(form->Session().LibraryOpen());
  EXPECT_TRUE(EditorOf(*form)->isReadOnly());
  EXPECT_EQ(EditorText(), QString::fromUtf8("新文字")) << "the text stays to be copied out";
  EXPECT_NE(form->windowTitle(), QString::fromUtf8("Veltrane Version 2.5"));
  // Nor can the outline look changed: no in-place rename, no move, since neither could be kept.
  const QModelIndex first = form->Session().Model()->index(0, 0);
  // The model must refuse by itself, since the outline is still displayed and the user can try to
  // rename or drag a title.
  EXPECT_FALSE(form->Session().Model()->flags(first) & Qt::ItemIsEditable);
  EXPECT_FALSE(
      form->Session().Model()->MoveTitleBefore(form->Session().Model()->index(1, 0), first));
  EXPECT_EQ(form->Session().Model()->data(first).toString(), QString::fromUtf8("甲"));

  // The unsaved text can no longer be stored, so closing needs consent: No keeps the window open,
  // Yes lets the text go.
  messages->answer = MessageBoxes::Answer::kNo;
  EXPECT_FALSE(form->close());
  EXPECT_EQ(messages->questions.size(), 1u);
  messages->answer = MessageBoxes::Answer::kYes;
  EXPECT_TRUE(form->close());
  // Destroys the old window before the library is opened again; two windows cannot hold the same
  // library at once.
  form.reset();
  // Opening again recovers the library to one state or the other, never a mix.
  Open();
  EXPECT_TRUE(form->Session().LibraryOpen());
  Select(0);
  // Either text is correct, because the fault hit in the middle of the commit. What matters is
  // that the library opens and that the title leads to a whole record.
  EXPECT_TRUE(EditorText() == QString::fromUtf8("新文字") || EditorText() == QString::fromUtf8("文字"))
      << EditorText().toStdString();
}

// An empty text gets no record of its own: nothing is appended, and the title's index entry
// becomes -1.
TEST_F(MainFormStoreTest, EmptiedText_LeavesTitleWithoutRecord) {
  WriteLibrary({{0, "甲", "文字"}, {0, "乙", "别"}});
  Open();
  Select(0);
  EditorOf(*form)->selectAll();
  QTest::keyClick(EditorOf(*form), Qt::Key_Delete);
  // Taken after the deletion but before the switch, which is the moment when a record would be
  // appended.
  const int64_t dataBefore = FileSize(Paths().data);
  Select(1);
  EXPECT_EQ(FileSize(Paths().data), dataBefore);
  Reopen();
  EXPECT_EQ(IndexEntries().at(0), -1);
}

// Removing a title drops its pending edit too. The editor must be emptied and locked along with
// it, or the leftover text could be stored under no title or a wrong one.
TEST_F(MainFormStoreTest, RemovingCurrentTitle_LeavesNoCurrentTitleAndStoresNothing) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("未存"));
  const int64_t dataBefore = FileSize(Paths().data);
  form->Session().Model()->RemoveTitle(
      form->Session().Model()->IndexOf(form->Session().Store().GetOutline().AtPosition(0)));
  EXPECT_EQ(form->Session().Store().CurrentNode(), nullptr);
  EXPECT_EQ(FileSize(Paths().data), dataBefore) << "text of a removed title went to the data file";
  EXPECT_TRUE(EditorText().isEmpty());
  EXPECT_TRUE(EditorOf(*form)->isReadOnly());
  EXPECT_EQ(form->TitleCaption(), QString::fromUtf8("Veltrane  Version 2.5"));
  ASSERT_TRUE(Close());
  // The index holds one 4-byte entry per title, so removing the only title leaves it empty.
  EXPECT_EQ(FileSize(Paths().index), 0);
}

// Compaction rewrites the data file while an edit is pending. It has to keep the stored records
// and leave the editor's text alone, still marked as unsaved.
TEST_F(MainFormStoreTest, Compact_KeepsTextsAndPendingEditWithoutAsking) {
  WriteLibrary({{0, "甲", "一"}, {0, "乙", "二"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  Select(1);  // the old record of 甲 is garbage now
  Type(QString::fromUtf8("未存"));
  form->Commands().Entry("library.compact")->trigger();
  EXPECT_TRUE(messages->errors.empty());
  EXPECT_TRUE(messages->informations.empty());
  EXPECT_TRUE(messages->questions.empty());
  // The file held 7 + 7 bytes at first and 9 more after 新一 was stored, 23 in all. Dropping 甲's old
  // 7-byte record leaves 9 for 新一 and 7 for 二, which is 16.
  EXPECT_EQ(FileSize(Paths().data), (4 + 4 + 1) + (4 + 2 + 1)) << "one record per title, no more";
  EXPECT_TRUE(form->Session().EditorModified()) << "compaction does not store the editor's text";
  // The pending edit is stored by the close inside this call, after the compaction, so its record
  // must go to the right place in the new file.
  Reopen();
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("新一"));
  Select(1);
  EXPECT_EQ(EditorText(), QString::fromUtf8("未存二"));
}

// What a library shown read-only must hold to: texts readable, every changing command off,
// and nothing written whatever the user presses.
void ExpectReadOnlyWindow(MainFormTest& test, TMainForm& form) {
  // Read-only is a state of its own: the titles and texts are shown, yet LibraryOpen() is false.
  // Callers select a title first and compare the files after closing, since the attempts made here
  // are meant to leave no trace on disk.
  EXPECT_TRUE(form.Session().LibraryReadOnly());
  EXPECT_FALSE(form.Session().LibraryOpen());
  EXPECT_TRUE(form.windowTitle().contains(QString::fromUtf8("只读"))) << form.windowTitle().toStdString();
  const auto button = [&form](const char* id) {
    return form.Commands().Entry(id, CommandPlace::kToolBar);
  };
  // Checks the toolbar entries where there is one and the menu entries for the rest, as both
  // places have to be disabled.
  for (QAction* entry : {form.Commands().Entry("library.save", CommandPlace::kToolBar), button("title.add"), button("title.add_child"),
                         button("title.edit"), button("title.delete"), button("edit.paste"),
                         form.Commands().Entry("file.append"), form.Commands().Entry("file.import"),
                         form.Commands().Entry("library.compact")}) {
    EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
  }
  EXPECT_TRUE(EditorOf(form)->isReadOnly());
  // Tries the ways around a disabled button: typing, shortcuts sent to the window and commands
  // triggered directly.
  QTest::keyClick(EditorOf(form), Qt::Key_X);
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_F4);
  form.Commands().Entry("library.save")->trigger();
  form.Commands().Entry("library.compact")->trigger();
  form.Commands().Refresh("menu.file");  // a menu opening enables nothing that would write
  EXPECT_FALSE(form.Commands().Entry("library.save")->isEnabled());
  // Copying out of it is reading: Copy follows the selection, Cut stays off.
  EditorOf(form)->selectAll();
  // Without an index the text is empty and nothing can be selected, so the copy checks apply only
  // to callers whose title has a text.
  if (EditorOf(form)->textCursor().hasSelection()) {
    form.Commands().Refresh("menu.edit");
    EXPECT_TRUE(form.Commands().Entry("edit.copy")->isEnabled());
    EXPECT_TRUE(form.Commands().Entry("edit.copy", CommandPlace::kToolBar)->isEnabled());
    EXPECT_FALSE(form.Commands().Entry("edit.cut")->isEnabled());
  }
  (void)test;
}

// A title may be at most one level deeper than the one before it. 乙 jumps from level 0 to 2, so
// reading stops there and only 甲 is shown, with its text still found through the index.
TEST_F(MainFormStoreTest, BadOutlineLevel_ShowsTheTitlesBeforeItReadOnlyWithTheirTexts) {
  WriteLibrary({{0, "甲", "甲的文字"}, {2, "乙", "乙的文字"}});
  AgeLibraryFiles();
  Open();
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_TRUE(messages->errors[0].startsWith(QStringLiteral("Invalid level (2)")))
      << messages->errors[0].toStdString();
  EXPECT_EQ(form->Session().Model()->rowCount(), 1);
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲的文字"));
  EXPECT_TRUE(form->Commands().Entry("file.print", CommandPlace::kToolBar)->isEnabled());
  ExpectReadOnlyWindow(*this, *form);
  // The key presses in the helper must not have reached the text.
  EXPECT_EQ(EditorText(), QString::fromUtf8("甲的文字"));
  ASSERT_TRUE(Close());
  EXPECT_TRUE(LibraryFilesUntouched());
}

// Records without an index cannot be matched to titles. Creating an empty index here would make
// the texts look deleted, so the library is shown read-only and the files stay as they are.
TEST_F(MainFormStoreTest, MissingIndexBesideRecords_IsShownReadOnlyAndNothingIsCreated) {
  WriteLibrary({{0, "甲", "文字"}});
  std::filesystem::remove(Paths().index);
  // Keeps the full contents, so the last check catches a changed byte even if the size stays the
  // same.
  const std::string data = ReadFile(Paths().data);
  Open();
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_TRUE(messages->errors[0].contains(QString::fromStdString(Paths().index.string())));
  EXPECT_EQ(form->Session().Model()->rowCount(), 1);
  Select(0);
  EXPECT_TRUE(EditorText().isEmpty()) << "without an index no title has text";
  ExpectReadOnlyWindow(*this, *form);
  ASSERT_TRUE(Close());
  EXPECT_FALSE(std::filesystem::exists(Paths().index));
  EXPECT_EQ(ReadFile(Paths().data), data);
}

// 甲 has no text, so the data file is empty and a new index loses nothing. The user gets a notice
// instead of an error, and the library opens for writing.
TEST_F(MainFormStoreTest, MissingIndexFile_IsCreatedWhenTheDataFileHoldsNothing) {
  WriteLibrary({{0, "甲", ""}});
  std::filesystem::remove(Paths().index);
  Open();
  EXPECT_TRUE(messages->errors.empty());
  ASSERT_EQ(messages->informations.size(), 1u);
  EXPECT_TRUE(messages->informations[0].contains(QString::fromStdString(Paths().index.string())));
  EXPECT_TRUE(form->Session().LibraryOpen());
}

// A folder where nothing can be created (a CD, a read-only share).
class ReadOnlyFolderEnv : public EnvWrapper {
 public:
  // Calls that are not overridden go to the default environment, so reading works normally and
  // only locking and creating files fail.
  ReadOnlyFolderEnv() : EnvWrapper(Env::Default()) {}
  Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>*) override {
    return Status::IOError("Cannot create file " + file.string(), "Read-only file system");
  }
  Status NewWritableFile(const std::filesystem::path& file, std::unique_ptr<WritableFile>*) override {
    return Status::IOError("Cannot create file " + file.string(), "Read-only file system");
  }
};

TEST_F(MainFormStoreTest, LibraryInAReadOnlyFolder_OpensReadOnlyAndSaysSoInTheCaption) {
  WriteLibrary({{0, "甲", "甲的文字"}, {1, "乙", "乙的文字"}});
  AgeLibraryFiles();
  // Declared before the window so that it is destroyed after it; the window uses the environment
  // for as long as it lives.
  ReadOnlyFolderEnv env;
  RecordingMessages recorded;
  std::unique_ptr<TMainForm> shown = OpenForm(&recorded, &env);
  EXPECT_TRUE(recorded.errors.empty()) << "the caption says it; no error box";
  EXPECT_TRUE(shown->windowTitle().contains(QString::fromUtf8("文件夹不可写")))
      << shown->windowTitle().toStdString();
  // The number is a position in the whole outline, not a row among siblings: 乙 is a child of 甲 and
  // still has position 1.
  Select(*shown, 1);
  EXPECT_EQ(EditorOf(*shown)->toPlainText(), QString::fromUtf8("乙的文字"));
  ExpectReadOnlyWindow(*this, *shown);
  EXPECT_TRUE(shown->close());
  EXPECT_TRUE(LibraryFilesUntouched());
}

// One window at a time may hold a library. The second one reports the refusal and closes itself,
// and doing so must not disturb the first one's hold.
TEST_F(MainFormStoreTest, LibraryOpenInAnotherForm_IsRefusedAndTheSecondWindowCloses) {
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  RecordingMessages secondMessages;
  std::unique_ptr<TMainForm> second = OpenForm(&secondMessages);
  ASSERT_EQ(secondMessages.errors.size(), 1u);
  EXPECT_TRUE(secondMessages.errors[0].contains(QStringLiteral("open in another program")));
  // The second window closes through the event loop, so the check waits for it to disappear.
  QTRY_VERIFY(!second->isVisible());
  EXPECT_FALSE(second->Session().LibraryOpen());
  second.reset();
  // The first window keeps its library.
  Select(0);
  // An edit that is stored and read back shows that the first window can still write after the
  // second one is gone.
  Type(QString::fromUtf8("仍可"));
  ASSERT_TRUE(Close());
  Open();
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("仍可文字"));
}

TEST_F(MainFormStoreTest, FailedCloseStaysOpenAndASecondFailureOffersToQuit) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows does not remove a folder whose files the program holds open";
#endif
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  // The folder disappears under the running program: nothing can be committed any more.
  std::filesystem::remove_all(Paths().outline.parent_path());
  // The first failure shows an error and keeps the window open, which gives the user a chance to
  // copy the text out. Only the next attempt offers to quit without saving.
  EXPECT_FALSE(form->close());
  EXPECT_EQ(messages->errors.size(), 1u);
  EXPECT_TRUE(messages->questions.empty()) << "the first failure only tells";
  EXPECT_TRUE(form->isVisible());

  messages->answer = MessageBoxes::Answer::kNo;
  EXPECT_FALSE(form->close());
  ASSERT_EQ(messages->questions.size(), 1u);
  EXPECT_EQ(messages->questions[0], QString::fromUtf8("保存失败，是否不保存就退出？"));
  EXPECT_TRUE(form->isVisible());

  messages->answer = MessageBoxes::Answer::kYes;
  EXPECT_TRUE(form->close());
}

TEST_F(MainFormStoreTest, FurtherFailedCloses_OnlyAskWithNoErrorBoxBeforeTheQuestion) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows does not remove a folder whose files the program holds open";
#endif
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  Select(0);
  Type(QString::fromUtf8("新"));
  std::filesystem::remove_all(Paths().outline.parent_path());
  EXPECT_FALSE(form->close());
  ASSERT_EQ(messages->errors.size(), 1u);

  messages->answer = MessageBoxes::Answer::kNo;
  // Attempts are numbered from 2, as the first close has already failed above. Attempt 2 brings
  // the first question and attempt 3 the second, while the error count stays at 1.
  for (int attempt = 2; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages->errors.size(), 1u) << "the failure was shown once already";
    EXPECT_EQ(messages->questions.size(), size_t(attempt - 1));
  }
  EXPECT_TRUE(form->Session().EditorModified()) << "answering No keeps the text";
  messages->answer = MessageBoxes::Answer::kYes;
  EXPECT_TRUE(form->close());
}

// A save at the 2 GiB limit of the data file is refused in Chinese, with the room it needs and
// whether compacting would make it; the text stays in the editor.
TEST_F(MainFormStoreTest, SaveAtTheDataFileLimit_SaysWhatRoomIsNeededAndWhetherCompactingFreesIt) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "the large record is a title's" : "the large record is an old one");
    WriteLibrary({{0, "A", "a"}, {0, "B", ""}});
    // A sparse data file: one record (its last byte a hole's zero, its NUL) fills it up to the
    // last offset a record may start at.
    {
      std::ofstream data(Paths().data, std::ios::binary | std::ios::app);
      // A's record takes 6 bytes: length, one letter and NUL. With 4 more for this length and
      // INT32_MAX - 10 for the rest, its NUL included, the file comes to exactly INT32_MAX bytes.
      const int32_t length = INT32_MAX - 10;
      data.write(reinterpret_cast<const char*>(&length), 4);
    }
    // Qt's resize, not the standard library's: the latter stops at 2 GiB on Windows' runtime.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(Paths().data.string()), INT32_MAX));
    if (named) {
      std::ofstream index(Paths().index, std::ios::binary | std::ios::trunc);
      // Makes the large record 乙-style live data: title B now points at offset 6, right behind A's
      // record. In the other pass B has no record, so the large one belongs to no title.
      const int32_t entries[] = {0, 6};
      index.write(reinterpret_cast<const char*>(entries), sizeof entries);
    }
    Open();
    Select(0);
    Type(QStringLiteral("x"));
    // Offsets are 32-bit signed, and this record starts at INT32_MAX exactly, so it is still
    // accepted. The next one would have to start beyond that.
    form->Session().SaveMenuItemClick();  // starts at the last offset a record may start at
    ASSERT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();
    Type(QStringLiteral("y"));
    form->Session().SaveMenuItemClick();
    ASSERT_EQ(messages->errors.size(), 1u);
    const QString error = messages->errors[0];
    EXPECT_TRUE(error.contains(QString::fromUtf8("2 GiB 的上限"))) << error.toStdString();
    // If no title uses the large record, compacting drops it and there is room enough. If it is
    // B's text it has to be kept, so compacting would not help.
    EXPECT_TRUE(error.contains(QString::fromUtf8(named ? "不够" : "足够了"))) << error.toStdString();
    EXPECT_TRUE(form->Session().EditorModified());
    EditorOf(*form)->document()->setModified(false);  // given up: the window may close
    ASSERT_TRUE(Close());
    // The next pass expects no errors before its own refused save.
    messages->errors.clear();
  }
}

}  // namespace
}  // namespace veltrane::testing

namespace veltrane::testing {
namespace {

// The program's own folder could not be written, so the library lives in the per-user data
// folder: the first start there says where, later ones do not.
TEST_F(MainFormStoreTest, LibraryInTheUserDataFolder_IsAnnouncedOnceWhereItLives) {
  // The notice is requested in both passes, so the request alone must not trigger it; what the
  // first start leaves behind has to silence the second.
  for (const bool first : {true, false}) {
    RecordingMessages recorded;
    auto shown = std::make_unique<TMainForm>(FBase, &recorded);
    // Has to be set before show(), because showing the window leads to the opening of the library,
    // which is when the notice appears.
    shown->Session().SetLibraryFallbackNotice(true);
    shown->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown->Session().LibraryOpen());
    // Shown with the platform's separators.
    const QString folder =
        QDir::toNativeSeparators(QString::fromStdString(Paths().outline.parent_path().string()));
    if (first) {
      ASSERT_EQ(recorded.informations.size(), 1u);
      EXPECT_TRUE(recorded.informations[0].contains(folder)) << recorded.informations[0].toStdString();
    } else {
      EXPECT_TRUE(recorded.informations.empty());
    }
    // Releases the library, which the window of the next pass could not open otherwise.
    EXPECT_TRUE(shown->close());
  }
}

}  // namespace
}  // namespace veltrane::testing
