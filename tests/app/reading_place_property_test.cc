// A restored reading place never lies between the two halves of a character, whatever the side
// file says (a place kept from before the text changed, a hand-made file): on random texts of
// characters of every length and every kind of line end, every caret and top from before the
// start to past the end lands on a character's start within the text, and a character typed
// there is stored without touching its neighbours.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "app/library_session/reading_places.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

std::string RandomStoredText(std::mt19937& random) {
  const std::string kPieces[] = {
      "\x95\x32\x82\x36",  // U+20000, a pair of surrogates in the editor
      "\x90\x30\x81\x30",  // U+10000
      "\xD6\xD0",          // 中
      "\r\n", "\n", "\r", "a", " ", "\x80",  // a stray byte
  };
  std::string bytes;
  for (int k = 1 + int(random() % 24); k > 0; --k) bytes += kPieces[random() % std::size(kPieces)];
  return bytes;
}

TEST(ReadingPlacePropertyTest, RestoredPlacesAreCharacterStartsInsideTheText) {
  QPlainTextEdit editor;
  editor.resize(300, 200);
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const std::string stored = RandomStoredText(random);
    SCOPED_TRACE(round);
    editor.setPlainText(text::StoredToEditor(stored));
    const QString shown = editor.toPlainText();
    const int end = editor.document()->characterCount() - 1;
    for (int caret = -3; caret <= end + 3; ++caret) {
      SCOPED_TRACE(caret);
      const int top = int(random() % unsigned(end + 7)) - 3;
      RestoreEditorPlace(&editor, caret, top);
      QTextCursor cursor = editor.textCursor();
      const int at = cursor.position();
      ASSERT_GE(at, 0);
      ASSERT_LE(at, end);
      ASSERT_FALSE(at > 0 && at < shown.size() && shown[at].isLowSurrogate() &&
                   shown[at - 1].isHighSurrogate());
      // One keystroke there keeps every character around it.
      cursor.insertText(QStringLiteral("好"));
      QString expected = shown;
      expected.insert(at, QStringLiteral("好"));
      ASSERT_EQ(text::StoredToEditor(text::EditorToStored(editor.toPlainText())), expected);
      editor.setPlainText(shown);
    }
  }
}

}  // namespace
}  // namespace veltrane
