/*
 * Turns HTML tokens into lines of plain text, carrying along the two style properties that shape
 * those lines. One pass over the tokens keeps a stack of open elements, and each entry holds its
 * computed style, so a child inherits by reading only the top entry. Style sheet text goes into
 * the same StyleSheet that start tags are matched against, so a rule affects just the elements
 * opened after it. Text and structure go to a LineBuilder, which holds one unfinished line and
 * appends finished ones to the last part; its Finish must run before the result is returned.
 */
#include "ebook/html_text.h"

#include <algorithm>
#include <cmath>

#include "ebook/html_tokenizer.h"

namespace veltrane::ebook {
namespace {

constexpr char16_t kFullWidthSpace = 0x3000;
constexpr std::u16string_view kImage = u"［图］";

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsOneOf(std::u16string_view name, std::initializer_list<std::u16string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// td and th are not in the list: a cell only asks for a space, so a row with the cells "a" and "b"
// gives the one line "a b", which tr ends.
bool IsBlock(std::u16string_view n) {
  return IsOneOf(n, {u"address", u"article", u"aside", u"blockquote", u"body", u"caption",
                     u"center", u"dd", u"details", u"dialog", u"div", u"dl", u"dt", u"fieldset",
                     u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4",
                     u"h5", u"h6", u"header", u"hgroup", u"hr", u"html", u"legend", u"li",
                     u"main", u"nav", u"ol", u"p", u"pre", u"section", u"summary", u"table",
                     u"tr", u"ul", u"tbody", u"thead", u"tfoot"});
}

bool IsHeading(std::u16string_view n) {
  return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
}

// These never go on the stack of open elements, since no end tag is expected to pop them. An end
// tag for SVG's image therefore matches nothing and is ignored.
bool IsVoid(std::u16string_view n) {
  return IsOneOf(n, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input",
                     u"link", u"meta", u"param", u"source", u"track", u"wbr", u"image"});
}

// HtmlToText adds one to its skipped count when such an element is pushed and takes one off when
// it is popped, so both sides must ask this function.
bool IsSkipped(std::u16string_view n) {
  return IsOneOf(n, {u"script", u"style", u"template", u"rt", u"rp", u"head"});
}

// Compares whole words of the attribute: "note" is found in "a note" but not in "footnote".
bool HasClass(std::u16string_view classes, std::u16string_view klass) {
  size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && IsSpace(classes[i])) ++i;
    size_t j = i;
    while (j < classes.size() && !IsSpace(classes[j])) ++j;
    if (j > i && classes.substr(i, j - i) == klass) return true;
    i = j;
  }
  return false;
}

// Builds lines from the text and the structure as they come.
class LineBuilder {
 public:
  // The first part is made here so that parts.back() is valid from the start. The builder borrows
  // out, which must outlive it.
  explicit LineBuilder(HtmlText* out) : FOut(out) { FOut->parts.emplace_back(); }

  void Text(std::u16string_view text, bool preserve, bool heading) {
    for (char16_t c : text) {
      if (preserve) {
        // CR LF must end one line, not two: the CR ends it, and FSawCr makes an LF right after it
        // do nothing. "a", CR LF, CR LF, "b" gives "a", an empty line and "b".
        if (c == '\r') {
          FSawCr = true;
          EndLine(true);
          continue;
        }
        if (c == '\n') {
          if (!FSawCr) EndLine(true);
          FSawCr = false;
          continue;
        }
        FSawCr = false;
        Put(c, heading);
        continue;
      }
      if (IsSpace(c)) {
        // The space is only noted, and written once another character follows, so none ends a
        // line; on an empty line it is not even noted, so none starts one.
        FPendingSpace = !FLine.empty();
        continue;
      }
      if (FPendingSpace) {
        FLine.push_back(u' ');
        FPendingSpace = false;
      }
      Put(c, heading);
    }
  }

  void Image(bool heading) {
    if (FPendingSpace) FLine.push_back(u' ');
    FPendingSpace = false;
    for (char16_t c : kImage) Put(c, heading);
  }

  void Space() { FPendingSpace = !FLine.empty(); }

  // A block starts or ends: the line so far (if any) is done. indent: the new block's.
  void Block(int indent) {
    // The old line must end first: storing it resets FIndent, which would wipe out the new block's
    // indent.
    EndLine(false);
    FIndent = indent;
  }

  void Break() { EndLine(true); }

  void Anchor(std::u16string anchor) {
    // An anchor in the middle of a line splits it between two parts. If no text has come yet,
    // EndLine returns early and FIndent survives, so the block's indent still reaches its first
    // line in the new part.
    EndLine(false);
    TextPart part;
    part.anchor = std::move(anchor);
    FOut->parts.push_back(std::move(part));
  }

  void Finish() { EndLine(false); }

 private:
  void Put(char16_t c, bool heading) {
    // The indent is written with the first character, not when the block starts, so a block
    // without text leaves no line of spaces. This character also settles the line's heading flag.
    if (FLine.empty()) {
      FLine.assign(static_cast<size_t>(FIndent), kFullWidthSpace);
      FIndent = 0;
      FHeading = heading;
    }
    FLine.push_back(c);
  }

  void EndLine(bool always) {
    FPendingSpace = false;
    // Only a forced end (br, or a line break in preserved text) stores an empty line; blocks that
    // open or close in a row add none.
    if (FLine.empty() && !always) return;
    // The indent is for a block's first line only: what follows a br starts without it.
    FIndent = 0;
    FOut->parts.back().lines.push_back(TextLine{std::move(FLine), FHeading});
    // A moved-from string has an unspecified value, and an empty FLine is the sign that no line
    // has begun.
    FLine.clear();
    FHeading = false;
  }

  HtmlText* FOut;
  std::u16string FLine;
  bool FHeading = false;
  bool FPendingSpace = false;
  bool FSawCr = false;
  int FIndent = 0;
};

// heading is also true for elements inside an h1-h6, because only the top of the stack is asked.
struct Open {
  std::u16string name;
  TextStyle style;
  bool heading;
};

}  // namespace

// A property that is not set stays without a value, so Merge leaves the inherited one alone. When
// a property is repeated, the last usable value wins.
StyleSheet::Declarations StyleSheet::ParseDeclarations(std::u16string_view text) {
  Declarations d;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(u';', i);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view item = text.substr(i, end - i);
    i = end + 1;
    const size_t colon = item.find(u':');
    if (colon == std::u16string_view::npos) continue;
    const std::u16string property = LowerAscii(Trim(item.substr(0, colon)));
    std::u16string value = LowerAscii(Trim(item.substr(colon + 1)));
    const size_t important = value.find(u"!important");
    // Without this cut, "2em !important" would have the unit "em !important" and fall to an indent
    // of 0.
    if (important != std::u16string::npos) value = std::u16string(Trim(value.substr(0, important)));
    if (property == u"text-indent") {
      std::string number;
      for (char16_t c : value) {
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') number.push_back(static_cast<char>(c));
        else break;
      }
      // Each character of number came from the front of value, so its size is where the unit
      // starts: "2em" splits into 2 and "em". "1.5em", "-2em" and "32px" all give 0, which
      // overrides an inherited indent.
      const std::u16string_view unit = std::u16string_view(value).substr(number.size());
      // A value such as "inherit" has no leading number and sets nothing.
      if (number.empty()) continue;
      const double v = std::atof(number.c_str());
      if (v == 0) {
        d.indent = 0;
      } else if (unit == u"em" && v >= 1 && v <= 8 && std::floor(v) == v) {
        d.indent = static_cast<int>(v);
      } else {
        d.indent = 0;  // an indent that no whole number of characters gives
      }
    } else if (property == u"white-space") {
      d.preserve = value == u"pre" || value == u"pre-wrap" || value == u"break-spaces";
    }
  }
  return d;
}

void StyleSheet::Merge(const Declarations& d, TextStyle* style) {
  if (d.indent) style->indent = *d.indent;
  if (d.preserve) style->preserve = *d.preserve;
}

void StyleSheet::Add(std::u16string_view css) {
  std::u16string text;
  // Comments out.
  for (size_t i = 0; i < css.size();) {
    if (css.substr(i, 2) == u"/*") {
      const size_t end = css.find(u"*/", i + 2);
      // A comment that is never closed drops the rest of the sheet.
      i = end == std::u16string_view::npos ? css.size() : end + 2;
      continue;
    }
    text.push_back(css[i++]);
  }
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'{', i);
    if (open == std::u16string::npos) break;
    const size_t close = text.find(u'}', open);
    // A last block without its closing brace runs to the end of the sheet.
    const size_t end = close == std::u16string::npos ? text.size() : close;
    const std::u16string_view selectors = std::u16string_view(text).substr(i, open - i);
    i = end + 1;
    if (!selectors.empty() && Trim(selectors).substr(0, 1) == u"@") {
      // An at-rule: a nested block ("@media { p {...} }") is skipped to its end.
      if (close != std::u16string::npos && text.find(u'{', open + 1) < close) {
        const size_t outer = text.find(u'}', close + 1);
        i = outer == std::u16string::npos ? text.size() : outer + 1;
      }
      continue;
    }
    const Declarations d = ParseDeclarations(std::u16string_view(text).substr(open + 1, end - open - 1));
    if (!d.indent && !d.preserve) continue;
    size_t s = 0;
    while (s <= selectors.size()) {
      size_t comma = selectors.find(u',', s);
      if (comma == std::u16string_view::npos) comma = selectors.size();
      const std::u16string selector = LowerAscii(Trim(selectors.substr(s, comma - s)));
      s = comma + 1;
      if (selector.empty()) continue;
      bool simple = true;
      // Selectors such as "div p", "a:hover" and "#x" fail here and are dropped, so their
      // declarations cannot reach elements they were not meant for.
      for (char16_t c : selector) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
          simple = false;
        }
      }
      const size_t dot = selector.find(u'.');
      if (!simple || (dot != std::u16string::npos && selector.find(u'.', dot + 1) != std::u16string::npos)) {
        continue;
      }
      Rule rule;
      rule.tag = selector.substr(0, dot == std::u16string::npos ? selector.size() : dot);
      if (dot != std::u16string::npos) rule.klass = selector.substr(dot + 1);
      // "p" gets 1, ".note" 10 and "p.note" 11, so a class outranks a tag.
      rule.specificity = (rule.klass.empty() ? 0 : 10) + (rule.tag.empty() ? 0 : 1);
      rule.declarations = d;
      FRules.push_back(std::move(rule));
    }
  }
  // The sort must be stable: rules of equal specificity keep the order they were added in, across
  // sheets too, and in Apply the later one wins.
  std::stable_sort(FRules.begin(), FRules.end(),
                   [](const Rule& a, const Rule& b) { return a.specificity < b.specificity; });
}

TextStyle StyleSheet::Apply(const TextStyle& parent, std::u16string_view tag,
                            std::u16string_view classes, const std::u16string* inlineStyle) const {
  TextStyle style = parent;
  // Set before the rules run, so a rule or the element's own style can still turn it off.
  if (tag == u"pre") style.preserve = true;
  for (const Rule& rule : FRules) {
    if (!rule.tag.empty() && rule.tag != tag) continue;
    if (!rule.klass.empty() && (classes.empty() || !HasClass(classes, rule.klass))) continue;
    Merge(rule.declarations, &style);
  }
  if (inlineStyle != nullptr) Merge(ParseDeclarations(*inlineStyle), &style);
  return style;
}

std::u16string CollapseSpaces(std::u16string_view text) {
  std::u16string out;
  bool space = false;
  for (char16_t c : text) {
    if (IsSpace(c)) {
      // As in LineBuilder, a space is held back until another character follows, which trims both
      // ends.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(u' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

std::u16string JoinLines(const std::vector<TextLine>& lines) {
  std::u16string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back(u'\n');
    out.append(lines[i].text);
  }
  return out;
}

HtmlText HtmlToText(std::u16string_view html, const std::set<std::u16string>& anchors,
                    const std::function<std::u16string(std::u16string_view)>& loadStyleSheet) {
  HtmlText out;
  LineBuilder lines(&out);
  StyleSheet sheet;
  std::vector<Open> open;
  std::set<std::u16string> seen;
  int skipped = 0;  // open elements whose content is dropped
  bool inTitle = false;
  bool titleDone = false;
  std::u16string title;
  // Returns a reference into the stack, valid only until the next push or pop.
  auto current = [&]() -> const TextStyle& {
    static const TextStyle kNone;
    return open.empty() ? kNone : open.back().style;
  };
  auto inHeading = [&] { return !open.empty() && open.back().heading; };
  HtmlTokenizer tokenizer(html);
  HtmlToken token;
  while (tokenizer.Next(&token)) {
    switch (token.kind) {
      case HtmlToken::Kind::kText:
        if (inTitle) {
          title += token.text;
        } else if (!open.empty() && open.back().name == u"style" && skipped > 0) {
          sheet.Add(token.text);
        } else if (skipped == 0) {
          lines.Text(token.text, current().preserve, inHeading());
        }
        break;
      case HtmlToken::Kind::kStart: {
        const std::u16string& name = token.name;
        // Handled before any skipping, since a title normally sits in the skipped head. It is not
        // pushed; inTitle alone routes its text. A later title is treated as an ordinary element.
        if (name == u"title" && !titleDone && !token.selfClosing) {
          inTitle = true;
          break;
        }
        if (name == u"link" && loadStyleSheet) {
          const std::u16string* rel = token.Attribute(u"rel");
          const std::u16string* href = token.Attribute(u"href");
          if (rel != nullptr && href != nullptr && LowerAscii(*rel).find(u"stylesheet") != std::u16string::npos) {
            sheet.Add(loadStyleSheet(*href));
          }
        }
        if (!anchors.empty()) {
          const std::u16string* id = token.Attribute(u"id");
          if (id == nullptr && name == u"a") id = token.Attribute(u"name");
          // Only the first element with a wanted id starts a part. This comes before the Block
          // call below, so the element's own first line falls into the new part.
          if (id != nullptr && anchors.count(*id) != 0 && seen.insert(*id).second) {
            lines.Anchor(*id);
          }
        }
        if (name == u"body") {  // a head left open ends where the body begins
          // Each skipped element popped here must lower the count, or the body's text would be
          // dropped along with the head.
          while (!open.empty() && std::any_of(open.begin(), open.end(),
                                              [](const Open& o) { return o.name == u"head"; })) {
            if (IsSkipped(open.back().name)) --skipped;
            open.pop_back();
          }
        }
        if (skipped > 0 && IsVoid(name)) break;
        if (skipped == 0) {
          if (name == u"br") lines.Break();
          else if (name == u"img" || name == u"image") lines.Image(inHeading());
          else if (name == u"hr") lines.Block(0);
          else if (name == u"td" || name == u"th") lines.Space();
        }
        // Nothing will close these, so they must not be pushed: a self-closed script would keep
        // skipped above 0 and swallow the text after it.
        if (IsVoid(name) || token.selfClosing) break;
        const std::u16string* klass = token.Attribute(u"class");
        Open element{name,
                     sheet.Apply(current(), name, klass ? std::u16string_view(*klass) : u"",
                                 token.Attribute(u"style")),
                     IsHeading(name) || inHeading()};
        // Elements inside a skipped one are still pushed, so that their end tags find the right
        // partner.
        if (IsSkipped(name)) ++skipped;
        if (skipped == 0 && IsBlock(name)) lines.Block(element.style.indent);
        open.push_back(std::move(element));
        break;
      }
      case HtmlToken::Kind::kEnd: {
        if (token.name == u"title" && inTitle) {
          inTitle = false;
          titleDone = true;
          break;
        }
        // Closes the innermost open element of that name and everything inside it; an end tag
        // that matches nothing open is ignored.
        auto it = std::find_if(open.rbegin(), open.rend(),
                               [&](const Open& o) { return o.name == token.name; });
        if (it == open.rend()) {
          if (token.name == u"br" && skipped == 0) lines.Break();  // "</br>" as browsers take it
          break;
        }
        // The index of the matching element: with html, body, p, b open, an end tag for p gives 3
        // - 1 = 2, so b and p are popped and html and body stay.
        const size_t keep = static_cast<size_t>(open.rend() - it) - 1;
        while (open.size() > keep) {
          const Open& o = open.back();
          // Pops go innermost first, so blocks inside a skipped element go while the count is
          // above 0 and end no line. Text after a closed block starts without an indent.
          if (IsSkipped(o.name)) --skipped;
          else if (skipped == 0 && IsBlock(o.name)) lines.Block(0);
          open.pop_back();
        }
        break;
      }
    }
  }
  // Stores a last line that no block end or br has closed.
  lines.Finish();
  out.title = CollapseSpaces(title);
  return out;
}

}  // namespace veltrane::ebook
