#include "dialogs/shadow_label.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace veltrane {
namespace {

TEST(ShadowLabelTest, ShadowStandsOnePixelRightOfAndBelowTheText) {
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(128, 128, 128));
  parent.setPalette(palette);
  ShadowLabel label(QStringLiteral("工"), &parent);
  QFont font = label.font();
  font.setPixelSize(20);
  font.setStyleStrategy(QFont::NoAntialias);  // pure colours, so pixels can be compared
  label.SetFont(font);
  label.SetColor(Qt::black);
  label.setGeometry(0, 0, 40, 30);
  parent.resize(40, 30);

  const QImage image = parent.grab().toImage();
  // Every text pixel whose lower-right neighbour is not text shows the shadow there; the
  // rest of the label is the parent's own background (the label is transparent).
  int checked = 0;
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      if (image.pixelColor(x, y) != QColor(Qt::black)) continue;
      const QColor below = image.pixelColor(x + 1, y + 1);
      if (below == QColor(Qt::black)) continue;
      EXPECT_EQ(below, QColor(Qt::white)) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(128, 128, 128));
}

TEST(ShadowLabelTest, ClickIsAReleaseOverTheCaption) {
  ShadowLabel label(QStringLiteral("工具条"));
  label.resize(80, 20);
  QSignalSpy clicks(&label, &ShadowLabel::Clicked);
  QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
}  // namespace veltrane
