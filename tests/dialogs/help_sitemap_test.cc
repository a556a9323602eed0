/*
 * Feeds ParseSitemap pieces of contents and index HTML and compares the tree it builds, written by
 * Shape as one short line. Item and Param build the markup, so a case shows just names, pages and
 * nesting. The inputs include broken and very deeply nested lists, which must still give a usable
 * tree, and FirstSitemapLocal is checked on such trees for its search order.
 */
#include "dialogs/help_sitemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

// The entries in a short form: "name(page page)[children]" separated by spaces.
std::string Shape(const std::vector<SitemapEntry>& entries) {
  std::string out;
  for (const SitemapEntry& entry : entries) {
    if (!out.empty()) out += ' ';
    out += entry.name;
    if (!entry.topics.empty()) {
      out += '(';
      for (std::size_t i = 0; i < entry.topics.size(); ++i) {
        if (i > 0) out += ' ';
        // A topic's name is written only where it differs from the entry's: "保存(index.htm
        // 自动存盘=options.htm)" has a first topic named like its keyword and a second with a name of
        // its own.
        if (entry.topics[i].name != entry.name) out += entry.topics[i].name + '=';
        out += entry.topics[i].local;
      }
      out += ')';
    }
    // Recurses once per level, so it suits the small trees of the cases and is not used on the
    // deep one.
    if (!entry.children.empty()) out += '[' + Shape(entry.children) + ']';
  }
  return out;
}

// The list item is left open. A "<ul>" that comes after it holds the children of this entry.
std::string Item(const std::string& params) {
  return "<li><object type=\"text/sitemap\">" + params + "</object>";
}
// The value goes in unescaped, so a case can pass a character reference such as "&amp;" and test
// its decoding.
std::string Param(const std::string& name, const std::string& value) {
  return "<param name=\"" + name + "\" value=\"" + value + "\">";
}

TEST(HelpSitemapTest, ReadsNestingTopicsAndNames) {
  const struct {
    const char* what;
    std::string html;
    const char* shape;
  } cases[] = {
      {"nested contents",
       "<ul>" + Item(Param("Name", "说明") + Param("Local", "index.htm")) + "<ul>" +
           Item(Param("Name", "编辑") + Param("Local", "editing.htm#find")) +
           Item(Param("Name", "整理") + Param("Local", "transforms.htm")) + "</ul>" +
           Item(Param("Name", "关于") + Param("Local", "book6.htm")) + "</ul>",
       "说明(index.htm)[编辑(editing.htm#find) 整理(transforms.htm)] 关于(book6.htm)"},
      {"a heading without a page, and deeper levels",
       "<UL><LI><OBJECT TYPE='text/sitemap'><PARAM NAME=Name VALUE=Book></OBJECT><UL>" +
           Item(Param("Name", "A") + Param("Local", "a.htm")) + "<ul>" +
           Item(Param("Name", "A1") + Param("Local", "a1.htm")) + "</ul></ul></ul>",
       "Book[A(a.htm)[A1(a1.htm)]]"},
      {"an index keyword of two topics",
       "<ul>" + Item(Param("Name", "保存") + Param("Name", "保存") + Param("Local", "index.htm") +
                     Param("Name", "自动存盘") + Param("Local", "options.htm")) + "</ul>",
       "保存(index.htm 自动存盘=options.htm)"},
      {"character references and spaces around =",
       "<ul>" + Item("<param name = \"Name\" value = \"a &amp; b &#20013;&#x6587; &lt;x&gt;\">" +
                     Param("Local", "a&amp;b.htm")) + "</ul>",
       "a & b 中文 <x>(a&b.htm)"},
      {"objects of another type, comments and stray tags are skipped",
       "<object type=\"text/site properties\">" + Param("Name", "no") + "</object><!-- " +
           Item(Param("Name", "hidden")) + " --><ul><p>" +
           Item(Param("Name", "A") + Param("ImageNumber", "1") + Param("Local", "a.htm")) +
           "</ul>",
       "A(a.htm)"},
      {"a closing list too many and one never closed",
       "</ul></ul><ul>" + Item(Param("Name", "A") + Param("Local", "a.htm")) + "<ul>" +
           Item(Param("Name", "B") + Param("Local", "b.htm")),
       "A(a.htm)[B(b.htm)]"},
      {"cut off inside a tag", "<ul>" + Item(Param("Name", "A")) + "<li><object type=\"text/si",
       "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole shape also catches entries that should have been skipped, such as the
    // hidden one inside the comment.
    EXPECT_EQ(Shape(ParseSitemap(c.html)), c.shape);
  }
}

TEST(HelpSitemapTest, DeepNestingIsReadFlatBeyondALimit) {
  std::string html;
  // Each round opens a list that is never closed, which asks for 100,000 levels.
  for (int i = 0; i < 100000; ++i) html += "<ul>" + Item(Param("Name", "x") + Param("Local", "x.htm"));
  const std::vector<SitemapEntry> entries = ParseSitemap(html);
  int depth = 0;
  // Follows the last entry of each level downwards. The condition tests for an empty level before
  // back() is called on it.
  for (const std::vector<SitemapEntry>* level = &entries; !level->empty();
       level = &level->back().children) {
    ++depth;
  }
  // The bound keeps code that recurses over the tree from exhausting the stack, however deep the
  // input is.
  EXPECT_LE(depth, 64);
  // A test that refuses every page makes the search run through the whole tree, and the answer is
  // then an empty string.
  EXPECT_EQ(FirstSitemapLocal(entries, [](const std::string&) { return false; }), "");
}

TEST(HelpSitemapTest, FirstLocalIsTakenDepthFirst) {
  const auto entries = ParseSitemap(
      "<ul>" + Item(Param("Name", "Book")) + "<ul>" + Item(Param("Name", "A") + Param("Local", "gone.htm")) +
      Item(Param("Name", "B") + Param("Local", "b.htm")) + "</ul>" +
      Item(Param("Name", "C") + Param("Local", "c.htm")) + "</ul>");
  // "Book" has no page and "gone.htm" is refused, so "b.htm" is next going down. A search level by
  // level would have met "c.htm" first.
  EXPECT_EQ(FirstSitemapLocal(entries, [](const std::string& local) { return local != "gone.htm"; }),
            "b.htm");
}

}  // namespace
}  // namespace veltrane
