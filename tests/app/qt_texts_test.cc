// Qt's own words (message box buttons, file dialog) in Chinese, as the program's menus are.
#include "app/qt_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace veltrane {
namespace {

// Installs the Chinese translation on the running application before it creates a message box and
// a file dialog, then reads the words on their buttons.
TEST(QtTextsTest, MessageBoxButtonsAndFileDialogSpeakChinese) {
  QTranslator* texts = InstallChineseQtTexts(*QCoreApplication::instance());
  ASSERT_NE(texts, nullptr) << "Qt's Chinese translation (qtbase_zh_CN.qm) is not installed";

  QMessageBox box(QMessageBox::Warning, QStringLiteral("Veltrane"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));

  QFileDialog dialog;
  // A platform dialog has no Qt buttons for findChildren to find.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  bool chineseCancel = false;
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == QString::fromUtf8("取消")) chineseCancel = true;
  }
  EXPECT_TRUE(chineseCancel);

  // The application is shared by the tests of this process, so the translator is taken out before
  // it is deleted and later tests see Qt's texts without it.
  QCoreApplication::removeTranslator(texts);
  delete texts;
}

}  // namespace
}  // namespace veltrane
