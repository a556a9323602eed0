/*
 * Writes small text files in known encodings, opens the encoding form on them and checks what it
 * detects, previews and returns. A form starts with the detected encoding for each file; choosing
 * another in the encoding list rereads the preview, and choosing a file brings back that file's
 * own setting. Choice gives the encoding of the current file and Choices those of all files in
 * order. Most tests never show the form, and only the last one runs it as a dialog.
 */
#include "dialogs/encoding_form.h"

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "text/codepage.h"

namespace veltrane {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class EncodingFormTest : public ::testing::Test {
 protected:
  // The QFile closes when the function returns, so the bytes are on disk before a form reads them.
  // The file lives in FDir and is deleted with the fixture.
  QString WriteFile(const char* name, const std::string& bytes) {
    const QString path = FDir.filePath(U(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
  }
  // Needs a Big5 converter, which Qt has only in some builds, so the tests that call this check
  // for one first and skip otherwise.
  static std::string Big5(const char* utf8) {
    QStringEncoder encoder("Big5", QStringConverter::Flag::Stateless);
    return QByteArray(encoder.encode(U(utf8))).toStdString();
  }

  QTemporaryDir FDir;
};

TEST_F(EncodingFormTest, ShowsTheDetectedEncodingAndThePreviewOfABig5File) {
  if (!QStringEncoder("Big5").isValid()) GTEST_SKIP() << "no Big5 converter to write the file";
  const QString file = WriteFile("臺灣 詩選.txt", Big5("靜夜思\r\n床前明月光，疑是地上霜。\r\n舉頭望明月，低頭思故鄉。\r\n"));
  TEncodingForm form(nullptr, {file});
  // With one file there is nothing to choose from. The test asks isHidden and not isVisible,
  // because no child of an unshown form is visible.
  EXPECT_TRUE(form.FileComboBox->isHidden());
  EXPECT_EQ(form.Choice(), text::TextEncoding::kBig5) << "the detected encoding preselected";
  EXPECT_EQ(form.EncodingComboBox->currentText(), U("Big5"));
  EXPECT_TRUE(form.UnreadableLabel->isHidden());
  EXPECT_EQ(form.UsedLabel->text(), U("使用的编码：Big5"));
  // The file was written with CR LF; the preview has plain newlines.
  EXPECT_EQ(form.PreviewEdit->toPlainText(),
            U("靜夜思\n床前明月光，疑是地上霜。\n舉頭望明月，低頭思故鄉。\n"));
  EXPECT_TRUE(form.PreviewEdit->isReadOnly());
  EXPECT_TRUE(form.OkButton->isDefault());

  // Setting the index has the same effect as the user's choice: label and preview follow at once.
  // The list says "GB18030/GBK" while the label below says just "GB18030".
  form.EncodingComboBox->setCurrentIndex(form.EncodingComboBox->findText(U("GB18030/GBK")));
  EXPECT_EQ(form.Choice(), text::TextEncoding::kGb18030);
  EXPECT_EQ(form.UsedLabel->text(), U("使用的编码：GB18030"));
  // The same bytes now read as other characters. Only the difference is checked, not which
  // characters come out.
  EXPECT_NE(form.PreviewEdit->toPlainText().left(3), U("靜夜思"));
}

TEST_F(EncodingFormTest, NamesTheEncodingFoundPastALongAsciiStart) {
  if (!QStringEncoder("Big5").isValid()) GTEST_SKIP() << "no Big5 converter to write the file";
  // The loop below stops at 2,917 lines of 24 bytes, which is 70,008 bytes of pure ASCII before
  // the first Big5 byte. Detection that looked only at the start would have nothing to go by.
  std::string bytes;
  while (bytes.size() < 70000) bytes += "an English preface line\n";
  const QString file = WriteFile("preface.txt", bytes + Big5("臺灣的朋友們說這是真的"));
  TEncodingForm form(nullptr, {file});
  EXPECT_EQ(form.UsedLabel->text(), U("使用的编码：Big5"));
  EXPECT_TRUE(form.PreviewEdit->toPlainText().startsWith(U("an English preface line\n")));
}

TEST_F(EncodingFormTest, SeveralFilesArePreviewedOneByOneAndLongFilesCut) {
  std::string many;
  for (int i = 0; i < 100; ++i) many += text::EncodeStored(U("第") + QString::number(i) + U("行\n"));
  const QString a = WriteFile("a.txt", many);
  const QString b = WriteFile("b.txt", "\xEF\xBB\xBF" "utf-8 文本");
  // A path that does not exist is let in on purpose: the form must still open and keep the other
  // files usable.
  TEncodingForm form(nullptr, {a, b, FDir.filePath("missing.txt")});
  EXPECT_FALSE(form.FileComboBox->isHidden());
  // Lines are joined by newlines with none after the last, so a full preview holds one newline
  // fewer than it has lines.
  EXPECT_EQ(form.PreviewEdit->toPlainText().count(u'\n'), TEncodingForm::kPreviewLines - 1);
  EXPECT_TRUE(form.PreviewEdit->toPlainText().startsWith(U("第0行\n第1行")));
  EXPECT_EQ(form.UsedLabel->text(), U("使用的编码：GB18030"));
  form.FileComboBox->setCurrentIndex(1);
  // The byte order mark is named in the label but must not turn up as a character in the preview.
  EXPECT_EQ(form.UsedLabel->text(), U("使用的编码：UTF-8（带 BOM）"));
  EXPECT_EQ(form.PreviewEdit->toPlainText(), U("utf-8 文本"));
  form.FileComboBox->setCurrentIndex(2);
  // A file that cannot be read puts its message where the text would be.
  EXPECT_TRUE(form.PreviewEdit->toPlainText().startsWith(U("无法打开文件 ")))
      << form.PreviewEdit->toPlainText().toStdString();
}

// Each file keeps its own encoding: detected first (UTF-16 LE and BE apart), changed one by one.
// Bytes the encoding cannot read are counted, so that the user can pick another.
TEST_F(EncodingFormTest, EachFileHasItsOwnEncodingAndTheBytesItCannotReadAreCounted) {
  // The length is given because the text starts with a zero byte, which would end a C string at
  // once. Without a byte order mark, the order has to be found from the bytes 00 61 00 62 4E 2D 65
  // 87.
  const QString be = WriteFile("be.txt", std::string("\0a\0b\x4E\x2D\x65\x87", 8));
  std::string words;
  // 60 repeats give 360 bytes of valid UTF-8, enough for that encoding to win in spite of the one
  // stray byte at the end.
  for (int i = 0; i < 60; ++i) words += "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
  const QString utf8 = WriteFile("utf8.txt", "caf\xC3\xA9 " + words + " \xE9s");
  TEncodingForm form(nullptr, {be, utf8});
  EXPECT_EQ(form.EncodingComboBox->currentText(), U("UTF-16 BE"));
  EXPECT_EQ(form.PreviewEdit->toPlainText(), U("ab中文"));
  EXPECT_EQ(form.EncodingComboBox->findText(U("UTF-16 LE")) >= 0, true);
  form.FileComboBox->setCurrentIndex(1);
  EXPECT_EQ(form.EncodingComboBox->currentText(), U("UTF-8"));
  // The lone E9 would open a three-byte sequence, but "s" follows. It becomes one replacement
  // character, the "s" survives, and the count below is 1.
  EXPECT_EQ(form.PreviewEdit->toPlainText(), U("café ") + U("中文").repeated(60) + U(" \uFFFDs"));
  EXPECT_FALSE(form.UnreadableLabel->isHidden());
  EXPECT_TRUE(form.UnreadableLabel->text().contains(U("有 1 个字节不能按 UTF-8 读取")))
      << form.UnreadableLabel->text().toStdString();
  // Changes the second file only; going back to the first one must show its own UTF-16 BE again.
  form.EncodingComboBox->setCurrentIndex(form.EncodingComboBox->findText(U("GB18030/GBK")));
  form.FileComboBox->setCurrentIndex(0);
  EXPECT_EQ(form.EncodingComboBox->currentText(), U("UTF-16 BE"));
  EXPECT_EQ(form.Choices(), (std::vector<text::TextEncoding>{text::TextEncoding::kUtf16Be,
                                                             text::TextEncoding::kGb18030}));
}

// A file name of 200 characters must not push the buttons off the screen.
TEST_F(EncodingFormTest, LongFileNames_KeepTheFormNarrowerThanTheScreen) {
  // With its ending the name has 204 characters, still below the 255 that common file systems
  // allow.
  const std::string name = std::string(200, 'a') + ".txt";
  const QString longFile = WriteFile(name.c_str(), "text");
  const QString other = WriteFile("b.txt", "b");
  // One file and two files are both tried, since the file list is shown only for several.
  for (const QStringList& files : {QStringList{longFile}, QStringList{longFile, other}}) {
    SCOPED_TRACE(files.size());
    TEncodingForm form(nullptr, files);
    // The preview's own width and a margin: the name does not widen the form.
    EXPECT_LE(form.sizeHint().width(), form.PreviewEdit->minimumWidth() + 200);
    // The minimum counts as well: a window cannot be shrunk below it, so a long name there would
    // still force the form wide.
    EXPECT_LE(form.minimumSizeHint().width(), form.PreviewEdit->minimumWidth() + 200);
  }
}

TEST_F(EncodingFormTest, EnterAcceptsAndEscapeCancels) {
  const QString file = WriteFile("a.txt", "text");
  for (const auto& [key, result] : {std::pair(Qt::Key_Return, QDialog::Accepted),
                                    std::pair(Qt::Key_Escape, QDialog::Rejected)}) {
    TEncodingForm form(nullptr, {file});
    // exec blocks in its own event loop, so the key press is queued first and arrives once that
    // loop runs. The init capture copies the key out of the structured binding.
    QTimer::singleShot(0, &form, [&form, key = key] {
      // Some platforms give a new window no focus at once; the form itself then takes the key.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, key);
    });
    EXPECT_EQ(form.exec(), result);
  }
}

}  // namespace
}  // namespace veltrane
