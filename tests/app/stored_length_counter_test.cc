#include "app/stored_length_counter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editor_control.h"
#include "text/codepage.h"
#include "text/editor_form.h"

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

// A text as lines, each with its own end (the last one's is not stored).
struct Line {
  QString text;
  text::LineEnd end;
};
using Lines = std::vector<Line>;

QString Joined(const Lines& lines) {
  QString joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i].text;
  return joined;
}

std::string StoredBytes(const Lines& lines) {
  text::LineEnds ends;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].end != text::LineEnd::kCrLf) ends.push_back({int64_t(i), lines[i].end});
  }
  return text::EditorToStored(Joined(lines), ends);
}

// What an edit that replaces the characters [from, to) of the editor's text with inserted should
// store: the lines from the one holding from to the one holding to become one line, which ends
// as the last of them did, and is broken where inserted has "\n", each such break ending in CR
// LF. Every other line keeps its text and its end.
Lines Edited(Lines lines, int from, int to, const QString& inserted) {
  auto locate = [&](int position) {
    size_t line = 0;
    while (position > lines[line].text.size()) position -= int(lines[line++].text.size()) + 1;
    return std::pair(line, position);
  };
  const auto [firstLine, firstColumn] = locate(from);
  const auto [lastLine, lastColumn] = locate(to);
  Lines made;
  for (const QString& piece : inserted.split(u'\n')) made.push_back({piece, text::LineEnd::kCrLf});
  made.front().text.prepend(lines[firstLine].text.left(firstColumn));
  made.back().text += lines[lastLine].text.mid(lastColumn);
  made.back().end = lines[lastLine].end;
  // A stray byte that would pair with its new neighbour is shown and stored as U+FFFD.
  for (Line& line : made) {
    for (const qsizetype unit : text::UnitsStoredAsReplacement(line.text)) line.text[unit] = QChar(0xFFFD);
  }
  lines.erase(lines.begin() + ptrdiff_t(firstLine), lines.begin() + ptrdiff_t(lastLine) + 1);
  lines.insert(lines.begin() + ptrdiff_t(firstLine), made.begin(), made.end());
  return lines;
}

// Random texts with every kind of line end and stray bytes, edited through the editor's keys and paste, with
// undo and redo among the edits. After every step the text stores as the edits say (every line
// no edit reached keeps its bytes), undo and redo bring back exactly the bytes of the state they
// return to, the length the window shows is the stored length, and the stored bytes read back as
// the text shown; undoing everything gives back the stored bytes exactly.
TEST(StoredLengthCounterTest, EditsAndUndoKeepTheBytesOfEveryLineTheyDoNotChange) {
  // U+DCE9: the byte E9 kept from the stored text, a lead byte that pairs with what follows.
  const QString characters = QString::fromUtf8("ab 中文　x") + QChar(0xDCE9);
  const text::LineEnd kinds[] = {text::LineEnd::kCrLf, text::LineEnd::kCr, text::LineEnd::kLf};
  std::mt19937 random(20261221);
  auto below = [&](int n) { return n <= 0 ? 0 : int(random() % uint32_t(n)); };
  auto someText = [&](int longest) {
    QString piece;
    for (int i = below(longest + 1); i > 0; --i) piece += characters[below(int(characters.size()))];
    return piece;
  };
  EditorControl editor;
  auto* counter = new StoredLengthCounter(editor.document());
  editor.show();
  auto shown = [&] { return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); };
  auto stored = [&] { return text::EditorToStored(editor.document()->toRawText(), counter->LineEnds()); };
  auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& typed = {}) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, typed);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, typed);
    QApplication::sendEvent(&editor, &press);
    QApplication::sendEvent(&editor, &release);
    QCoreApplication::processEvents();  // what the editor does once the key is through
  };
  // The platform's own keys for undo, redo and paste.
  auto command = [&](QKeySequence::StandardKey which) {
    const QKeyCombination first = QKeySequence::keyBindings(which).value(0)[0];
    key(first.key(), first.keyboardModifiers());
  };

  for (int round = 0; round < 150; ++round) {
    Lines drawn;
    for (int i = below(8) + 1; i > 0; --i) drawn.push_back({someText(4), kinds[below(3)]});
    // Loaded as the window loads it. The lines as they read back: a lone CR before an empty
    // line's LF is a CR LF.
    const std::string bytes = StoredBytes(drawn);
    text::LineEnds ends;
    const QString loaded = text::StoredToEditor(bytes, &ends);
    editor.setPlainText(loaded);
    counter->SetLineEnds(ends);
    Lines original;
    for (const QString& line : loaded.split(u'\n')) original.push_back({line, text::LineEnd::kCrLf});
    for (const text::LineEndAt& at : ends) original[size_t(at.line)].end = at.end;
    ASSERT_EQ(StoredBytes(original), bytes);
    ASSERT_EQ(stored(), bytes);
    ASSERT_FALSE(editor.document()->isUndoAvailable()) << "loading is no step to undo";

    // The states the edits went through, and the one the editor is at.
    std::vector<Lines> states = {original};
    size_t at = 0;
    std::string done;  // the steps so far, for the failure message
    for (int step = 0; step < 40; ++step) {
      const QString before = shown();
      const int size = int(before.size());
      // Ends of lines as often as anywhere else: that is where lines join.
      auto somewhere = [&] {
        if (below(2)) return below(size + 1);
        std::vector<int> edges = {0, size};
        for (int i = 0; i < size; ++i) {
          if (before[i] == u'\n') edges.insert(edges.end(), {i, i + 1});
        }
        return edges[size_t(below(int(edges.size())))];
      };
      int from = somewhere(), to = from;
      if (below(3) == 0) to = std::min(size, from + below(6));
      QTextCursor cursor = editor.textCursor();
      cursor.setPosition(from);
      cursor.setPosition(to, QTextCursor::KeepAnchor);
      editor.setTextCursor(cursor);
      const int kind = below(9);
      if (kind <= 1) {  // undo, redo
        done += kind == 0 ? "undo; " : "redo; ";
        command(kind == 0 ? QKeySequence::Undo : QKeySequence::Redo);
        if (shown() == before) continue;
        // Undo goes back one step or several that Qt took as one (typing, say); redo forward.
        size_t found = states.size();
        if (kind == 0) {
          for (size_t k = at; k-- > 0;) {
            if (Joined(states[k]) == shown()) {
              found = k;
              break;
            }
          }
        } else {
          for (size_t k = at + 1; k < states.size(); ++k) {
            if (Joined(states[k]) == shown()) {
              found = k;
              break;
            }
          }
        }
        ASSERT_LT(found, states.size()) << "undo or redo went to a text never seen: " << done;
        at = found;
      } else {
        QString inserted;
        if (kind == 2) {
          // One key a step: Qt takes several keys typed in a row as one undo step, or not.
          inserted = characters[below(int(characters.size()))];
          key(0, Qt::NoModifier, inserted);
          done += "type at " + std::to_string(from) + "-" + std::to_string(to) + "; ";
        } else if (kind == 3) {
          key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
          inserted = QStringLiteral("\n");
          done += "Enter at " + std::to_string(from) + "-" + std::to_string(to) + "; ";
        } else if (kind <= 5) {
          if (from == to) (kind == 4 ? from : to) += kind == 4 ? -1 : 1;
          key(kind == 4 ? Qt::Key_Backspace : Qt::Key_Delete);
          done += std::string(kind == 4 ? "Backspace" : "Delete") + " at " + std::to_string(from) +
                  "-" + std::to_string(to) + "; ";
        } else {
          inserted = someText(3) + "\n" + someText(3);
          if (kind == 6) inserted += "\r\n" + someText(2);  // from outside: CR LF
          QApplication::clipboard()->setText(inserted);
          inserted = text::IncomingEditorText(inserted);
          command(QKeySequence::Paste);
          done += "paste at " + std::to_string(from) + "-" + std::to_string(to) + "; ";
        }
        if (from < 0 || to > size) {
          ASSERT_EQ(shown(), before);  // Backspace at the start, Delete at the end
          continue;
        }
        states.resize(at + 1);
        states.push_back(Edited(states[at], from, to, inserted));
        at = states.size() - 1;
        ASSERT_EQ(shown(), Joined(states[at])) << done;
      }
      const std::string now = stored();
      ASSERT_EQ(now, StoredBytes(states[at])) << done;
      ASSERT_EQ(counter->Length(), int64_t(now.size())) << done;
      ASSERT_EQ(text::StoredToEditor(now), shown()) << done;
    }
    for (int k = 0; k < 100 && editor.document()->isUndoAvailable(); ++k) command(QKeySequence::Undo);
    ASSERT_EQ(stored(), bytes) << "after undoing everything: " << done;
    ASSERT_EQ(counter->Length(), int64_t(bytes.size()));
  }
}

}  // namespace
}  // namespace veltrane
