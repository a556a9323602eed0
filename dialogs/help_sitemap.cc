/*
 * Reads the HTML sitemap of a help file into a tree of entries. One pass goes from tag to tag and
 * ignores the text between them: an object starts an entry, its params fill it, and its end tag
 * appends it to the list on top of a stack, which ul and /ul push and pop. Attribute values have
 * their character references decoded on the way. Broken markup is no error: an unclosed tag is
 * read to the end of the text, and an unclosed comment ends the reading with what was found so
 * far.
 */
#include "dialogs/help_sitemap.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace veltrane {
namespace {

// Nesting deeper than any help file needs is read flat, so a hostile file cannot run the
// recursion of the callers out of stack.
constexpr std::size_t kMaxDepth = 64;

// tolower is undefined for negative values, which bytes above 0x7F can be as plain char, hence the
// cast to unsigned char.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only text is folded, so prefix must be given in lower case; the same holds for b in
// EqualsNoCase.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

void AppendUtf8(std::string* out, std::uint32_t code) {
  // Zero, surrogates and values past the Unicode range become U+FFFD, so what is appended is valid
  // UTF-8. For example, U+00A0 gives C2 A0 and U+4E2D gives E4 B8 AD.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The character reference at the start of text ("&amp;" ...), or none; *length is its length.
std::optional<std::uint32_t> Reference(std::string_view text, std::size_t* length) {
  const std::size_t end = text.find(';');
  // At most 9 characters may stand between '&' and ';', enough for "#1114111", the highest code
  // point in decimal. A loose '&' with a semicolon far behind it is therefore ordinary text.
  if (end == std::string_view::npos || end > 10) return std::nullopt;
  const std::string_view body = text.substr(1, end - 1);
  *length = end + 1;
  if (body == "amp") return '&';
  if (body == "lt") return '<';
  if (body == "gt") return '>';
  if (body == "quot") return '"';
  if (body == "apos") return '\'';
  if (body == "nbsp") return 0xA0;
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t code = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = Lower(c) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    // Checked after each digit, so code cannot overflow: the next step reaches at most 0x10FFFF *
    // 16 + 15. The length is already set, so the caller skips the whole reference.
    if (code > 0x10FFFF) return 0xFFFD;
  }
  return code;
}

std::string DecodeReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    // Each reference is decoded once: "&amp;lt;" gives "&lt;", not "<". An '&' that starts no
    // known reference is copied as it is, as are all other bytes, so the result is UTF-8 only if
    // the input is.
    if (text[i] == '&') {
      if (const auto code = Reference(text.substr(i), &length)) {
        AppendUtf8(&out, *code);
        i += length;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// The value of attribute name in the inside of one tag (after its element name), or none.
std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while (at < tag.size()) {
    while (at < tag.size() && (std::isspace(static_cast<unsigned char>(tag[at])) || tag[at] == '/')) {
      ++at;
    }
    const std::size_t keyStart = at;
    while (at < tag.size() && tag[at] != '=' && !std::isspace(static_cast<unsigned char>(tag[at]))) {
      ++at;
    }
    const std::string_view key = tag.substr(keyStart, at - keyStart);
    while (at < tag.size() && std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
    std::string_view value;
    if (at < tag.size() && tag[at] == '=') {
      ++at;
      while (at < tag.size() && std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
      if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        const char quote = tag[at++];
        std::size_t end = tag.find(quote, at);
        // A value without its closing quote runs to the end of the tag; at then lies past the end
        // and the loop stops.
        if (end == std::string_view::npos) end = tag.size();
        value = tag.substr(at, end - at);
        at = end + 1;
      } else {
        const std::size_t start = at;
        while (at < tag.size() && !std::isspace(static_cast<unsigned char>(tag[at]))) ++at;
        value = tag.substr(start, at - start);
      }
    }
    // The key is empty at the end of the tag or at a '=' without a name; such a value matches
    // nothing.
    if (key.empty()) {
      ++at;
      continue;
    }
    // The first attribute of that name wins. One without '=' gives an empty string, not none.
    if (EqualsNoCase(key, name)) return DecodeReferences(value);
  }
  return std::nullopt;
}

// Good for one reading, since Read moves FRoot out to the caller.
class SitemapReader {
 public:
  std::vector<SitemapEntry> Read(std::string_view html) {
    // The pointers lead into the entries of the lists below them. Appending can move a list's
    // entries, so only the top list may grow, when no pointer to its entries' children is left on
    // the stack.
    std::vector<std::vector<SitemapEntry>*> lists{&FRoot};
    bool inObject = false;
    SitemapEntry entry;
    std::string topicName;
    for (std::size_t at = html.find('<'); at != std::string_view::npos;
         at = html.find('<', at + 1)) {
      const std::string_view rest = html.substr(at + 1);
      if (rest.starts_with("!--")) {
        const std::size_t end = html.find("-->", at);
        if (end == std::string_view::npos) break;
        // Stops on the '>' of "-->", so tags inside the comment are not seen.
        at = end + 2;
        continue;
      }
      std::size_t end = html.find('>', at);
      if (end == std::string_view::npos) end = html.size();
      const std::string_view tag = html.substr(at + 1, end - at - 1);
      // The search resumes behind the tag, so a '<' inside it is not taken for another one. After
      // an unclosed tag it resumes at the end of the text and finds nothing.
      at = end == html.size() ? end - 1 : end;
      if (StartsWithNoCase(tag, "ul") && IsName(tag, 2)) {
        // A list opened after an entry holds that entry's children.
        std::vector<SitemapEntry>* list = lists.back();
        if (!list->empty() && lists.size() < kMaxDepth) {
          lists.push_back(&list->back().children);
        } else {
          // The same list is pushed again when there is no entry to hang children on, as for the
          // outermost ul, or when the depth is used up. Each /ul then still has its own level to
          // pop.
          lists.push_back(list);
        }
      } else if (StartsWithNoCase(tag, "/ul") && IsName(tag, 3)) {
        // The root list stays, even when there are more end tags than lists.
        if (lists.size() > 1) lists.pop_back();
      } else if (StartsWithNoCase(tag, "object") && IsName(tag, 6)) {
        const auto type = Attribute(tag.substr(6), "type");
        // Objects of another type leave inObject false, so their params are skipped and nothing is
        // appended.
        inObject = type && EqualsNoCase(*type, "text/sitemap");
        entry = SitemapEntry();
        topicName.clear();
      } else if (StartsWithNoCase(tag, "/object") && IsName(tag, 7)) {
        if (inObject && (!entry.name.empty() || !entry.topics.empty())) {
          lists.back()->push_back(std::move(entry));
        }
        inObject = false;
        entry = SitemapEntry();
      } else if (inObject && StartsWithNoCase(tag, "param") && IsName(tag, 5)) {
        const auto name = Attribute(tag.substr(5), "name");
        const auto value = Attribute(tag.substr(5), "value");
        if (!name || !value) continue;
        if (EqualsNoCase(*name, "name")) {
          // The first Name labels the entry; a later one titles the next Local. Name "Copy", Name
          // "Copying text", Local "c.htm" give entry "Copy" with a topic "Copying text"; without
          // the second Name the topic is called "Copy" too.
          if (entry.name.empty()) {
            entry.name = *value;
          } else {
            topicName = *value;  // the title of the topic whose Local follows
          }
        } else if (EqualsNoCase(*name, "local") && !value->empty()) {
          entry.topics.push_back({topicName.empty() ? entry.name : topicName, *value});
          topicName.clear();
        }
      }
    }
    return std::move(FRoot);
  }

 private:
  // True when the element name of tag ends at length (so "ul" is not "ulx").
  static bool IsName(std::string_view tag, std::size_t length) {
    // Callers match the prefix first, so tag has at least length characters and tag[length] is
    // read only when there are more.
    return tag.size() == length || std::isspace(static_cast<unsigned char>(tag[length])) ||
           tag[length] == '/';
  }

  std::vector<SitemapEntry> FRoot;
};

}  // namespace

std::vector<SitemapEntry> ParseSitemap(std::string_view html) { return SitemapReader().Read(html); }

}  // namespace veltrane
