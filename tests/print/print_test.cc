// Printing the current title on the system's default printer. Run by scripts/test.d/print.sh
// against a private print server whose default printer writes PDF files; the script checks the
// PDF. Not part of the plain ctest run: it needs that server.
//
//   PrintTest.DefaultPrinter*    with a default printer: prints the multi-page title below and
//                                writes the text it printed to $VELTRANE_PRINT_TEXT
//   PrintTest.NoDefaultPrinter*  without one: the error, and nothing for an empty editor
#include <QFile>
#include <QPrinterInfo>

#include "app/file_commands/file_commands.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

// 32 stored bytes without spaces: the job name is its first 30 (the 31st byte would halve a
// character). The script expects exactly that name.
constexpr const char* kTitle = "XY打印测试标题甲乙丙丁戊己庚辛壬癸子丑寅卯";

// One line of ASCII, then numbered Chinese lines short enough never to wrap, numbered in Chinese
// digits so that no line of them looks like a page number.
std::string PrintedText(int lines) {
  static const char* const kDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  std::string text = "Veltrane print test 0123456789";
  for (int i = 1; i <= lines; ++i) {
    text += "\r\n第";
    for (int unit = 100; unit >= 1; unit /= 10) text += kDigits[(i / unit) % 10];
    text += "行：天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。";
  }
  return text;
}

using PrintTest = MainFormTest;

TEST_F(PrintTest, DefaultPrinter_PrintsTitleTextAsJobNamedAfterTitle) {
  ASSERT_FALSE(QPrinterInfo::defaultPrinter().isNull())
      << "needs a default printer: run scripts/test.d/print.sh";
  WriteLibrary({{0, kTitle, PrintedText(240)}});
  Open();
  Select(0);
  ASSERT_EQ(form->TitleCaption(), QString::fromUtf8(kTitle));
  form->Files().PrintMenuItemClick();
  EXPECT_TRUE(messages->errors.empty()) << messages->errors.front().toStdString();

  const QByteArray report = qgetenv("VELTRANE_PRINT_TEXT");
  if (!report.isEmpty()) {
    QFile file(QString::fromLocal8Bit(report));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(EditorText().toUtf8() + '\n');
  }
}

TEST_F(PrintTest, NoDefaultPrinter_ShowsErrorUnlessEditorEmpty) {
  ASSERT_TRUE(QPrinterInfo::defaultPrinter().isNull()) << "needs a print server without a default printer";
  WriteLibrary({{0, "空", ""}, {0, kTitle, "一行文字"}});
  Open();
  Select(0);
  form->Files().PrintMenuItemClick();
  EXPECT_TRUE(messages->errors.empty()) << "an empty editor prints nothing";
  Select(1);
  form->Files().PrintMenuItemClick();
  EXPECT_EQ(messages->errors,
            std::vector<QString>{QString::fromUtf8("There is no default printer currently selected")});
}

}  // namespace
}  // namespace veltrane::testing
