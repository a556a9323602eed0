// The caret's line and column in the status bar.
#include "app/editor_commands/editor_commands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QPlainTextEdit>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace veltrane {

namespace {

// High surrogates among the n code units at p: each begins a pair that is one character (the
// editor's text has no lone high surrogates: undecodable bytes become lone low ones, each one
// character). Vectorised, because a merged chapter is one line of millions of characters and
// the column is counted on every key release.
int PairsIn(const char16_t* p, qsizetype n) {
  int count = 0;
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(short(0xFC00));
  const __m128i high = _mm_set1_epi16(short(0xD800));
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int bits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), high));
    count += __builtin_popcount(unsigned(bits)) / 2;
  }
#endif
  for (; i < n; ++i) count += (p[i] & 0xFC00) == 0xD800;
  return count;
}

// Characters from position from up to position to of the document, each line break one;
// negative when to lies before from.
int CharactersBetween(const QTextDocument* document, int from, int to) {
  if (to < from) return -CharactersBetween(document, to, from);
  // Within one line its text is enough; across lines the whole text is fetched at once, which
  // is much cheaper than line by line (a selection of everything spans every line).
  const QTextBlock block = document->findBlock(from);
  const bool oneLine = to < block.position() + block.length();
  const QString text = oneLine ? block.text() : document->toRawText();
  const int base = oneLine ? block.position() : 0;
  return (to - from) - PairsIn(QStringView(text).utf16() + (from - base), to - from);
}

}  // namespace

// Line of the selection start and column of the selection start counted from the start of the
// line that holds the caret, both from 1; with a selection that spans lines the column comes
// out 0 or below. Lines are the text's own lines (blocks), not the rows word wrap makes of
// them, and columns count characters. The length is the stored length (CR LF counting two).
void EditorCommands::UpdateCaretStatus() {
  const QTextCursor cursor = FWindow.editor->textCursor();
  const QTextDocument* document = FWindow.editor->document();
  const int start = cursor.selectionStart();
  const int line = document->findBlock(start).blockNumber();
  const int lineStart = document->findBlock(cursor.position()).position();
  FWindow.setStatusPanel(0, QString::fromUtf8("行：%1").arg(line + 1));
  const int column = CharactersBetween(document, lineStart, start) + 1;
  FWindow.setStatusPanel(1, QString::fromUtf8("列：%1").arg(column));
  FWindow.showTextLength();
}

}  // namespace veltrane
