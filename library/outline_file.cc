#include "library/outline_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "library/pool_blocks.h"

namespace veltrane {

namespace {

// The first CR or LF in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace

std::string FormatOutline(const Outline& outline) {
  // The outline knows the file's size, so the whole file is one allocation.
  const size_t size =
      size_t(outline.TitleBytes() + outline.DepthSum() + 2 * int64_t(outline.Count()));
  std::string out;
  out.reserve(size);
  AdviseHugePages(out.data(), size);  // before the first touch
  out.resize(size);
  size_t used = 0;
  outline.ForEach([&](Outline::Node* n, int32_t depth) {
    std::string_view title = outline.Title(n);
    const size_t line = size_t(depth) + title.size() + 2;
    if (out.size() - used < line) out.resize(used + line);  // never, unless the figures lie
    char* p = out.data() + used;
    std::memset(p, '\t', size_t(depth));
    p += depth;
    if (!title.empty()) std::memcpy(p, title.data(), title.size());  // an empty title may have no data
    p += title.size();
    p[0] = '\r';
    p[1] = '\n';
    used += line;
  });
  out.resize(used);
  return out;
}

Status ParseOutline(std::string_view bytes, Outline* outline) {
  // A NUL ends the text.
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, size_t(static_cast<const char*>(nul) - bytes.data()));
  }
  outline->BeginLoad();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  bool first = true;
  while (p < end) {
    const char* lineEnd = FindLineEnd(p, end);
    const char* next = lineEnd;
    if (next < end) {
      // CR LF is one line end; a lone CR or LF is one too (so LF CR ends a line and an empty one).
      next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
    }
    const char* text = p;
    while (text < lineEnd && (*text == '\t' || *text == ' ')) ++text;
    const size_t level = size_t(text - p);
    std::string_view title(text, size_t(lineEnd - text));
    // The first line is top-level whatever its indentation.
    const int32_t depth = first ? 0 : int32_t(std::min<size_t>(level, INT32_MAX));
    if (!outline->LoadNext(depth, title, 0)) {
      outline->EndLoad();
      return Status::Corruption("Invalid level (" + std::to_string(level) + ") for item \"" +
                                std::string(title) + "\"");
    }
    first = false;
    p = next;
  }
  outline->EndLoad();
  return Status::Ok();
}

}  // namespace veltrane
