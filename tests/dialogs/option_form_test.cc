#include "dialogs/option_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/bevel_panel.h"
#include "dialogs/shadow_label.h"
#include "dialogs/spin_edit.h"

namespace veltrane {
namespace {

class OptionFormTest : public ::testing::Test {
 protected:
  void ShowForm() {
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
  }
  void Click(ShadowLabel* label) {
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
  }
  // The three boxes, in the order toolbar, status bar, auto-save.
  std::array<bool, 3> Boxes() const {
    return {FForm.ToolBarCheckBox->isChecked(), FForm.StatusBarCheckBox->isChecked(),
            FForm.AutoSaveCheckBox->isChecked()};
  }

  TOptionForm FForm;
};

TEST_F(OptionFormTest, LayoutHasTheDesignedCaptionsSizesAndRanges) {
  EXPECT_EQ(FForm.windowTitle(), QStringLiteral("选项设置"));
  // The designed 344 x 197 with a row for the reading view's options.
  EXPECT_EQ(FForm.size(), QSize(344, 271));
  EXPECT_EQ(FForm.minimumSize(), FForm.maximumSize());

  EXPECT_EQ(FForm.LineCountEdit->Minimum(), 30);
  EXPECT_EQ(FForm.LineCountEdit->Maximum(), 200);
  EXPECT_EQ(FForm.LineCountEdit->Text(), QStringLiteral("30"));
  EXPECT_EQ(FForm.TreeFontEdit->Minimum(), 9);
  EXPECT_EQ(FForm.TreeFontEdit->Maximum(), 72);
  EXPECT_EQ(FForm.TreeFontEdit->Text(), QStringLiteral("9"));

  EXPECT_FALSE(FForm.HtmlTemplateComboBox->isEnabled());
  EXPECT_TRUE(FForm.HtmlTemplateComboBox->isEditable());
  EXPECT_EQ(FForm.HtmlTemplateComboBox->count(), 0);
  EXPECT_TRUE(FForm.HtmlTemplateComboBox->currentText().isEmpty());

  EXPECT_EQ(FForm.OkButton->text(), QStringLiteral("确定"));
  EXPECT_TRUE(FForm.OkButton->isDefault());
  EXPECT_EQ(FForm.CancelButton->text(), QStringLiteral("放弃"));

  struct Caption {
    ShadowLabel* label;
    QString text;
    int pixels;
  };
  const Caption captions[] = {
      {FForm.HtmlTemplateLabel, QStringLiteral("Html模板名："), 15},
      {FForm.ToolBarLabel, QStringLiteral("工具条"), 15},
      {FForm.StatusBarLabel, QStringLiteral("状态栏"), 15},
      {FForm.LineCountLabel, QStringLiteral("每行字符数："), 15},
      {FForm.TreeFontLabel, QStringLiteral("树形视图字体："), 15},
      {FForm.AutoSaveLabel, QStringLiteral("自动存盘"), 16},
      {FForm.ResumeLabel, QStringLiteral("启动时打开上次阅读的标题"), 15},
      {FForm.FullScreenLabel, QStringLiteral("阅读时全屏"), 15},
      {FForm.ReadingColoursLabel, QStringLiteral("正文区使用阅读配色"), 15},
      {FForm.ReadingColumnLabel, QStringLiteral("每行字数："), 15},
  };
  for (const Caption& c : captions) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(c.label->Text(), c.text);
    EXPECT_EQ(c.label->font().pixelSize(), c.pixels);
    EXPECT_EQ(c.label->ShadowColor(), QColor(Qt::white));
  }

  // Check boxes carry no text; their captions stand to their right in the same panel.
  const std::pair<QCheckBox*, ShadowLabel*> boxes[] = {
      {FForm.ToolBarCheckBox, FForm.ToolBarLabel},
      {FForm.StatusBarCheckBox, FForm.StatusBarLabel},
      {FForm.AutoSaveCheckBox, FForm.AutoSaveLabel}};
  for (const auto& [box, label] : boxes) {
    SCOPED_TRACE(label->Text().toStdString());
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->parentWidget(), label->parentWidget());
    EXPECT_GE(label->x(), box->geometry().right());
  }
  EXPECT_EQ(FForm.HtmlPanel->OuterBevel(), BevelPanel::Bevel::kLowered);
  EXPECT_EQ(FForm.HtmlPanel->InnerBevel(), BevelPanel::Bevel::kRaised);
}

TEST_F(OptionFormTest, CaptionClickTogglesOnlyTheBoxBesideIt) {
  ShowForm();
  Click(FForm.ToolBarLabel);
  EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, false, false}));
  Click(FForm.StatusBarLabel);
  EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, true, false}));
  Click(FForm.AutoSaveLabel);
  EXPECT_EQ(Boxes(), (std::array<bool, 3>{true, true, true}));
  Click(FForm.ToolBarLabel);
  EXPECT_EQ(Boxes(), (std::array<bool, 3>{false, true, true}));
}

TEST_F(OptionFormTest, NumberAndTemplateCaptionsDoNothing) {
  ShowForm();
  FForm.StatusBarCheckBox->setChecked(true);
  for (ShadowLabel* label : {FForm.LineCountLabel, FForm.TreeFontLabel, FForm.HtmlTemplateLabel}) {
    SCOPED_TRACE(label->Text().toStdString());
    Click(label);
    EXPECT_EQ(Boxes(), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(FForm.LineCountEdit->Text(), QStringLiteral("30"));
    EXPECT_EQ(FForm.TreeFontEdit->Text(), QStringLiteral("9"));
  }
}

TEST_F(OptionFormTest, EscapeCancelsAndEnterAccepts) {
  ShowForm();
  FForm.LineCountEdit->setFocus();
  QTest::keyClick(FForm.LineCountEdit, Qt::Key_Escape);
  EXPECT_EQ(FForm.result(), QDialog::Rejected);
  EXPECT_FALSE(FForm.isVisible());

  ShowForm();
  QTest::keyClick(FForm.TreeFontEdit, Qt::Key_Return);
  EXPECT_EQ(FForm.result(), QDialog::Accepted);
  EXPECT_FALSE(FForm.isVisible());
}

TEST_F(OptionFormTest, TypedTextReachesTheOwnerUnchangedWhenConfirmed) {
  ShowForm();
  // Emptied, and out of range: the owner judges both, the field keeps them, also when the
  // focus leaves it.
  FForm.LineCountEdit->setFocus();
  FForm.LineCountEdit->SetText(QString());
  FForm.TreeFontEdit->setFocus();
  QApplication::processEvents();
  FForm.TreeFontEdit->SetText(QString());
  QTest::keyClicks(FForm.TreeFontEdit, QStringLiteral("500"));
  QTest::keyClick(FForm.TreeFontEdit, Qt::Key_Return);
  EXPECT_EQ(FForm.result(), QDialog::Accepted);
  EXPECT_EQ(FForm.LineCountEdit->Text(), QString());
  EXPECT_EQ(FForm.TreeFontEdit->Text(), QStringLiteral("500"));
}

TEST(SpinEditTest, TypingKeepsDigitsAndSignsOnly) {
  SpinEdit edit;
  edit.SetRange(30, 200);
  edit.SetText(QString());
  QTest::keyClicks(&edit, QStringLiteral("7a3x"));
  EXPECT_EQ(edit.Text(), QStringLiteral("73"));
  QTest::keyClicks(&edit, QStringLiteral("-"));
  EXPECT_EQ(edit.Text(), QStringLiteral("73-"));
}

TEST(SpinEditTest, ArrowsStepInsideTheRange) {
  SpinEdit edit;
  edit.SetRange(30, 200);
  edit.SetValue(73);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.Text(), QStringLiteral("74"));
  QTest::keyClick(&edit, Qt::Key_Down);
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.Text(), QStringLiteral("72"));

  edit.SetText(QStringLiteral("200"));
  edit.stepBy(1);
  EXPECT_EQ(edit.Text(), QStringLiteral("200"));
  // Out of range or no number: stepping starts from the nearest end.
  edit.SetText(QStringLiteral("999"));
  edit.stepBy(-1);
  EXPECT_EQ(edit.Text(), QStringLiteral("199"));
  edit.SetText(QStringLiteral("1-2"));
  edit.stepBy(1);
  EXPECT_EQ(edit.Text(), QStringLiteral("31"));
  edit.SetValue(5);
  EXPECT_EQ(edit.Text(), QStringLiteral("30"));
}

}  // namespace
}  // namespace veltrane
