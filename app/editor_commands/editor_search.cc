#include "app/editor_commands/editor_search.h"

#include <algorithm>
#include <array>

#include <QChar>
#include <QTextBoundaryFinder>

namespace veltrane {

namespace {

// Word boundaries depend on a few characters either side; this much context is plenty and keeps
// each check independent of the length of the line (a merged chapter is one line).
constexpr qsizetype kBoundaryContext = 64;

bool AtWordBoundary(QStringView text, qsizetype pos) {
  if (pos <= 0 || pos >= text.size()) return true;
  const qsizetype first = std::max<qsizetype>(0, pos - kBoundaryContext);
  const qsizetype last = std::min(text.size(), pos + kBoundaryContext);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.data() + first, last - first);
  finder.setPosition(pos - first);
  return finder.isAtBoundary();
}

// Finds the candidate positions of what in text, case-sensitively or by case folding.
class Matcher {
 public:
  Matcher(QStringView text, QStringView what, bool matchCase)
      : FText(text), FWhat(what), FMatchCase(matchCase) {
    const char16_t head = what.front().unicode();
    FFolded = !matchCase && !QChar::isSurrogate(head);
    if (!FFolded) return;
    // Every character that folds like the first one can start a match ("k", "K" and the
    // Kelvin sign).
    const char32_t folded = QChar::toCaseFolded(char32_t(head));
    for (char32_t c = 0; c <= 0xFFFF && FHeadCount < FHeads.size(); ++c) {
      if (!QChar::isSurrogate(c) && QChar::toCaseFolded(c) == folded) {
        FHeads[FHeadCount++] = char16_t(c);
      }
    }
  }

  // The first candidate at from or later, or -1. Calls come with growing from.
  qsizetype Next(qsizetype from) {
    const qsizetype n = FWhat.size();
    if (from < 0 || FText.size() - from < n) return -1;
    const char16_t* begin = FText.utf16();
    const char16_t* end = begin + FText.size();
    if (FMatchCase) {
      const char16_t* hit = std::search(begin + from, end, FWhat.utf16(), FWhat.utf16() + n);
      return hit == end ? -1 : hit - begin;
    }
    if (!FFolded) return FText.indexOf(FWhat, from, Qt::CaseInsensitive);
    // Each possible first character is looked for on its own (a plain std::find each, which
    // is several times faster than comparing every character against all of them); each one's
    // next place is kept until the search passes it.
    const char16_t* last = end - n + 1;  // a match cannot start after this
    for (const char16_t* at = begin + from;;) {
      const char16_t* nearest = last;
      for (size_t h = 0; h < FHeadCount; ++h) {
        if (FNext[h] == nullptr || FNext[h] < at) FNext[h] = std::find(at, last, FHeads[h]);
        nearest = std::min(nearest, FNext[h]);
      }
      if (nearest == last) return -1;
      if (QStringView(nearest, n).compare(FWhat, Qt::CaseInsensitive) == 0) {
        return nearest - begin;
      }
      at = nearest + 1;
    }
  }

 private:
  QStringView FText;
  QStringView FWhat;
  bool FMatchCase;
  bool FFolded = false;
  std::array<char16_t, 8> FHeads{};
  std::array<const char16_t*, 8> FNext{};
  size_t FHeadCount = 0;
};

}  // namespace

qsizetype FindForward(QStringView text, QStringView what, qsizetype from, SearchOptions options) {
  if (what.isEmpty() || from < 0 || from > text.size()) return -1;
  Matcher matcher(text, what, options.matchCase);
  for (qsizetype p = matcher.Next(from); p >= 0; p = matcher.Next(p + 1)) {
    if (!options.wholeWord ||
        (AtWordBoundary(text, p) && AtWordBoundary(text, p + what.size()))) {
      return p;
    }
  }
  return -1;
}

}  // namespace veltrane
