#include "app/editor_search.h"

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

// Finds the next candidate position of what, case-sensitively or by case folding.
class Matcher {
 public:
  Matcher(QStringView what, bool matchCase) : FWhat(what), FMatchCase(matchCase) {
    const char16_t head = what.front().unicode();
    FFolded = !matchCase && !QChar::isSurrogate(head);
    if (!FFolded) return;
    // Every character that folds like the first one can start a match ("k", "K" and the
    // Kelvin sign): a plain scan for these finds the candidates.
    const char32_t folded = QChar::toCaseFolded(char32_t(head));
    for (char32_t c = 0; c <= 0xFFFF && FHeadCount < FHeads.size(); ++c) {
      if (!QChar::isSurrogate(c) && QChar::toCaseFolded(c) == folded) {
        FHeads[FHeadCount++] = char16_t(c);
      }
    }
  }

  qsizetype Next(QStringView text, qsizetype from) const {
    const qsizetype n = FWhat.size();
    if (from < 0 || text.size() - from < n) return -1;
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    if (FMatchCase) {
      const char16_t* hit = std::search(begin + from, end, FWhat.utf16(), FWhat.utf16() + n);
      return hit == end ? -1 : hit - begin;
    }
    if (!FFolded) return text.indexOf(FWhat, from, Qt::CaseInsensitive);
    const char16_t* heads = FHeads.data();
    const char16_t* headsEnd = heads + FHeadCount;
    for (const char16_t* p = begin + from; p <= end - n; ++p) {
      if (std::find(heads, headsEnd, *p) == headsEnd) continue;
      if (QStringView(p, n).compare(FWhat, Qt::CaseInsensitive) == 0) return p - begin;
    }
    return -1;
  }

 private:
  QStringView FWhat;
  bool FMatchCase;
  bool FFolded = false;
  std::array<char16_t, 8> FHeads{};
  size_t FHeadCount = 0;
};

}  // namespace

qsizetype FindForward(QStringView text, QStringView what, qsizetype from, SearchOptions options) {
  if (what.isEmpty() || from < 0 || from > text.size()) return -1;
  const Matcher matcher(what, options.matchCase);
  for (qsizetype p = matcher.Next(text, from); p >= 0; p = matcher.Next(text, p + 1)) {
    if (!options.wholeWord ||
        (AtWordBoundary(text, p) && AtWordBoundary(text, p + what.size()))) {
      return p;
    }
  }
  return -1;
}

}  // namespace veltrane
