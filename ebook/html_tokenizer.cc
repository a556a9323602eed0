/*
 * Cuts UTF-16 markup into text, start-tag and end-tag tokens, and converts between UTF-8 and
 * UTF-16. Next moves the cursor FAt through FIn, dropping comments and declarations itself and
 * handing tags to ReadTag. When ReadTag opens a raw-text element it leaves the element's name in
 * FRawEnd, so the following Next call goes to ReadRawText before it looks for markup again. FIn is
 * a view, so the input must outlive the tokenizer; one token can be passed to Next repeatedly
 * because it is cleared first.
 */
#include "ebook/html_tokenizer.h"

#include "ebook/html_entities.h"

namespace veltrane::ebook {
namespace {

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiAlpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char16_t c) {
  return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '<';
}

// Only s is folded to lower case, so prefix must already be lower case: "<![cdata[" as prefix
// matches "<![CDATA[" in the input.
bool StartsWithNoCase(std::u16string_view s, size_t at, std::u16string_view prefix) {
  if (at + prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsRawTextElement(std::u16string_view name) {
  return name == u"script" || name == u"style" || name == u"title" || name == u"textarea";
}

}  // namespace

// The comparison is exact, so ask in lower case. With duplicate attributes the first one wins. The
// pointer goes into attributes and dies when the token is passed to Next again.
const std::u16string* HtmlToken::Attribute(std::u16string_view attributeName) const {
  for (const HtmlAttribute& a : attributes) {
    if (a.name == attributeName) return &a.value;
  }
  return nullptr;
}

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

void AppendCodePoint(char32_t c, std::u16string* out) {
  if (c >= 0x10000) {
    // A surrogate pair, for example U+1F600: 0x1F600 - 0x10000 = 0xF600, whose top bits 0x3D give
    // 0xD83D and whose low ten bits 0x200 give 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(c));
  }
}

void AppendDecoded(std::u16string_view text, std::u16string* out) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find(u'&', i);
    if (amp == std::u16string_view::npos) {
      out->append(text.substr(i));
      return;
    }
    out->append(text.substr(i, amp - i));
    // i now stands behind the '&', so a failed reference below writes a plain '&' and the scan
    // resumes right after it. In "a & b &lt; c" the first '&' pairs with the distant ';' as " b
    // &lt"; when that is rejected, "&lt;" is still found by itself.
    i = amp + 1;
    // A reference ends at ';' within a few characters; anything else is a literal '&'.
    const size_t semi = text.find(u';', i);
    if (semi == std::u16string_view::npos || semi - i > 32 || semi == i) {
      out->push_back(u'&');
      continue;
    }
    const std::u16string_view name = text.substr(i, semi - i);
    char32_t code = 0;
    bool valid = false;
    if (name[0] == '#') {
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      const std::u16string_view digits = name.substr(hex ? 2 : 1);
      // Eight digits at most keep code within 32 bits: the largest, "&#xFFFFFFFF;", just fits, and
      // the range test below then turns it into U+FFFD.
      valid = !digits.empty() && digits.size() <= 8;
      for (char16_t d : digits) {
        int v;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        else { valid = false; break; }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
      }
      if (valid && (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
        code = 0xFFFD;
      }
    } else {
      std::string ascii;
      for (char16_t c : name) {
        if (c > 0x7F) break;
        ascii.push_back(static_cast<char>(c));
      }
      if (ascii.size() == name.size()) code = NamedEntityCode(ascii);
      valid = code != 0;
    }
    if (!valid) {
      out->push_back(u'&');
      continue;
    }
    AppendCodePoint(code, out);
    i = semi + 1;
  }
}

bool HtmlTokenizer::Next(HtmlToken* token) {
  token->name.clear();
  token->text.clear();
  token->attributes.clear();
  token->selfClosing = false;
  // An empty raw text yields no token: for "<script></script>" the call falls through to the loop
  // and returns the end tag.
  if (!FRawEnd.empty()) {
    ReadRawText(token);
    if (!token->text.empty()) return true;
  }
  while (FAt < FIn.size()) {
    if (FIn[FAt] == '<') {
      if (StartsWithNoCase(FIn, FAt, u"<!--")) {
        const size_t end = FIn.find(u"-->", FAt + 4);
        FAt = end == std::u16string_view::npos ? FIn.size() : end + 3;
        continue;
      }
      // This test and the comment test must come before the general "<!" case, which would stop at
      // the first '>' inside the section. The content is copied undecoded, so "&amp;" stays five
      // characters.
      if (StartsWithNoCase(FIn, FAt, u"<![cdata[")) {
        const size_t end = FIn.find(u"]]>", FAt + 9);
        const size_t stop = end == std::u16string_view::npos ? FIn.size() : end;
        token->kind = HtmlToken::Kind::kText;
        token->text.assign(FIn.substr(FAt + 9, stop - FAt - 9));
        FAt = end == std::u16string_view::npos ? FIn.size() : end + 3;
        if (!token->text.empty()) return true;
        continue;
      }
      if (FAt + 1 < FIn.size() && (FIn[FAt + 1] == '!' || FIn[FAt + 1] == '?')) {
        const size_t end = FIn.find(u'>', FAt);
        FAt = end == std::u16string_view::npos ? FIn.size() : end + 1;
        continue;
      }
      const bool endTag = FAt + 1 < FIn.size() && FIn[FAt + 1] == '/';
      const size_t nameAt = FAt + (endTag ? 2 : 1);
      if (nameAt < FIn.size() && IsAsciiAlpha(FIn[nameAt])) {
        if (ReadTag(token)) return true;
        continue;
      }
      if (endTag) {  // "</>" or "</ 3": skipped as a browser does
        const size_t end = FIn.find(u'>', FAt);
        FAt = end == std::u16string_view::npos ? FIn.size() : end + 1;
        continue;
      }
    }
    // Text up to the next '<' (a lone '<' is text).
    size_t end = FIn.find(u'<', FAt + 1);
    // The search began one past FAt, so a lone '<' is consumed and the cursor moves on. "a < b"
    // therefore comes out as two text tokens, "a " and "< b"; callers must not expect a run of
    // text in one piece.
    if (end == std::u16string_view::npos) end = FIn.size();
    token->kind = HtmlToken::Kind::kText;
    AppendDecoded(FIn.substr(FAt, end - FAt), &token->text);
    FAt = end;
    return true;
  }
  return false;
}

bool HtmlTokenizer::ReadTag(HtmlToken* token) {
  const bool endTag = FIn[FAt + 1] == '/';
  size_t i = FAt + (endTag ? 2 : 1);
  const size_t nameStart = i;
  while (i < FIn.size() && IsNameChar(FIn[i])) ++i;
  std::u16string name = LowerAscii(FIn.substr(nameStart, i - nameStart));
  const size_t colon = name.rfind(u':');
  if (colon != std::u16string::npos) name.erase(0, colon + 1);
  token->kind = endTag ? HtmlToken::Kind::kEnd : HtmlToken::Kind::kStart;
  token->name = std::move(name);
  // Attributes until '>' (or the end of the input).
  while (i < FIn.size()) {
    const char16_t c = FIn[i];
    if (c == '>') {
      ++i;
      break;
    }
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      // The '/' counts only directly before '>', and a later one overwrites the result: "<br/>" is
      // self-closing, "<br/ >" is not.
      token->selfClosing = i + 1 < FIn.size() && FIn[i + 1] == '>';
      ++i;
      continue;
    }
    const size_t attrStart = i;
    while (i < FIn.size() && IsNameChar(FIn[i])) ++i;
    if (i == attrStart) {  // a stray '=' or quote
      ++i;
      continue;
    }
    HtmlAttribute attribute;
    attribute.name = LowerAscii(FIn.substr(attrStart, i - attrStart));
    size_t j = i;
    while (j < FIn.size() && IsSpace(FIn[j])) ++j;
    if (j < FIn.size() && FIn[j] == '=') {
      ++j;
      while (j < FIn.size() && IsSpace(FIn[j])) ++j;
      size_t valueStart = j;
      size_t valueEnd;
      if (j < FIn.size() && (FIn[j] == '"' || FIn[j] == '\'')) {
        const char16_t quote = FIn[j];
        valueStart = j + 1;
        valueEnd = FIn.find(quote, valueStart);
        if (valueEnd == std::u16string_view::npos) valueEnd = FIn.size();
        i = valueEnd == FIn.size() ? valueEnd : valueEnd + 1;
      } else {
        while (j < FIn.size() && !IsSpace(FIn[j]) && FIn[j] != '>') ++j;
        // An unquoted value runs to a space or '>', so a '/' belongs to it: "<a href=x/>" has the
        // value "x/" and is not self-closing.
        valueEnd = j;
        i = j;
      }
      AppendDecoded(FIn.substr(valueStart, valueEnd - valueStart), &attribute.value);
    }
    // Attributes of an end tag are still parsed, so that a '>' inside quotes does not end the tag,
    // but they are dropped.
    if (!endTag) token->attributes.push_back(std::move(attribute));
  }
  FAt = i;
  // A self-closed "<title/>" has no content; raw mode here would swallow the markup after it as
  // text.
  if (!endTag && !token->selfClosing && IsRawTextElement(token->name)) FRawEnd = token->name;
  return true;
}

void HtmlTokenizer::ReadRawText(HtmlToken* token) {
  const std::u16string close = u"</" + FRawEnd;
  size_t end = FAt;
  for (;;) {
    end = FIn.find(u"</", end);
    if (end == std::u16string_view::npos) {
      end = FIn.size();
      break;
    }
    // The name must end here too: inside a script, "</scripts>" does not close it, while "</SCRIPT
    // >" does.
    if (StartsWithNoCase(FIn, end, close) &&
        (end + close.size() >= FIn.size() || !IsNameChar(FIn[end + close.size()]))) {
      break;
    }
    end += 2;
  }
  token->kind = HtmlToken::Kind::kText;
  const std::u16string_view raw = FIn.substr(FAt, end - FAt);
  if (FRawEnd == u"title" || FRawEnd == u"textarea") {
    AppendDecoded(raw, &token->text);
  } else {
    token->text.assign(raw);
  }
  FAt = end;
  FRawEnd.clear();
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int n = 0;
    char32_t c = 0;
    char32_t min = 0;
    // min is the smallest code point that needs this length; it rejects overlong forms such as C0
    // 80, which would decode to 0.
    if ((b & 0xE0) == 0xC0) { n = 1; c = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { n = 2; c = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { n = 3; c = b & 0x07; min = 0x10000; }
    bool ok = n > 0;
    if (ok) {
      for (int k = 1; k <= n; ++k) {
        if (i + k >= s.size() || (p[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (p[i + k] & 0x3F);
      }
    }
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    // Just the first byte is skipped, so decoding restarts at the next one: a cut-off E2 82 gives
    // two U+FFFD.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    AppendCodePoint(c, &out);
    i += n + 1;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Reverses AppendCodePoint: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace veltrane::ebook
