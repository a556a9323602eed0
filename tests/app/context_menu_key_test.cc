// Shift+F10 opens a widget's context menu, as the Menu key does.
#include "app/context_menu_key.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace veltrane {
namespace {

// Installs the filter on the whole application, sends key clicks to a focused editor and counts
// its context menu requests. The custom policy turns a request into a signal, so no menu pops up
// to hold the test.
TEST(ContextMenuKeyTest, ShiftF10AsksTheFocusedWidgetForItsMenuAndOtherF10KeysDoNot) {
  ContextMenuKey filter;
  qApp->installEventFilter(&filter);
  QPlainTextEdit editor;
  editor.setContextMenuPolicy(Qt::CustomContextMenu);
  editor.setPlainText(QString::fromUtf8("床前明月光"));
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.setFocus();
  QSignalSpy requests(&editor, &QWidget::customContextMenuRequested);

  QTest::keyClick(&editor, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(requests.count(), 1);
  QTest::keyClick(&editor, Qt::Key_F10);
  QTest::keyClick(&editor, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
  // The count stays at 1: neither plain F10 nor Ctrl+Shift+F10 adds a request.
  EXPECT_EQ(requests.count(), 1);
  EXPECT_EQ(editor.toPlainText(), QString::fromUtf8("床前明月光"));

  qApp->removeEventFilter(&filter);
}

}  // namespace
}  // namespace veltrane
