#include "library/outline_file.h"

#include <cstring>
#include <vector>

namespace veltrane {

std::string FormatOutline(const Outline& outline) {
  // Measure first so the whole file is one allocation.
  size_t total = 0;
  int32_t depth = 0;
  for (const Outline::Node* n = outline.First(); n; n = outline.Next(n, &depth)) {
    total += size_t(depth) + outline.Title(n).size() + 2;
  }
  std::string out(total, '\0');
  char* p = out.data();
  depth = 0;
  for (const Outline::Node* n = outline.First(); n; n = outline.Next(n, &depth)) {
    std::memset(p, '\t', size_t(depth));
    p += depth;
    std::string_view title = outline.Title(n);
    std::memcpy(p, title.data(), title.size());
    p += title.size();
    *p++ = '\r';
    *p++ = '\n';
  }
  return out;
}

Status ParseOutline(std::string_view bytes, Outline* outline) {
  outline->Clear();
  // A NUL ends the text.
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, size_t(static_cast<const char*>(nul) - bytes.data()));
  }
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // path[d] is the last title read at depth d; the next title's parent is path[level - 1].
  std::vector<Outline::Node*> path;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    const char* next = lineEnd;
    if (next < end) {
      // CR LF is one line end; a lone CR or LF is one too (so LF CR ends a line and an empty one).
      next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
    }
    const char* text = p;
    while (text < lineEnd && (*text == '\t' || *text == ' ')) ++text;
    size_t level = size_t(text - p);
    std::string_view title(text, size_t(lineEnd - text));
    if (path.empty()) {
      level = 0;  // the first line is top-level whatever its indentation
    } else if (level > path.size()) {
      return Status::Corruption("Invalid level (" + std::to_string(level) + ") for item \"" +
                                std::string(title) + "\"");
    }
    Outline::Node* parent = level == 0 ? nullptr : path[level - 1];
    Outline::Node* node = outline->Append(parent, title, 0);
    path.resize(level + 1);
    path[level] = node;
    p = next;
  }
  outline->ShrinkToFit();
  return Status::Ok();
}

}  // namespace veltrane
