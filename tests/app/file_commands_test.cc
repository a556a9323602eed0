// The file commands driven directly: a window of bare widgets (an outline view, an editor, a
// frame), the library in memory, the dialogs answered by a fake, and a stand-in for the session
// that records in order what the commands ask of it.
#include "app/file_commands/file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include "app/command_table.h"
#include "app/file_commands/file_dialogs.h"
#include "app/message_boxes.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/mem_env.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

class AnsweringDialogs : public FileDialogs {
 public:
  QStringList GetOpenFileNames(const QString&) override { return open; }
  QString GetSaveFileName(const QString& name) override {
    proposed = name;
    return save;
  }
  QStringList open;
  QString save;
  QString proposed;
};

class LoggingMessages : public MessageBoxes {
 public:
  void ShowError(const QString& text) override { errors.push_back(text); }
  Answer Question(const QString&, const QString&, Icon, Buttons) override { return Answer::kYes; }
  void Information(const QString&, const QString&, Icon) override {}
  std::vector<QString> errors;
};

void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), qsizetype(bytes.size()));
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(none)";
  return file.readAll().toStdString();
}

// The window of the part and the session's side of it: a title switch makes the selected title
// current and shows its stored text; storing writes the editor's text into the current title.
class FilesWindow {
 public:
  FilesWindow() : boxes(&messages) {
    paths = LibraryPaths::FromBase(std::filesystem::path("/lib/书库.tre"));
    env.SetFile(paths.outline, "");
    env.SetFile(paths.index, "");
    env.SetFile(paths.data, "");
    store = std::make_unique<LibraryStore>(&env, paths);
    EXPECT_TRUE(store->Open().IsOk());
    model = new TitleModel(store.get(), &frame);
    undo = new OutlineUndo(model, store.get(), &frame);
    outline = new TitleView(&frame);
    outline->setModel(model);
    editor = new QPlainTextEdit(&frame);
    QObject::connect(outline, &TitleView::CurrentTitleChanged, &frame,
                     [this](const QModelIndex& current) {
                       log.push_back("switch");
                       store->SetCurrentNode(model->NodeOf(current));
                       std::string bytes;
                       (void)store->LoadTitleText(store->CurrentNode(), &bytes);
                       editor->setPlainText(text::StoredToEditor(bytes));
                       editor->document()->setModified(false);
                     });
    table = new CommandTable(&frame);
    files = new FileCommands(
        *store, *model,
        {.frame = &frame, .editor = editor, .outline = outline, .messages = &boxes,
         .outlineUndo = [this]() -> OutlineUndo& { return *undo; },
         .libraryOpen = [this] { return store->IsOpen(); },
         .saveEditorText =
             [this] {
               log.push_back("save");
               if (!store->SaveTitleText(text::EditorToStored(editor->document()->toRawText()))
                        .IsOk()) {
                 return false;
               }
               editor->document()->setModified(false);
               return true;
             },
         .settlePendingText =
             [this] {
               log.push_back("settle");
               return settle;
             },
         .storeOk = [](const Status& status) { return status.IsOk(); },
         .editorStoredText =
             [this] { return text::EditorToStored(editor->document()->toRawText()); },
         .detachChange = [this] { log.push_back("detach"); },
         .attachChange = [this] { log.push_back("attach"); },
         .edited = [this] { log.push_back("edited"); },
         .showRecordCount = [this] { log.push_back("count"); },
         .titleCaption = [] { return QString(); }},
        &frame);
    files->AddCommands(*table);
    table->BuildMenu("menu.file", "文件(&F)", nullptr,
                     {"file.append", "file.import", "file.export", "file.ebook", "-", "file.print",
                      "-", "file.exit"});
    files->SetFileDialogs(&dialogs);
  }

  std::string StoredText(int row) const {
    std::string bytes;
    EXPECT_TRUE(store->LoadTitleText(model->NodeOf(model->index(row, 0)), &bytes).IsOk());
    return bytes;
  }

  QTemporaryDir dir;
  MemEnv env;
  LibraryPaths paths;
  LoggingMessages messages;
  MessageBoxes* boxes;
  AnsweringDialogs dialogs;
  QWidget frame;
  std::unique_ptr<LibraryStore> store;
  TitleModel* model = nullptr;
  OutlineUndo* undo = nullptr;
  TitleView* outline = nullptr;
  QPlainTextEdit* editor = nullptr;
  CommandTable* table = nullptr;
  FileCommands* files = nullptr;
  std::vector<std::string> log;
  bool settle = true;
};

// Append settles the typed text first, then makes a title per file in the dialog's order; each
// file's text goes into the editor as the user's edit (the change handler off while it goes in,
// the edit announced once), and the previous file's text is stored before the next title is
// made. All of it is one step of the outline's history.
TEST(FileCommandsTest, AppendSettlesFirstThenLoadsEachFileAsAnEditStoredBeforeTheNext) {
  FilesWindow w;
  const QString first = w.dir.filePath(QString::fromUtf8("风起.txt"));
  const QString second = w.dir.filePath(QString::fromUtf8("花落.txt"));
  WriteFile(first, "\xB5\xDA\xD2\xBB\r\n");  // 第一
  WriteFile(second, "\xB5\xDA\xB6\xFE");      // 第二
  w.dialogs.open = {first, second};

  w.files->AppendMenuItemClick();

  EXPECT_EQ(w.log, (std::vector<std::string>{"settle", "switch", "detach", "attach", "edited",
                                             "save", "switch", "detach", "attach", "edited",
                                             "count"}));
  ASSERT_EQ(w.model->rowCount(), 2);
  EXPECT_EQ(w.model->data(w.model->index(0, 0)).toString(), QString::fromUtf8("风起"));
  EXPECT_EQ(w.model->data(w.model->index(1, 0)).toString(), QString::fromUtf8("花落"));
  EXPECT_EQ(w.StoredText(0), "\xB5\xDA\xD2\xBB\r\n");
  // The last file's text waits in the editor, unsaved, as typed text does.
  EXPECT_TRUE(w.editor->document()->isModified());
  EXPECT_EQ(w.editor->document()->toRawText(), QString::fromUtf8("第二"));
  EXPECT_EQ(w.undo->UndoName(), QString::fromUtf8("添加"));

  // The user keeps the text being typed: nothing is appended, no dialog result is used.
  w.log.clear();
  w.settle = false;
  w.files->AppendMenuItemClick();
  EXPECT_EQ(w.log, std::vector<std::string>{"settle"});
  EXPECT_EQ(w.model->rowCount(), 2);
}

// Export writes the stored form of the editor's text, each line with CR LF, under the name the
// user chose; a name of one of the library's own files is refused with nothing written.
TEST(FileCommandsTest, ExportWritesTheStoredFormAndNeverOverALibraryFile) {
  FilesWindow w;
  w.editor->setPlainText(QString::fromUtf8("第一行\n第二行"));
  w.dialogs.save = w.dir.filePath(QStringLiteral("out.txt"));
  w.table->Refresh("menu.file");  // the File menu opens
  ASSERT_TRUE(w.table->Entry("file.export")->isEnabled());
  w.files->ExportMenuItemClick();
  EXPECT_EQ(w.dialogs.proposed, QString::fromUtf8("未命名.txt"));
  EXPECT_EQ(ReadFile(w.dialogs.save), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0");
  EXPECT_TRUE(w.messages.errors.empty());

  w.dialogs.save = QString::fromStdU16String(w.paths.data.generic_u16string());
  w.files->ExportMenuItemClick();
  ASSERT_EQ(w.messages.errors.size(), 1u);
  EXPECT_TRUE(w.messages.errors[0].contains(QString::fromUtf8("资料库自己的文件")));
  std::string data;
  ASSERT_TRUE(w.env.ReadFile(w.paths.data, &data).IsOk());
  EXPECT_EQ(data, "") << "the library's data file is untouched";

  // Nothing to export in an empty editor.
  w.editor->clear();
  w.table->Refresh("menu.file");
  EXPECT_FALSE(w.table->Entry("file.export")->isEnabled());
}

}  // namespace
}  // namespace veltrane
