// A lenient tokenizer for HTML and XHTML as e-books and saved web pages hold them: it never
// fails, whatever the input. Tags give their name in lower case without a namespace prefix
// ("svg:image" -> "image") and their attributes (names in lower case, prefix kept: "epub:type");
// text comes with its character references decoded (named HTML ones too, which many e-books use
// without declaring them; numeric ones, where a code that is no character becomes U+FFFD).
// Comments, doctypes and processing instructions are skipped; CDATA sections are text. The
// content of script, style, title and textarea is raw text up to its end tag.
#ifndef VELTRANE_EBOOK_HTML_TOKENIZER_H_
#define VELTRANE_EBOOK_HTML_TOKENIZER_H_

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::ebook {

struct HtmlAttribute {
  std::u16string name;
  std::u16string value;
};

struct HtmlToken {
  enum class Kind { kText, kStart, kEnd };
  Kind kind = Kind::kText;
  std::u16string name;  // tags
  std::u16string text;  // text
  std::vector<HtmlAttribute> attributes;
  bool selfClosing = false;

  // The attribute's value, or nullptr.
  const std::u16string* Attribute(std::u16string_view attributeName) const;
};

class HtmlTokenizer {
 public:
  explicit HtmlTokenizer(std::u16string_view input) : FIn(input) {}
  // The next token; false at the end of the input.
  bool Next(HtmlToken* token);

 private:
  bool ReadTag(HtmlToken* token);
  void ReadRawText(HtmlToken* token);
  std::u16string_view FIn;
  size_t FAt = 0;
  std::u16string FRawEnd;  // the element whose raw text comes next
};

// Character references in text decoded; anything that is no reference stays as it is.
void AppendDecoded(std::u16string_view text, std::u16string* out);

// One code point appended as UTF-16.
void AppendCodePoint(char32_t c, std::u16string* out);

// ASCII lower case of a name.
std::u16string LowerAscii(std::u16string_view s);

// UTF-16 <-> UTF-8 for names and the XML the books are made of. Invalid UTF-8 and lone
// surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_HTML_TOKENIZER_H_
