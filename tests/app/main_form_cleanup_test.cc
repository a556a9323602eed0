// The clean-up submenu and the chapter split in the window: routes, whole text or selection,
// one undo step, stored bytes kept, and the split's preview, commit and undo.
#include <map>
#include <random>
#include <string>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include "app/command_table.h"
#include "app/library_session/library_session.h"
#include "app/outline_commands/outline_commands.h"
#include "dialogs/chapter_split_dialog.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

namespace veltrane::testing {
namespace {

using MainFormCleanupTest = MainFormTest;

void SetSelection(QPlainTextEdit* edit, int anchor, int position) {
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

TEST_F(MainFormCleanupTest, EachCommand_OnTheSelectionOrTheWholeTextAsOneUndoStep) {
  const struct {
    const char* name;
    const char* text;
    int anchor, position;  // equal: nothing selected
    const char* entry;  // the command
    QKeyCombination key;  // Qt::Key_unknown: chosen from the submenu
    const char* expected;
  } cases[] = {
      {"s2t by key, whole text", "头发\r\n发展", 1, 1, "tidy.s2t",
       QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_T), "頭髮\n發展"},
      {"t2s by key, selection only", "頭髮頭髮", 2, 4, "tidy.t2s",
       QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_J), "頭髮头发"},
      {"s2tw from the menu", "里", 0, 0, "tidy.s2tw", QKeyCombination(Qt::Key_unknown),
       "裡"},
      {"tw2s from the menu", "裡", 0, 0, "tidy.tw2s", QKeyCombination(Qt::Key_unknown),
       "里"},
      {"half width by key", "ＡＢ！１，中", 0, 0, "tidy.half_width",
       QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_H), "AB!1，中"},
      {"full width from the menu", "A1", 0, 0, "tidy.full_width",
       QKeyCombination(Qt::Key_unknown), "Ａ１"},
      {"remove blank lines", "a\r\n　\r\n\r\nb", 0, 0, "tidy.delete_blank_lines",
       QKeyCombination(Qt::Key_unknown), "a\nb"},
      {"collapse blank lines", "a\r\n\r\n\r\nb", 0, 0, "tidy.collapse_blank_lines",
       QKeyCombination(Qt::Key_unknown), "a\n\nb"},
      {"reflow by key", "风吹\r\n，过。\r\n　　下", 0, 0, "tidy.reflow",
       QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_P), "风吹，过。\n　　下"},
      {"indent", " 一\r\n二", 0, 0, "tidy.indent", QKeyCombination(Qt::Key_unknown),
       "　　一\n　　二"},
      {"remove indentation, selection", "　　一\r\n　　二", 4, 6, "tidy.unindent",
       QKeyCombination(Qt::Key_unknown), "　　一\n二"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibrary({{0, "书", c.text}});
    Open();
    Select(0);
    const QString before = EditorText();
    EditorOf(*form)->setFocus();
    SetSelection(EditorOf(*form), c.anchor, c.position);
    if (c.key.key() == Qt::Key_unknown) {
      form->Commands().Menu("menu.tidy")->popup(QPoint(0, 0));  // opening the submenu runs its enabling
      ASSERT_TRUE(form->Commands().Entry(c.entry)->isEnabled());
      form->Commands().Menu("menu.tidy")->hide();
      form->Commands().Entry(c.entry)->trigger();
    } else {
      QTest::keyClick(EditorOf(*form), c.key.key(), c.key.keyboardModifiers());
    }
    EXPECT_EQ(EditorText(), QString::fromUtf8(c.expected));
    EXPECT_TRUE(form->Session().EditorModified());
    QTest::keyClick(EditorOf(*form), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), before) << "one undo takes the command back";
    EditorOf(*form)->document()->setModified(false);
    ASSERT_TRUE(Close());
  }
}

TEST_F(MainFormCleanupTest, InvalidBytesSurviveAConversionAndNoChangeLeavesTheTextUnmodified) {
  WriteLibrary({{0, "书", "x"}});
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    store.SetCurrentNode(store.GetOutline().First());
    ASSERT_TRUE(store.SaveTitleText("\xFF" "\xCD\xB7\xB7\xA2\r\n\x80").IsOk());  // ÿ头发 CR LF 0x80
  }
  Open();
  Select(0);
  QTest::keyClick(EditorOf(*form), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(form->Session().EditorModified()) << "nothing to change: no edit made";
  QTest::keyClick(EditorOf(*form), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(form->Session().EditorModified());
  form->Session().SaveMenuItemClick();
  std::string stored;
  ASSERT_TRUE(form->Session()
                  .Store()
                  .LoadTitleText(form->Session().Store().GetOutline().First(), &stored)
                  .IsOk());
  EXPECT_EQ(stored, "\xFF" + text::EncodeStored(QString::fromUtf8("頭髮")) + "\r\n\x80");
}

TEST_F(MainFormCleanupTest, TidyKeysDoNothingWithoutAnEditableText) {
  WriteLibrary({{0, "空", ""}});
  Open();
  Select(0);
  QTest::keyClick(EditorOf(*form), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(EditorText(), QString());
  EXPECT_FALSE(form->Session().EditorModified());
  EXPECT_TRUE(messages->errors.empty());
}

// The book of the split tests: a preface, three chapters (one false hit among them) and an
// epilogue.
const char kBook[] =
    "书名：测试\r\n作者\r\n\r\n"
    "第一章 开始\r\n正文一。\r\n"
    "第二章\r\n正文二，第三章在行中不算。\r\n"
    "第三回合就输了\r\n"
    "第12章 终\r\n正文三。\r\n"
    "尾声\r\n完";

TEST_F(MainFormCleanupTest, ChapterSplit_PreviewUntickCommitAndUndo) {
  WriteLibrary({{0, "书", kBook}, {0, "别的书", "另一本"}});
  Open();
  Select(0);
  int shown = 0;
  form->OutlinePart().SetChapterSplitHook([&](TChapterSplitDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      ++shown;
      const QTreeWidget* list = dialog.HeadingList;
      ASSERT_EQ(list->topLevelItemCount(), 5);
      EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("第一章 开始"));
      EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("4"));
      EXPECT_EQ(list->topLevelItem(2)->text(1), QString::fromUtf8("第三回合就输了"));
      EXPECT_TRUE(dialog.ChildrenRadio->isChecked());
      EXPECT_TRUE(dialog.PreambleView->toPlainText().startsWith(QString::fromUtf8("书名：测试")));
      dialog.HeadingList->topLevelItem(2)->setCheckState(1, Qt::Unchecked);  // the false hit
      QTest::keyClick(&dialog, Qt::Key_Return);  // Enter accepts: children
    });
  });
  QTest::keyClick(OutlineOf(*form), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(shown, 1);

  LibraryStore& store = form->Session().Store();
  Outline& outline = store.GetOutline();
  Outline::Node* book = outline.First();
  ASSERT_EQ(outline.ChildCount(book), 4);
  const char* titles[] = {"第一章 开始", "第二章", "第12章 终", "尾声"};
  const char* texts[] = {"第一章 开始\r\n正文一。\r\n",
                         "第二章\r\n正文二，第三章在行中不算。\r\n第三回合就输了\r\n",
                         "第12章 终\r\n正文三。\r\n", "尾声\r\n完"};
  for (int i = 0; i < 4; ++i) {
    Outline::Node* part = outline.ChildAt(book, i);
    EXPECT_EQ(outline.Title(part), text::EncodeStored(QString::fromUtf8(titles[i])));
    std::string text;
    ASSERT_TRUE(store.LoadTitleText(part, &text).IsOk());
    EXPECT_EQ(text, text::EncodeStored(QString::fromUtf8(texts[i])));
  }
  EXPECT_EQ(EditorText(), QString::fromUtf8("书名：测试\n作者\n\n"));
  EXPECT_FALSE(store.OutlineChanged()) << "committed at once";
  EXPECT_EQ(form->StatusPanelText(3), QString::fromUtf8("总记录数：6"));

  // Taken back in one step of the outline's undo, on disk too.
  OutlineOf(*form)->setFocus();
  form->Commands().Run("edit.undo");
  form->Session().SaveMenuItemClick();
  Reopen();
  Select(0);
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 2);
  EXPECT_EQ(EditorText(), text::StoredToEditor(text::EncodeStored(QString::fromUtf8(kBook))));
}

TEST_F(MainFormCleanupTest, ChapterSplit_AsSiblingsAndWithTheUsersPattern) {
  WriteLibrary({{0, "书", "前\r\n一、甲\r\n文\r\n二、乙\r\n文"}, {0, "后", ""}});
  Open();
  Select(0);
  form->OutlinePart().SetChapterSplitHook([&](TChapterSplitDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_EQ(dialog.HeadingList->topLevelItemCount(), 0);
      EXPECT_TRUE(dialog.SummaryLabel->text().contains(QString::fromUtf8("没有找到章节标题")));
      EXPECT_FALSE(dialog.OkButton->isEnabled());
      dialog.PatternEdit->setText(QStringLiteral("^[一二三]、"));
      QTest::keyClick(dialog.PatternEdit, Qt::Key_Return);  // searches, does not accept
      ASSERT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.HeadingList->topLevelItemCount(), 2);
      dialog.SiblingsRadio->setChecked(true);
      dialog.OkButton->click();
    });
  });
  form->Commands().Entry("title.chapter_split")->trigger();
  const Outline& outline = form->Session().Store().GetOutline();
  ASSERT_EQ(outline.Count(), 4);
  EXPECT_EQ(outline.ChildCount(nullptr), 4);
  EXPECT_EQ(outline.Title(outline.AtPosition(1)), text::EncodeStored(QString::fromUtf8("一、甲")));
  EXPECT_EQ(outline.Title(outline.AtPosition(3)), text::EncodeStored(QString::fromUtf8("后")));
  EXPECT_EQ(EditorText(), QString::fromUtf8("前\n"));
  // The history keeps the title's old record through a compaction.
  form->Session().CompressMenuItemClick();
  OutlineOf(*form)->setFocus();
  form->Commands().Run("edit.undo");
  EXPECT_EQ(outline.Count(), 2);
  Select(0);
  EXPECT_EQ(EditorText(), QString::fromUtf8("前\n一、甲\n文\n二、乙\n文"));
}

// Room for the chapters' records but none for the new index: the split is refused, and the data
// file is as it was, so that a retry does not fill the disk further.
TEST_F(MainFormCleanupTest, ChapterSplit_RefusedOnAFullDiskLeavesTheDataFileAsItWas) {
  WriteLibrary({{0, "书", kBook}});
  Open();
  Select(0);
  const std::string data = ReadFile(Paths().data);
  form->OutlinePart().SetChapterSplitHook([&](TChapterSplitDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
  });
  faults.FailNext(FaultEnv::Op::kCreate, ENOSPC);  // the new outline file
  form->Commands().Entry("title.chapter_split")->trigger();
  ASSERT_EQ(messages->errors.size(), 1u);
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 1);
  EXPECT_EQ(ReadFile(Paths().data), data);
  EXPECT_FALSE(form->Commands().Entry("edit.redo")->isEnabled()) << "nothing to redo: the split never was";
  // Tried again with room: split once, its records once.
  form->Commands().Entry("title.chapter_split")->trigger();
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 6);
  EXPECT_EQ(ReadFile(Paths().data).size(), data.size() + text::EncodeStored(QString::fromUtf8(kBook)).size() + 6 * 5);
}

TEST_F(MainFormCleanupTest, ChapterSplit_CancelChangesNothing) {
  WriteLibrary({{0, "书", kBook}});
  Open();
  Select(0);
  AgeLibraryFiles();
  form->OutlinePart().SetChapterSplitHook([&](TChapterSplitDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  });
  form->Commands().Entry("title.chapter_split")->trigger();
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 1);
  EXPECT_TRUE(LibraryFilesUntouched());
}

TEST_F(MainFormCleanupTest, ChapterSplit_IsOneStepOfTheOutlineUndo) {
  WriteLibrary({{0, "书", kBook}});
  Open();
  Select(0);
  form->OutlinePart().SetChapterSplitHook([&](TChapterSplitDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
  });
  form->Commands().Entry("title.chapter_split")->trigger();
  ASSERT_EQ(form->Session().Store().GetOutline().Count(), 6);
  OutlineOf(*form)->setFocus();
  form->Commands().Run("edit.undo");
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 1);
  EXPECT_EQ(EditorText(), text::StoredToEditor(text::EncodeStored(QString::fromUtf8(kBook))));
  form->Commands().Run("edit.redo");
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 6);
  EXPECT_EQ(EditorText(), QString::fromUtf8("书名：测试\n作者\n\n"));
  OutlineOf(*form)->setFocus();
  form->Commands().Run("edit.undo");
  form->Session().SaveMenuItemClick();
  Reopen();
  EXPECT_EQ(form->Session().Store().GetOutline().Count(), 1);
}

// The split of kBook as the user makes it: Ctrl+Shift+D in the outline, Enter in the preview.
class MainFormSplitUndoTest : public MainFormTest {
 protected:
  void Split() {
    form->OutlinePart().SetChapterSplitHook([](TChapterSplitDialog& dialog) {
      QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    });
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The window is the active one again once the preview has gone (the offscreen platform
    // leaves no window active after a modal dialog); its keys need it.
    QApplication::setActiveWindow(form.get());
  }
  // Ctrl+Z / Ctrl+Y in the outline.
  void OutlineKey(Qt::Key key) {
    OutlineOf(*form)->setFocus();
    QTest::keyClick(OutlineOf(*form), key, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }
  // Types at the end of the current title's text and stores it with Ctrl+S.
  void TypeAndSave(const QString& text) {
    EditorOf(*form)->setFocus();
    EditorOf(*form)->moveCursor(QTextCursor::End);
    Type(text);
    QTest::keyClick(EditorOf(*form), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(form->Session().EditorModified());
  }
  std::string StoredText(Outline::Node* node) {
    std::string text;
    EXPECT_TRUE(form->Session().Store().LoadTitleText(node, &text).IsOk());
    return text;
  }
  bool InOutline(const Outline::Node* node) const {
    const Outline& outline = form->Session().Store().GetOutline();
    for (; node != nullptr; node = outline.Parent(node)) {
      if (outline.IsDetached(node)) return false;
    }
    return true;
  }
};

// Split, undo, type and save, redo: the redo would give the title only its preamble again and
// drop the typed text; and text typed into the kept part after the split would be dropped by
// the undo. Both are refused with a message, and the text survives compaction and a restart.
TEST_F(MainFormSplitUndoTest, UndoOrRedoOfASplit_IsRefusedWhenItWouldDropATextStoredSince) {
  const QString typed = QString::fromUtf8("【我新写的一段】");
  for (const bool typeWhileUndone : {true, false}) {
    SCOPED_TRACE(typeWhileUndone ? "typed after the undo, then redo" : "typed into the kept part, then undo");
    WriteLibrary({{0, "书", kBook}});
    Open();
    Select(0);
    Split();
    ASSERT_EQ(form->Session().Store().GetOutline().Count(), 6);
    if (typeWhileUndone) {
      OutlineKey(Qt::Key_Z);
      ASSERT_EQ(form->Session().Store().GetOutline().Count(), 1);
    }
    Select(0);
    TypeAndSave(typed);
    const std::string stored = StoredText(form->Session().Store().GetOutline().First());
    const int32_t count = form->Session().Store().GetOutline().Count();
    OutlineKey(typeWhileUndone ? Qt::Key_Y : Qt::Key_Z);
    ASSERT_EQ(messages->informations.size(), 1u);
    EXPECT_EQ(messages->informations[0],
              QString::fromUtf8(typeWhileUndone
                                    ? "不能重做“按章节拆分”：“书”的正文在这一步之后修改并保存过，重做会丢掉那些文字。"
                                    : "不能撤消“按章节拆分”：“书”的正文在这一步之后修改并保存过，撤消会丢掉那些文字。"));
    EXPECT_EQ(form->Session().Store().GetOutline().Count(), count) << "nothing changed";
    EXPECT_TRUE(EditorText().endsWith(typed));
    form->Session().CompressMenuItemClick();
    Reopen();
    Select(0);
    EXPECT_EQ(StoredText(form->Session().Store().GetOutline().First()), stored);
    EXPECT_EQ(form->Session().Store().GetOutline().Count(), count);
    ASSERT_TRUE(Close());
  }
}

// The split is stored at once; so are its undo and its redo: the files on disk follow each.
TEST_F(MainFormSplitUndoTest, UndoAndRedoOfASplit_AreStoredAtOnce) {
  WriteLibrary({{0, "书", kBook}, {0, "别的书", "另一本"}});
  Open();
  Select(0);
  Split();
  ASSERT_EQ(IndexEntries().size(), 7u);
  OutlineKey(Qt::Key_Z);
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  EXPECT_EQ(IndexEntries().size(), 2u);
  EXPECT_EQ(RecordAt(IndexEntries()[0]), QString::fromUtf8(kBook));
  OutlineKey(Qt::Key_Y);
  EXPECT_FALSE(form->Session().Store().OutlineChanged());
  ASSERT_EQ(IndexEntries().size(), 7u);
  EXPECT_EQ(RecordAt(IndexEntries()[0]), QString::fromUtf8("书名：测试\r\n作者\r\n\r\n"));
}

// Any mix of undo, redo, typing stored with Ctrl+S into any title, and compaction after a split:
// every title keeps the text last stored into it, whenever it is in the outline.
TEST_F(MainFormSplitUndoTest, AnyMixOfUndoRedoTypingAndCompaction_KeepsEveryStoredText) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    WriteLibrary({{0, "书", kBook}, {0, "别的书", "另一本"}});
    Open();
    Select(0);
    Split();
    std::map<Outline::Node*, std::string> stored;  // the last text the user stored, per title
    for (int op = 0; op < 25; ++op) {
      switch (random() % 5) {
        case 0: OutlineKey(Qt::Key_Z); break;
        case 1: OutlineKey(Qt::Key_Y); break;
        case 2: form->Session().CompressMenuItemClick(); break;
        default: {
          Select(int(random() % uint32_t(form->Session().Store().GetOutline().Count())));
          Outline::Node* node = form->Session().Store().CurrentNode();
          ASSERT_NE(node, nullptr);
          TypeAndSave(QString::fromUtf8("【写%1】").arg(op));
          stored[node] = StoredText(node);
        }
      }
      for (const auto& [node, text] : stored) {
        if (InOutline(node)) {
          ASSERT_EQ(StoredText(node), text) << "after op " << op;
        }
      }
    }
    ASSERT_TRUE(Close());
  }
}

}  // namespace
}  // namespace veltrane::testing
