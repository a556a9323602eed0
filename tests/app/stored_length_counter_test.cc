#include "app/stored_length_counter.h"

#include <gtest/gtest.h>

#include <random>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "text/codepage.h"

namespace veltrane {
namespace {

// The counter must agree with counting the whole text after every kind of change the editor
// makes: typing, line breaks, deleting across lines, replacing everything, undo and redo.
TEST(StoredLengthCounterTest, AgreesWithCountingTheWholeTextAfterRandomEdits) {
  QPlainTextEdit edit;
  auto* counter = new StoredLengthCounter(edit.document());
  const QString pieces[] = {
      QStringLiteral("a"), QString::fromUtf8("中"), QStringLiteral("\n"), QString::fromUtf8("𠀀"),
      QString(QChar(0xDC81)),  // an undecodable stored byte
      QString::fromUtf8("一行\n两行\n"), QStringLiteral("  "), QString::fromUtf8("　")};
  std::mt19937 random(7);
  auto expected = [&] { return text::EditorStoredLength(edit.toPlainText()); };
  EXPECT_EQ(counter->Length(), 0);
  for (int step = 0; step < 3000; ++step) {
    QTextCursor cursor(edit.document());
    const int size = edit.document()->characterCount() - 1;
    cursor.setPosition(int(random() % uint32_t(size + 1)));
    switch (random() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        cursor.insertText(pieces[random() % std::size(pieces)]);
        break;
      case 4:
      case 5: {
        const int to = int(random() % uint32_t(size + 1));
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      }
      case 6:
        edit.undo();
        break;
      case 7:
        edit.redo();
        break;
      case 8:
        if (random() % 20 == 0) edit.setPlainText(QString::fromUtf8("新\n文字\n"));
        break;
      case 9:
        if (random() % 40 == 0) edit.clear();
        break;
    }
    ASSERT_EQ(counter->Length(), expected()) << "after step " << step;
    ASSERT_EQ(counter->Characters(), CountReadCharacters(edit.toPlainText())) << "after step " << step;
  }
}

TEST(StoredLengthCounterTest, CharactersCountAsAChineseReaderCounts) {
  const struct {
    const char* text;
    int64_t characters;
  } cases[] = {
      {"", 0},
      {"　　天色渐晚。", 5},          // the indent's ideographic spaces do not count
      {"a b\n\nc", 3},              // nor spaces and line ends
      {"𠀀𠀁中", 3},                  // beyond the basic plane: one each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromUtf8(c.text));
    StoredLengthCounter counter(edit.document());
    EXPECT_EQ(counter.Characters(), c.characters);
  }
}

TEST(StoredLengthCounterTest, CountsTextPresentBeforeIt) {
  QTextDocument document(QString::fromUtf8("一二\n三"));
  StoredLengthCounter counter(&document);
  EXPECT_EQ(counter.Length(), 2 + 2 + 2 + 2);
}

}  // namespace
}  // namespace veltrane
