// The program's own messages reach the window in Chinese: the wording of each, the file names and
// numbers they carry kept as they are, and the real messages of the library and the boxes.
#include "dialogs/window_messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include "app/message_boxes.h"
#include "library/library_store.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// English words left in a message: any run of two or more Latin letters outside the file paths
// it names.
QStringList EnglishWords(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[^\\s（）]*/[^\\s（）]*")));
  QStringList words;
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("[A-Za-z]{2,}")).globalMatch(text);
  while (it.hasNext()) words << it.next().captured();
  return words;
}

TEST(ChineseMessageTest, EachMessageGetsItsChineseWordingWithItsNamesAndNumbers) {
  const struct {
    const char* english;
    const char* chinese;
  } cases[] = {
      {"The library /书/a.tre is open in another program", "资料库 /书/a.tre 已在另一个程序中打开"},
      {"File /x/a.dat is locked by another program", "文件 /x/a.dat 已被另一个程序锁定"},
      {"Invalid level (3) for item \"第(一)章\"", "标题“第(一)章”的级别（3）无效"},
      // A reason in brackets, the error display's full stop, a path with brackets and a %.
      {"Cannot open file /书 (1)/100%2.txt (No such file or directory)",
       "无法打开文件 /书 (1)/100%2.txt（没有这个文件或文件夹）"},
      {"Cannot rename file /a/x.tmp to /a/x.tre.", "无法把文件 /a/x.tmp 改名为 /a/x.tre。"},
      {"Cannot store the text in file /a/v.dat: the data file is larger than 2 GiB; compact the "
       "library to make room (2147483000 bytes)",
       "无法把正文存入文件 /a/v.dat：数据文件已超过 2 GiB，请压缩资料库以腾出空间（2147483000 字节）"},
      // A message inside a message.
      {"The index file /a/v.idx could not be read again: Cannot read file /a/v.idx",
       "无法再次读取索引文件 /a/v.idx：无法读取文件 /a/v.idx"},
      {"The data file /a/v.dat is missing: the titles are shown without their texts",
       "数据文件 /a/v.dat 不见了：只显示标题，不显示正文"},
      // One message a line, each in Chinese; an unknown one stays as it is.
      {"The data file /a/v.dat ended in an incomplete record at offset 40; its 7 bytes were "
       "removed.\nSomething the system said.",
       "数据文件 /a/v.dat 末尾偏移 40 处是一条不完整的记录；已删除它的 7 个字节。\nSomething the "
       "system said."},
      {"已经是中文。", "已经是中文。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(ChineseMessage(U(c.english)), U(c.chinese));
  }
}

using WindowMessagesTest = MainFormTest;

TEST_F(WindowMessagesTest, LibraryMessagesTheWindowShowsAreChinese) {
  // Another program has the library.
  WriteLibrary({{0, "甲", "文字"}});
  Open();
  RecordingMessages second;
  std::unique_ptr<TMainForm> other = OpenForm(&second);
  ASSERT_EQ(second.errors.size(), 1u);
  const QString busy = ChineseMessage(second.errors[0]);
  EXPECT_TRUE(busy.contains(U("已在另一个程序中打开"))) << busy.toStdString();
  EXPECT_EQ(EnglishWords(busy), QStringList()) << busy.toStdString();
  other.reset();
  ASSERT_TRUE(Close());

  // An outline that jumps a level.
  WriteOutlineBytes("A\r\n\t\t\tB\r\n");
  Open();
  ASSERT_FALSE(messages->errors.empty());
  const QString level = ChineseMessage(messages->errors[0]);
  EXPECT_TRUE(level.startsWith(U("标题“B”的级别（3）无效"))) << level.toStdString();
}

TEST(QtMessageBoxesTest, BoxesShowTheProgramsMessagesInChinese) {
  QWidget main;
  QString shown;
  auto readBox = [&shown] {
    QTimer::singleShot(0, [&shown] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = box->text();
      box->accept();
    });
  };
  readBox();
  QtMessageBoxes(&main).ShowError(U("Cannot create file /tmp/库.tre (Permission denied)"));
  EXPECT_EQ(shown, U("无法创建文件 /tmp/库.tre（没有权限）"));
  readBox();
  QtMessageBoxes(&main).ShowError(U("Cannot open file /tmp/a.chm"));
  EXPECT_EQ(shown, U("无法打开文件 /tmp/a.chm。"));
  readBox();
  QtMessageBoxes(&main).Information(
      U("Veltrane"),
      U("The index file /a/v.idx is missing: the titles are shown without their texts.\n"
        "A save of the library /a/v.tre was interrupted and is not finished; it is finished (or "
        "set aside) when the library is next opened for writing."),
      MessageBoxes::Icon::kWarning);
  EXPECT_EQ(shown, U("索引文件 /a/v.idx 不见了：只显示标题，不显示正文。\n"
                     "资料库 /a/v.tre 的一次保存被中断了，还没有完成；下次以可写方式打开资料库时会完成它"
                     "（或把它的文件移到一边）。"));
}

}  // namespace
}  // namespace veltrane::testing
