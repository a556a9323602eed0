/*
 * Drives the e-book export dialog through its controls and reads the outcome from GetChoice,
 * without writing a book. One test checks what the constructor derives from title, author, sample
 * text and folder; the other changes these by hand and watches when OK is allowed.
 */
#include "dialogs/ebook_export_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace veltrane {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(EbookExportDialogTest, DefaultsComeFromTheTitleAndItsText) {
  struct Case {
    const char* sample;
    const char* language;
  };
  // Both samples say the same, in simplified and in traditional characters, so only the script can
  // decide the language.
  for (const Case& c : {Case{"这是我们的书", "zh-CN"}, Case{"這是我們的書", "zh-TW"}}) {
    SCOPED_TRACE(c.sample);
    TEbookExportDialog dialog(U("红楼:梦?"), U("曹雪芹"), U(c.sample), U("/books"), {});
    const TEbookExportDialog::Choice choice = dialog.GetChoice();
    // The title keeps the ":" and "?" that the file name below replaces with underscores.
    EXPECT_EQ(choice.title, U("红楼:梦?"));
    EXPECT_EQ(choice.author, U("曹雪芹"));
    EXPECT_EQ(choice.language, U(c.language));
    EXPECT_FALSE(choice.vertical);
    EXPECT_EQ(choice.file, U("/books/红楼_梦_.epub"));  // made safe for a file name
  }
}

TEST(EbookExportDialogTest, ChoicesTypedAndBrowsed) {
  QString asked;
  TEbookExportDialog dialog(U("书"), QString(), u"", U("/x"), [&](const QString& current) {
    asked = current;
    return U("/y/chosen");
  });
  dialog.show();
  QTest::mouseClick(dialog.BrowseButton, Qt::LeftButton);
  // The browse callback is handed the path proposed so far: folder, title and extension.
  EXPECT_EQ(asked, U("/x/书.epub"));
  dialog.VerticalButton->click();
  dialog.LanguageComboBox->setCurrentIndex(1);
  dialog.AuthorEdit->setText(U("  某人 "));
  const TEbookExportDialog::Choice choice = dialog.GetChoice();
  // The callback returned "/y/chosen", so the dialog has added the extension itself.
  EXPECT_EQ(choice.file, U("/y/chosen.epub"));
  EXPECT_TRUE(choice.vertical);
  EXPECT_EQ(choice.language, U("zh-TW"));
  EXPECT_EQ(choice.author, U("某人"));
  // A book needs a title and a file.
  EXPECT_TRUE(dialog.OkButton->isEnabled());
  // Spaces alone count as no title.
  dialog.TitleEdit->setText(U("  "));
  EXPECT_FALSE(dialog.OkButton->isEnabled());
  // Restores the title, so that the missing file is the one reason left for the last check.
  dialog.TitleEdit->setText(U("书"));
  dialog.FileEdit->clear();
  EXPECT_FALSE(dialog.OkButton->isEnabled());
}

}  // namespace
}  // namespace veltrane
