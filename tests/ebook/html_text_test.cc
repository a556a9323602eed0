/*
 * Checks how HtmlToText turns small inline documents into lines, parts, headings and a title, and
 * how Utf8ToUtf16 decodes bytes. The layout table goes through Text, which joins the lines of all
 * parts into one string, while the other tests look at the parts or the title directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/html_text.h"
#include "ebook/html_tokenizer.h"

namespace veltrane::ebook {
namespace {

std::string Text(std::u16string_view html) {
  HtmlText text = HtmlToText(html);
  std::vector<TextLine> lines;
  for (TextPart& part : text.parts) lines.insert(lines.end(), part.lines.begin(), part.lines.end());
  return Utf16ToUtf8(JoinLines(lines));
}

struct Case {
  const char* name;
  std::u16string html;
  std::string text;  // lines joined by "\n"
};

TEST(HtmlTextTest, TextIsLaidOutAsAReaderShowsIt) {
  // A br closes a line but adds none before a paragraph's end: the second case gives 甲, 乙, one
  // empty line, then 丙 with nothing after it. An unknown reference stays as written, while number
  // 0 becomes U+FFFD.
  const std::vector<Case> cases = {
      {"blocks end lines", u"<p>一</p><div>二<p>三</p>四</div>", "一\n二\n三\n四"},
      {"br ends a line, an empty paragraph is an empty line",
       u"<p>甲<br/>乙</p><p><br/></p><p>丙<br></p>", "甲\n乙\n\n丙"},
      {"whitespace collapses, full-width spaces stay",
       u"<p>\n  a \t b\n</p><p>　　缩进　空格</p>", "a b\n　　缩进　空格"},
      {"named, numeric and unknown references",
       u"<p>&ldquo;&amp;&lt;&#x4E2D;&#25991;&nbsp;&hellip;&bogus;&#0;</p>",
       "“&<中文\u00A0…&bogus;\uFFFD"},
      {"ruby keeps its base text", u"<p><ruby>汉<rp>(</rp><rt>hàn</rt><rp>)</rp></ruby>字</p>",
       "汉字"},
      {"scripts, styles, comments and the head are dropped",
       u"<html><head><title>T</title><style>p{}</style></head><body><!-- x --><script>if (a<b) "
       u"x();</script><p>正文</p></body></html>",
       "正文"},
      {"images", u"<p>图：<img src='a.png'/>后</p><svg><image href='c.jpg'/></svg>",
       "图：［图］后\n［图］"},
      {"pre keeps its spaces and lines", u"<pre>  a  b\n\nc</pre>", "  a  b\n\nc"},
      {"an unclosed head ends at the body", u"<head><title>T</title><body><p>文</p>", "文"},
      {"broken markup still gives text", u"<p>a <b>b</p> c <i>d<p>e</i>< f", "a b\nc d\ne\n< f"},
      {"CDATA is text", u"<p><![CDATA[<x>]]></p>", "<x>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.html), c.text);
  }
}

TEST(HtmlTextTest, StyleSheetIndentAndPreservedSpaces) {
  // The 2em puts two full-width spaces before 一 and 七 but none before 八, which follows a br. Class
  // n beats the plain p rule, the inline 1em beats it too, and the print rule must not count.
  const std::u16string css =
      u"/* c */ p { margin: 0; text-indent: 2em } p.n { text-indent: 0 } .s { white-space: "
      u"pre-wrap } div.x p, h1 { text-indent: 3em } @media print { p { text-indent: 5em } } "
      u"blockquote { text-indent: 1.5em }";
  const std::u16string html =
      u"<html><head><link rel='stylesheet' href='s.css'/></head><body>"
      u"<p>一</p><p class='n'>二</p><p class='n s'>  三  </p><p class='s'> 四</p>"
      u"<p style='text-indent:1em'>五</p><blockquote>六</blockquote><p>七<br/>八</p></body></html>";
  std::u16string asked;
  // No anchors are given, so the whole text is expected in parts[0]; the callback records the href
  // it is asked for.
  HtmlText text = HtmlToText(html, {}, [&](std::u16string_view href) {
    asked = href;
    return css;
  });
  EXPECT_EQ(asked, u"s.css");
  EXPECT_EQ(Utf16ToUtf8(JoinLines(text.parts[0].lines)),
            "　　一\n二\n  三  \n　　 四\n　五\n六\n　　七\n八");
}

TEST(HtmlTextTest, PartsStartAtTheirAnchorsAndKnowTheirHeadings) {
  const std::u16string html =
      u"<body><p>序</p><section id='c1'><h1>第一章</h1><p>甲</p></section>"
      u"<h2 id='c2'>第二章 <small>上</small></h2><p>乙</p><p id='c1'>again</p><a name='c3'></a>丙</body>";
  // Text before the first anchor is a part of its own with an empty anchor, and "nowhere" matches
  // no element, hence four parts. The second element with id c1 starts none, so "again" stays
  // under c2.
  HtmlText text = HtmlToText(html, {u"c1", u"c2", u"c3", u"nowhere"});
  ASSERT_EQ(text.parts.size(), 4u);
  EXPECT_EQ(text.parts[0].anchor, u"");
  EXPECT_EQ(Utf16ToUtf8(JoinLines(text.parts[0].lines)), "序");
  EXPECT_EQ(text.parts[1].anchor, u"c1");
  ASSERT_EQ(text.parts[1].lines.size(), 2u);
  EXPECT_TRUE(text.parts[1].lines[0].heading);
  EXPECT_FALSE(text.parts[1].lines[1].heading);
  EXPECT_EQ(Utf16ToUtf8(text.parts[2].lines[0].text), "第二章 上");
  EXPECT_TRUE(text.parts[2].lines[0].heading);
  EXPECT_EQ(Utf16ToUtf8(JoinLines(text.parts[2].lines)), "第二章 上\n乙\nagain");
  EXPECT_EQ(Utf16ToUtf8(JoinLines(text.parts[3].lines)), "丙");
}

TEST(HtmlTextTest, TitleIsCollapsedAndReferencesDecoded) {
  EXPECT_EQ(HtmlToText(u"<title>\n  红楼&amp;梦 </title><p>x</p>").title, u"红楼&梦");
}

TEST(HtmlTextTest, Utf8DecodingReplacesWhatIsNoCharacter) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  EXPECT_EQ(Utf8ToUtf16("a\xE4\xB8\xAD" "b"), u"a中b");
  // Each bad byte gives its own U+FFFD: two for the overlong C0 AF, three for the encoded
  // surrogate ED A0 80, two for the cut-off E4 B8.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF|\xED\xA0\x80|\xE4\xB8|\xF0\x9F\x98\x80"),
            u"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD|\U0001F600");
}

}  // namespace
}  // namespace veltrane::ebook
