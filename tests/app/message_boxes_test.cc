// The real message boxes: which window a box stands over.
#include "app/message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "dialogs/busy_cursor.h"

namespace veltrane {
namespace {

struct ShownBox {
  QWidget* owner = nullptr;
  int width = 0;
};

// Opens the find command's information box through QtMessageBoxes(parent), closes it at once
// and tells how it was shown.
ShownBox ShowInformation(QWidget* parent) {
  ShownBox shown;
  QTimer::singleShot(0, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown.owner = box->parentWidget();
    shown.width = box->width();
    box->accept();
  });
  QtMessageBoxes(parent).Information(QString::fromUtf8("查找失败"), QString::fromUtf8("找不到x"),
                                     MessageBoxes::Icon::kNone);
  return shown;
}

TEST(QtMessageBoxesTest, ABoxStandsOverTheActiveDialogElseOverTheMainWindow) {
  QWidget main;
  main.resize(300, 200);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_EQ(ShowInformation(&main).owner, &main);
  // Windows hands the activation back to the box's owner a moment after the box closed (under
  // Wine after the dialog below was already active): let it arrive first.
  QTest::qWait(300);

  // The find dialog is modeless: its "找不到" belongs to it, so it has the focus again after.
  QDialog dialog(&main);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(ShowInformation(&main).owner, &dialog);
}

TEST(QtMessageBoxesTest, AShortBoxLeavesRoomForItsCaptionAndTitleBarButtons) {
  QWidget main;
  const int caption = QFontMetrics(main.font()).horizontalAdvance(QString::fromUtf8("查找失败"));
  EXPECT_GE(ShowInformation(&main).width, caption + 100);
}

TEST(QtMessageBoxesTest, EnterAnswersTheSafeButton) {
  // "保存失败，是否不保存就退出？": Enter must not throw the text away.
  const struct {
    MessageBoxes::Buttons buttons;
    MessageBoxes::Answer onEnter;
  } cases[] = {
      {MessageBoxes::Buttons::kYesNo, MessageBoxes::Answer::kNo},
      {MessageBoxes::Buttons::kOkCancel, MessageBoxes::Answer::kOk},
      // "是否保存对“标题”的修改？": Enter keeps the typing.
      {MessageBoxes::Buttons::kYesNoCancel, MessageBoxes::Answer::kYes},
  };
  QWidget main;
  main.show();
  for (const auto& c : cases) {
    QTimer::singleShot(0, [] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(QtMessageBoxes(&main).Question(QString::fromUtf8("Veltrane"),
                                             QString::fromUtf8("保存失败，是否不保存就退出？"),
                                             MessageBoxes::Icon::kQuestion, c.buttons),
              c.onEnter);
  }
}

TEST(QtMessageBoxesTest, BoxesShowTheNormalCursorInTheMiddleOfBusyWork) {
  QWidget main;
  main.show();
  BusyCursor busy;
  Qt::CursorShape shownOverBox = Qt::WaitCursor;
  QTimer::singleShot(0, [&shownOverBox] {
    shownOverBox = QApplication::overrideCursor()->shape();
    QApplication::activeModalWidget()->close();
  });
  QtMessageBoxes(&main).ShowError(QString::fromUtf8("Cannot open file x"));
  EXPECT_EQ(shownOverBox, Qt::ArrowCursor);
  EXPECT_TRUE(BusyCursor::Shown()) << "busy again after the box";
}

}  // namespace
}  // namespace veltrane
