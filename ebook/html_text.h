// The plain text of an (X)HTML document, as a reader sees it laid out:
//   - block elements (p, div, h1-h6, li, ...) and <br> end lines; a <br> always ends one, so
//     "<p><br/></p>" is an empty line;
//   - whitespace collapses as a browser collapses it: runs of ASCII spaces, tabs and line
//     breaks become one space, none at a line's start or end; other spaces (U+3000, U+00A0)
//     are characters and stay. Inside <pre> and under "white-space: pre" or "pre-wrap" the
//     text is kept as it stands, its line breaks ending lines;
//   - a block's first-line indent of N em (from "text-indent" in the book's style sheets or
//     the element's style attribute) becomes N full-width spaces, N from 1 to 8;
//   - <ruby> keeps its base text (rt and rp are dropped); script, style, template and comments
//     are dropped; an image (img, or an SVG image) becomes "［图］";
//   - character references are decoded (html_tokenizer.h).
// The style sheets are read with a small subset of CSS: rules whose selectors are a tag, a
// class or a tag with a class, with the two properties above; everything else is ignored.
//
// The text can be cut into parts where elements with given ids begin (the targets of a table
// of contents): each part holds the lines from its element up to the next such element.
#ifndef VELTRANE_EBOOK_HTML_TEXT_H_
#define VELTRANE_EBOOK_HTML_TEXT_H_

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::ebook {

struct TextStyle {
  int indent = 0;         // first-line indent in full-width spaces
  bool preserve = false;  // whitespace kept as it stands
};

class StyleSheet {
 public:
  void Add(std::u16string_view css);
  // The style of an element: its parent's (both properties inherit), then the rules matching
  // it by tag, by class, by tag and class, then its own style attribute.
  TextStyle Apply(const TextStyle& parent, std::u16string_view tag, std::u16string_view classes,
                  const std::u16string* inlineStyle) const;

 private:
  struct Declarations {
    std::optional<int> indent;
    std::optional<bool> preserve;
  };
  struct Rule {
    std::u16string tag;    // empty: any
    std::u16string klass;  // empty: none asked
    int specificity = 0;
    Declarations declarations;
  };
  static Declarations ParseDeclarations(std::u16string_view text);
  static void Merge(const Declarations& d, TextStyle* style);
  std::vector<Rule> FRules;
};

struct TextLine {
  std::u16string text;
  bool heading = false;  // the line is (the start of) an h1-h6
};

struct TextPart {
  std::u16string anchor;  // empty for the part before the first anchor
  std::vector<TextLine> lines;
};

struct HtmlText {
  std::u16string title;         // the document's <title>, whitespace collapsed
  std::vector<TextPart> parts;  // at least one; parts[0] has no anchor
};

// loadStyleSheet(href) gives the text of a linked style sheet (empty when it cannot be had).
HtmlText HtmlToText(std::u16string_view html, const std::set<std::u16string>& anchors = {},
                    const std::function<std::u16string(std::u16string_view href)>&
                        loadStyleSheet = {});

// The lines joined with "\n".
std::u16string JoinLines(const std::vector<TextLine>& lines);

// Whitespace collapsed and trimmed (for names: titles, table of contents entries).
std::u16string CollapseSpaces(std::u16string_view text);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_HTML_TEXT_H_
