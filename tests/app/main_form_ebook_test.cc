// E-books through the window: "导出为电子书" by its command and its dialog, and Append and Import
// of EPUB and HTML files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include "app/command_table.h"
#include "app/file_commands/file_commands.h"
#include "app/file_commands/file_dialogs.h"
#include "app/main_form.h"
#include "app/outline_commands/outline_commands.h"
#include "dialogs/ebook_export_dialog.h"
#include "ebook/book_reader.h"
#include "ebook/html_tokenizer.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"
#include "text/gb18030.h"

namespace veltrane::testing {
namespace {

// Runs the window's export, append and import commands on e-books and checks what reaches the
// outline, the editor and the disk. Export() hooks the program's own export dialog, lets the test
// fill it in and accepts it, while BookDialogs stands in for the file dialogs and hands back
// preset paths. The books to append or import are mostly exported by the test itself, so those
// tests are round trips. Tree() reads the store and not the editor, so a test saves a freshly
// loaded text before it compares the tree.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class BookDialogs : public FileDialogs {
 public:
  QStringList GetOpenFileNames(const QString&) override { return open; }
  QString GetSaveFileName(const QString&) override { return {}; }
  std::optional<std::vector<text::TextEncoding>> GetFileEncodings(const QStringList& files) override {
    // Counting the calls lets a test prove that the encoding question was not asked at all.
    ++encodingAsked;
    return std::vector<text::TextEncoding>(size_t(files.size()), text::TextEncoding::kDetect);
  }
  QStringList open;
  int encodingAsked = 0;
};

class MainFormEbookTest : public MainFormTest {
 protected:
  // The outline as "depth title" lines, with each title's text after '=' when it has one.
  std::string Tree() {
    std::string out;
    LibraryStore& store = form->Session().Store();
    const Outline& outline = store.GetOutline();
    // Walks from title to title in outline order, so a chapter's line follows its parent's with a
    // greater depth.
    for (Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
      std::string text;
      // The text is loaded from the store, so what is still pending in the editor shows up here
      // after library.save and not before.
      EXPECT_TRUE(store.LoadTitleText(n, &text).IsOk());
      out += std::to_string(outline.Depth(n)) + " " +
             text::gb18030::StoredToUtf8(outline.Title(n));
      // An empty text leaves out the '=' too: a title 空 without text at the top level gives "0 空".
      if (!text.empty()) out += "=" + text::gb18030::StoredToUtf8(text);
      out += "\n";
    }
    return out;
  }

  // Runs the export command, answering its dialog with answer(dialog) and OK.
  void Export(const std::function<void(TEbookExportDialog&)>& answer) {
    form->Files().SetEbookExportHook([&](TEbookExportDialog& dialog) {
      answer(dialog);
      // Accepting is queued, so it happens from an event loop after this hook has returned. With
      // the dialog as context object the call is dropped if the dialog is destroyed first.
      QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    });
    // ASSERT returns from this helper alone; the calling test goes on, and its later checks then
    // fail too.
    ASSERT_TRUE(form->Commands().Run("file.ebook"));
  }

  QString File(const char* name) const { return FDir.filePath(U(name)); }
  BookDialogs dialogs;
};

TEST_F(MainFormEbookTest, ExportWritesTheTitleAndItsChaptersWithTheEditorsChanges) {
  WriteLibrary({{0, "書名", "這是我們的書"}, {1, "第一章", "　　甲"}, {2, "一節", ""}, {1, "第二章", "乙"},
                {0, "別的", "丙"}});
  Open();
  Select(1);
  Type(U("新"));  // not stored yet: the export stores it first
  Select(0);
  QString language;
  Export([&](TEbookExportDialog& dialog) {
    EXPECT_EQ(dialog.TitleEdit->text(), U("書名"));
    // The language is copied out while the dialog exists and compared after the command has
    // returned.
    language = dialog.LanguageComboBox->currentData().toString();
    dialog.AuthorEdit->setText(U("某人"));
    dialog.VerticalButton->click();
    dialog.FileEdit->setText(File("書.epub"));
  });
  EXPECT_EQ(language, U("zh-TW"));
  EXPECT_TRUE(messages->errors.empty());
  QFile file(File("書.epub"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ebook::BookTitle book;
  ASSERT_TRUE(ebook::ReadEpub(bytes.toStdString(), "b", &book, nullptr).IsOk());
  // The exported title 書名 is the root, so its children are 第一章 and 第二章. 一節 counts under the first,
  // and 別的 is a separate top-level title outside the book.
  ASSERT_EQ(book.children.size(), 2u);
  // 新 takes three bytes in UTF-8. It was typed in front of the indent, so it must be the first
  // character of the chapter.
  EXPECT_EQ(text::gb18030::StoredToUtf8(book.children[0].text).substr(0, 3), "新");
  EXPECT_EQ(text::gb18030::StoredToUtf8(book.children[0].children[0].name), "一節");
  // The author is remembered for the next book.
  QString author;
  Export([&](TEbookExportDialog& dialog) {
    author = dialog.AuthorEdit->text();
    dialog.FileEdit->setText(File("again.epub"));
  });
  EXPECT_EQ(author, U("某人"));
  EXPECT_TRUE(QFile::exists(File("again.epub")));
}

TEST_F(MainFormEbookTest, ExportNeedsATitleAndACancelWritesNothing) {
  WriteLibrary({{0, "甲", "文"}});
  Open();
  bool shown = false;
  form->Files().SetEbookExportHook([&](TEbookExportDialog& dialog) {
    shown = true;
    // A usable file name is filled in before the cancel, so the missing file at the end is due to
    // the cancel and not to an empty name.
    dialog.FileEdit->setText(File("甲.epub"));
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  });
  // Without a current title the command must not bring up the dialog. The check is skipped if the
  // window opens with a title already current.
  if (form->Session().Store().CurrentNode() == nullptr) {
    (void)form->Commands().Run("file.ebook");
    EXPECT_FALSE(shown);
  }
  Select(0);
  EXPECT_TRUE(form->Commands().Run("file.ebook"));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(QFile::exists(File("甲.epub")));
}

TEST_F(MainFormEbookTest, AppendedBookBecomesTitlesAndUndoTakesThemBack) {
  WriteLibrary({{0, "甲", "甲文"}, {0, "乙", "乙文"}});
  // A book of our own making, from another library, as the file to append.
  {
    Open();
    Select(0);
    Export([&](TEbookExportDialog& dialog) { dialog.FileEdit->setText(File("甲.epub")); });
    // The window is closed and the same library opened again below, so 甲 stands in the expected
    // tree twice: once as it was, once from the book.
    ASSERT_TRUE(Close());
  }
  QFile html(File("页.html"));
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  // The page's title differs from its file name 页.html, which shows that the outline takes the
  // title element. The two paragraphs become two lines.
  html.write("<html><head><meta charset='utf-8'><title>网页</title></head><body><p>一</p><p>二</p></body></html>");
  html.close();
  Open();
  form->Files().SetFileDialogs(&dialogs);
  // 乙 is current, so the book and the page are inserted above it, in the order the dialog returned
  // them.
  Select(1);
  dialogs.open = {File("甲.epub"), File("页.html")};
  ASSERT_TRUE(form->Commands().Run("file.append"));
  EXPECT_EQ(dialogs.encodingAsked, 0);  // e-books say their own encoding
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();
  // The HTML page's text waits in the editor, as a text file's does; saving stores it.
  EXPECT_EQ(EditorOf(*form)->toPlainText(), U("一\n二"));
  ASSERT_TRUE(form->Commands().Run("library.save"));
  EXPECT_EQ(Tree(), "0 甲=甲文\n0 甲=甲文\n0 网页=一\r\n二\n0 乙=乙文\n");
  form->OutlinePart().History().Undo();  // the page
  form->OutlinePart().History().Undo();  // the book
  EXPECT_EQ(Tree(), "0 甲=甲文\n0 乙=乙文\n");
}

TEST_F(MainFormEbookTest, ImportedBookGivesTheCurrentTitleItsChapters) {
  WriteLibrary({{0, "书", "旧文"}, {1, "一", "甲"}, {1, "二", "乙"}});
  Open();
  Select(0);
  Export([&](TEbookExportDialog& dialog) { dialog.FileEdit->setText(File("书.epub")); });
  dialogs.open = {File("书.epub")};
  form->Files().SetFileDialogs(&dialogs);
  // The new library holds one title without text, so the text and chapters found later can only
  // come from the book.
  WriteLibrary({{0, "空", ""}});
  Reopen();
  // The fake dialogs are set again because Reopen comes after the first call.
  form->Files().SetFileDialogs(&dialogs);
  Select(0);
  ASSERT_TRUE(form->Commands().Run("file.import"));
  EXPECT_EQ(EditorOf(*form)->toPlainText(), U("旧文"));
  ASSERT_TRUE(form->Commands().Run("library.save"));
  // The current title keeps its own name 空 and takes the book's text; the book's chapters become
  // its children at depth 1.
  EXPECT_EQ(Tree(), "0 空=旧文\n1 一=甲\n1 二=乙\n");
}

TEST_F(MainFormEbookTest, BadBookIsRefusedAndChangesNothing) {
  WriteLibrary({{0, "甲", "甲文"}});
  QFile bad(File("坏.epub"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The first four bytes are the signature of a zip entry, so a look at the start of the file is
  // not enough to refuse it.
  bad.write("PK\x03\x04 this is no zip archive at all");
  bad.close();
  Open();
  form->Files().SetFileDialogs(&dialogs);
  Select(0);
  dialogs.open = {File("坏.epub")};
  ASSERT_TRUE(form->Commands().Run("file.append"));
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_NE(messages->errors[0].indexOf(U("坏.epub")), -1) << messages->errors[0].toStdString();
  ASSERT_TRUE(form->Commands().Run("file.import"));
  // Errors add up in the recorder: one from append, one from import.
  EXPECT_EQ(messages->errors.size(), 2u);
  EXPECT_EQ(Tree(), "0 甲=甲文\n");
  EXPECT_EQ(EditorOf(*form)->toPlainText(), U("甲文"));
}

}  // namespace
}  // namespace veltrane::testing
