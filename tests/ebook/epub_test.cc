#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/book_reader.h"
#include "ebook/epub_writer.h"
#include "ebook/html_tokenizer.h"
#include "ebook/library_books.h"
#include "ebook/zip_reader.h"
#include "ebook/zip_writer.h"
#include "library/env.h"
#include "library/library_store.h"
#include "tests/library/store_fixture.h"
#include "text/gb18030.h"

namespace veltrane::ebook {
namespace {

using namespace std::string_literals;

std::string Gb(std::u16string_view text) { return text::gb18030::Encode(text); }
std::string Utf8OfStored(std::string_view stored) {
  return Utf16ToUtf8(text::gb18030::Decode(stored));
}

// What a stored text is once written to a book and read back: characters XML cannot hold are
// U+FFFD, every line end is CR LF.
std::string AfterRoundTrip(std::string_view stored) {
  const std::u16string text = XmlSafe(text::gb18030::Decode(stored));
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += u"\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return Gb(out);
}

// A book as a flat list: depth, name, text (stored), in pre-order.
struct Flat {
  int depth;
  std::string name;
  std::string text;
  bool operator==(const Flat&) const = default;
};
void Flatten(const BookTitle& t, int depth, std::vector<Flat>* out) {
  out->push_back({depth, t.name, t.text});
  for (const BookTitle& c : t.children) Flatten(c, depth + 1, out);
}
std::ostream& operator<<(std::ostream& o, const Flat& f) {
  return o << f.depth << " " << Utf8OfStored(f.name) << " [" << Utf8OfStored(f.text) << "]";
}

class EpubTest : public StoreTest {
 protected:
  // The book title at position 0 (with its subtree) written to an EPUB in memory.
  std::string Export(const std::string& outline, const std::vector<std::string>& texts,
                     bool vertical = false) {
    MakeLibrary(outline, texts);
    LibraryStore store(nullptr, Paths());
    EXPECT_TRUE(store.Open().IsOk());
    EpubBook book;
    book.title = text::gb18030::Decode(store.GetOutline().Title(store.GetOutline().First()));
    book.author = u"作者";
    book.modified = "2026-12-21T19:00:00Z";
    book.vertical = vertical;
    StringZipSink sink;
    EXPECT_TRUE(WriteTitleAsEpub(store, store.GetOutline().First(), book, &sink).IsOk());
    return sink.Take();
  }

  static std::vector<Flat> Import(const std::string& epub) {
    BookTitle book;
    std::vector<std::string> warnings;
    const Status status = ReadEpub(epub, "book.epub", &book, &warnings);
    EXPECT_TRUE(status.IsOk()) << status.ToString();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    std::vector<Flat> flat;
    Flatten(book, 0, &flat);
    return flat;
  }

  static std::string Part(const std::string& epub, const std::string& name) {
    ZipReader zip;
    std::string data;
    EXPECT_TRUE(zip.Open(epub, "b").IsOk());
    EXPECT_TRUE(zip.Read(name, &data).IsOk()) << name;
    return data;
  }
};

TEST_F(EpubTest, ExportedTreeAndTextsComeBackByteForByte) {
  const std::vector<std::string> texts = {
      Gb(u"　　书的序言。\r\n\r\n　　第二段"),
      Gb(u"第一章\r\n　　“引号”<尖>&amp;\r\n\r\n\r\n　　　三个空格开头\r\n  两端空格  \r\n"
         u"a\tb  c\r\n　　\r\n　\r\n"),
      "",
      Gb(u"深一层😀\r\n最后一行"),
      Gb(u"\r\n"),
  };
  const std::string outline = Gb(u"小说\r\n\t第一章\r\n\t第二章\r\n\t\t第一节\r\n\t第三章\r\n");
  const std::string epub = Export(outline, texts);
  const std::vector<Flat> expected = {
      {0, Gb(u"小说"), texts[0]},    {1, Gb(u"第一章"), texts[1]}, {1, Gb(u"第二章"), ""},
      {2, Gb(u"第一节"), texts[3]}, {1, Gb(u"第三章"), texts[4]},
  };
  EXPECT_EQ(Import(epub), expected);
  // The indent is the style sheet's, not doubled by the spaces as well.
  const std::string chapter = Part(epub, "OEBPS/text/c1.xhtml");
  EXPECT_NE(chapter.find("<p>“引号”&lt;尖&gt;&amp;amp;</p>"), std::string::npos) << chapter;
  EXPECT_NE(chapter.find("<p>　三个空格开头</p>"), std::string::npos);
  EXPECT_NE(chapter.find("<p><br/></p>"), std::string::npos);
  EXPECT_NE(Part(epub, "OEBPS/style.css").find("text-indent: 2em"), std::string::npos);
}

TEST_F(EpubTest, CharactersXmlCannotHoldAreReplacedVisibly) {
  const std::string text = "a\x01" "b\x80" "c"s + Gb(u"\uFFFF") + "\x1B" "d";
  const std::string epub = Export(Gb(u"书\r\n\t章\r\n"), {"", text});
  const std::string chapter = Part(epub, "OEBPS/text/c1.xhtml");
  EXPECT_NE(chapter.find("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d"),
            std::string::npos);
  EXPECT_EQ(Import(epub)[1].text, Gb(u"a\uFFFDb\uFFFDc\uFFFD\uFFFDd"));
}

// Random texts made of what trips a converter up: indents, runs of spaces, tabs, blank lines,
// lone line ends, markup characters, control characters, stray bytes, four-byte characters.
TEST_F(EpubTest, RandomTextsSurviveTheRoundTripButForReplacedCharacters) {
  const std::vector<std::string> pieces = {
      Gb(u"　　"), Gb(u"　"), " ", "  ", "\t", "\r\n", "\r\n", "\r\n\r\n", "\r", "\n",
      Gb(u"中文"), "abc", "<", "&", ">", "\"", "'", "\x01", "\x80", "\xFF", Gb(u"😀"),
      Gb(u"，。"), Gb(u"\u00A0"), "&nbsp;", "<p>"};
  std::mt19937 random(20261221);
  std::vector<std::string> texts;
  std::string outline = Gb(u"书\r\n");
  texts.push_back("");
  for (int chapter = 0; chapter < 40; ++chapter) {
    std::string t;
    const int n = static_cast<int>(random() % 30);
    for (int i = 0; i < n; ++i) t += pieces[random() % pieces.size()];
    outline += "\t" + Gb(u"章") + std::to_string(chapter) + "\r\n";
    texts.push_back(t);
  }
  texts[0] = texts[5];
  const std::vector<Flat> got = Import(Export(outline, texts));
  ASSERT_EQ(got.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Utf8OfStored(got[i].text), Utf8OfStored(AfterRoundTrip(texts[i])));
    EXPECT_EQ(got[i].text, AfterRoundTrip(texts[i]));
  }
}

TEST_F(EpubTest, BooksWithoutChaptersAreOneTitle) {
  for (const std::string& text : {Gb(u"只有正文\r\n两行"), std::string()}) {
    SCOPED_TRACE(Utf8OfStored(text));
    const std::string epub = Export(Gb(u"单篇\r\n"), {text});
    const std::vector<Flat> expected = {{0, Gb(u"单篇"), text}};
    EXPECT_EQ(Import(epub), expected);
  }
}

TEST_F(EpubTest, MetadataAndVerticalWriting) {
  const std::string epub = Export(Gb(u"竖排书\r\n\t一\r\n"), {"", Gb(u"正文")}, /*vertical=*/true);
  const std::string opf = Part(epub, "OEBPS/content.opf");
  for (const char* want : {"<dc:title>竖排书</dc:title>", "<dc:creator>作者</dc:creator>",
                           "<dc:language>zh-CN</dc:language>", "<dc:identifier id=\"book-id\">urn:uuid:",
                           "<meta property=\"dcterms:modified\">2026-12-21T19:00:00Z</meta>",
                           "page-progression-direction=\"rtl\"", "properties=\"cover-image\""}) {
    EXPECT_NE(opf.find(want), std::string::npos) << want;
  }
  EXPECT_NE(Part(epub, "OEBPS/style.css").find("writing-mode: vertical-rl"), std::string::npos);
  EXPECT_NE(Part(epub, "OEBPS/cover.svg").find(">竖排书</text>"), std::string::npos);
}

// A zip of the given parts, "mimetype" first.
std::string Book(const std::vector<std::pair<std::string, std::string>>& parts) {
  StringZipSink sink;
  ZipWriter zip(&sink);
  EXPECT_TRUE(zip.AddStored("mimetype", "application/epub+zip").IsOk());
  for (const auto& [name, data] : parts) EXPECT_TRUE(zip.Add(name, data).IsOk());
  EXPECT_TRUE(zip.Finish().IsOk());
  return sink.Take();
}

const std::string kContainer =
    "<?xml version='1.0'?><container version='1.0' "
    "xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles><rootfile "
    "full-path='OPS/pkg.opf' media-type='application/oebps-package+xml'/></rootfiles></container>";

std::string Opf(const std::string& body) {
  return "<?xml version='1.0'?><package xmlns='http://www.idpf.org/2007/opf' version='2.0'>"
         "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title> 别人的 书 </dc:title>"
         "</metadata>" + body + "</package>";
}

std::string Xhtml(const std::string& body) {
  return "<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'>"
         "<head><title>t</title></head><body>" + body + "</body></html>";
}

// As other tools make them: an EPUB 2 table of contents (toc.ncx) with nested entries, two
// chapters in one document reached by anchors, a document no entry names, a cover page.
TEST_F(EpubTest, BooksFromOtherToolsGiveTheirChapters) {
  const std::string opf = Opf(
      "<manifest><item id='cover' href='cover.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='a' href='Text/a.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='b' href='Text/b%20x.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='ncx' href='toc.ncx' media-type='application/x-dtbncx+xml'/></manifest>"
      "<spine toc='ncx'><itemref idref='cover'/><itemref idref='a'/><itemref idref='b'/></spine>"
      "<guide><reference type='cover' href='cover.xhtml'/></guide>");
  const std::string ncx =
      "<?xml version='1.0'?><ncx xmlns='http://www.daisy.org/z3986/2005/ncx/' version='2005-1'>"
      "<navMap><navPoint id='1'><navLabel><text>第一章</text></navLabel>"
      "<content src='Text/a.xhtml#c1'/><navPoint id='2'><navLabel><text>第一节</text></navLabel>"
      "<content src='Text/a.xhtml#s1'/></navPoint></navPoint>"
      "<navPoint id='3'><navLabel><text>第二章</text></navLabel><content src='Text/a.xhtml#c2'/>"
      "</navPoint></navMap></ncx>";
  const std::string epub = Book({
      {"META-INF/container.xml", kContainer},
      {"OPS/pkg.opf", opf},
      {"OPS/toc.ncx", ncx},
      {"OPS/cover.xhtml", Xhtml("<img src='c.jpg'/>")},
      {"OPS/Text/a.xhtml",
       Xhtml("<p>前言</p><h1 id='c1'>第一章</h1><p>甲&nbsp;乙</p><h2 id='s1'>第一节</h2><p>丙</p>"
             "<h1 id='c2'>第二章</h1><p>丁</p>")},
      {"OPS/Text/b x.xhtml", Xhtml("<p>接着第二章</p>")},
  });
  const std::vector<Flat> expected = {
      {0, Gb(u"别人的 书"), Gb(u"前言")},
      {1, Gb(u"第一章"), Gb(u"甲\u00A0乙")},
      {2, Gb(u"第一节"), Gb(u"丙")},
      {1, Gb(u"第二章"), Gb(u"丁\r\n接着第二章")},
  };
  EXPECT_EQ(Import(epub), expected);
}

TEST_F(EpubTest, BadBooksAreRefusedWithAClearError) {
  const std::string goodOpf = Opf(
      "<manifest><item id='a' href='a.xhtml' media-type='application/xhtml+xml'/></manifest>"
      "<spine><itemref idref='a'/></spine>");
  const std::string drm =
      "<encryption xmlns='urn:oasis:names:tc:opendocument:xmlns:container' "
      "xmlns:enc='http://www.w3.org/2001/04/xmlenc#'><enc:EncryptedData><enc:EncryptionMethod "
      "Algorithm='http://www.w3.org/2001/04/xmlenc#aes128-cbc'/><enc:CipherData>"
      "<enc:CipherReference URI='OPS/a.xhtml'/></enc:CipherData></enc:EncryptedData></encryption>";
  struct BadBook {
    const char* name;
    std::string bytes;
    const char* message;
    const char* reason;
  };
  const std::vector<BadBook> cases = {
      {"not a zip", "<html>not a book</html>", "Cannot read file book.epub", "not a zip"},
      {"no container", Book({{"OPS/pkg.opf", goodOpf}}), "Cannot read file book.epub",
       "no META-INF/container.xml"},
      {"no package", Book({{"META-INF/container.xml", kContainer}}), "Cannot read file book.epub",
       "package document"},
      {"package names nothing",
       Book({{"META-INF/container.xml", kContainer}, {"OPS/pkg.opf", Opf("<spine/>")}}),
       "Cannot read file book.epub", "names no document"},
      {"DRM",
       Book({{"META-INF/container.xml", kContainer}, {"META-INF/encryption.xml", drm},
             {"OPS/pkg.opf", goodOpf}, {"OPS/a.xhtml", "x"}}),
       kDrmMessage, "book.epub"},
  };
  for (const BadBook& c : cases) {
    SCOPED_TRACE(c.name);
    BookTitle book;
    book.name = "kept";
    const Status status = ReadEpub(c.bytes, "book.epub", &book, nullptr);
    ASSERT_FALSE(status.IsOk());
    EXPECT_EQ(status.Message(), c.message);
    EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
    EXPECT_EQ(book.name, "kept");
  }

  // Obfuscated fonts are no DRM.
  std::string fonts = drm;
  fonts.replace(fonts.find("http://www.w3.org/2001/04/xmlenc#aes128-cbc"),
                std::string("http://www.w3.org/2001/04/xmlenc#aes128-cbc").size(),
                "http://www.idpf.org/2008/embedding");
  BookTitle book;
  EXPECT_TRUE(ReadEpub(Book({{"META-INF/container.xml", kContainer},
                             {"META-INF/encryption.xml", fonts},
                             {"OPS/pkg.opf", goodOpf},
                             {"OPS/a.xhtml", Xhtml("<p>文</p>")}}),
                       "book.epub", &book, nullptr)
                  .IsOk());
  EXPECT_EQ(book.text, Gb(u"文"));
}

TEST_F(EpubTest, BrokenXmlIsReadAsFarAsItGoes) {
  const std::string opf = Opf(
      "<manifest><item id='a' href='a.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='b' href='../../b.xhtml' media-type='application/xhtml+xml'/></manifest>"
      "<spine><itemref idref='a'/><itemref idref='gone'/></spine><broken attr=>");
  BookTitle book;
  std::vector<std::string> warnings;
  const Status status = ReadEpub(Book({{"META-INF/container.xml", kContainer},
                                       {"OPS/pkg.opf", opf},
                                       {"OPS/a.xhtml", Xhtml("<p>读得到&unknown;<b>未闭合")}}),
                                 "book.epub", &book, &warnings);
  ASSERT_TRUE(status.IsOk()) << status.ToString();
  EXPECT_EQ(book.text, Gb(u"读得到&unknown;未闭合"));
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("outside the book"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("OPS/pkg.opf"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("unknown item gone"), std::string::npos) << warnings[2];
}

TEST(HtmlBookTest, EncodingFromBomMetaOrDetection) {
  struct HtmlCase {
    const char* name;
    std::string bytes;
    std::string title;  // stored
    std::string text;   // stored
  };
  const std::string gbkPage = "<html><head><meta http-equiv='Content-Type' content='text/html; "
                              "charset=gb2312'><title>" + Gb(u"网页") + "</title></head><body><p>" +
                              Gb(u"正文一") + "</p><p>\x80" "x</p></body></html>";
  const std::vector<HtmlCase> cases = {
      {"UTF-8 with a BOM", "\xEF\xBB\xBF<title>\xE6\xA0\x87</title><p>\xE4\xB8\xAD</p>", Gb(u"标"),
       Gb(u"中")},
      {"meta charset names GBK; a stray byte is kept as it is", gbkPage, Gb(u"网页"),
       Gb(u"正文一\r\n") + "\x80" "x"},
      {"a name holds no NUL or line end", "<title>a\0b\rc</title>x"s, "a b c", "x"},
      {"UTF-16 with a BOM", "\xFF\xFE<\0p\0>\0-N"s, "fallback", Gb(u"中")},
      {"no charset: detected", "<p>" + Utf16ToUtf8(u"这是一段足够长的中文文字，用来检测编码。") + "</p>",
       "fallback", Gb(u"这是一段足够长的中文文字，用来检测编码。")},
  };
  for (const HtmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    BookTitle book;
    ASSERT_TRUE(ReadHtml(c.bytes, "fallback", &book).IsOk());
    EXPECT_EQ(book.name, c.title);
    EXPECT_EQ(book.text, c.text);
  }
}

TEST_F(EpubTest, ImportedBookIsStoredAsOneChange) {
  MakeLibrary(Gb(u"旧\r\n"), {Gb(u"旧文")});
  BookTitle book{Gb(u"新书"), Gb(u"序"), {{Gb(u"一"), Gb(u"甲"), {{Gb(u"一.1"), "", {}}}}, {Gb(u"二"), Gb(u"乙"), {}}}};
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    Outline::Node* added = nullptr;
    ASSERT_TRUE(AddBookToLibrary(store, nullptr, 0, book, &added).IsOk());
    EXPECT_EQ(store.GetOutline().PositionOf(added), 0);
  }
  const LibraryState state = Snapshot();
  EXPECT_EQ(state.outline, Gb(u"新书\r\n\t一\r\n\t\t一.1\r\n\t二\r\n旧\r\n"));
  EXPECT_EQ(state.texts, (std::vector<std::string>{Gb(u"序"), Gb(u"甲"), "", Gb(u"乙"), Gb(u"旧文")}));
}

TEST(BookIdentifiersTest, KeptPerTitleAcrossLoads) {
  // The system's temporary folder: gtest's TempDir() names a Linux folder under Wine.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "ids_test.bid";
  std::filesystem::remove(file);
  BookIdentifiers ids;
  ids.Load(Env::Default(), file);
  const std::string a = ids.For(Gb(u"甲书"));
  const std::string b = ids.For(Gb(u"乙书"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 9), "urn:uuid:");
  EXPECT_EQ(a.size(), 45u);
  const Status saved = ids.Save(Env::Default(), file);
  ASSERT_TRUE(saved.IsOk()) << saved.ToString();
  BookIdentifiers again;
  again.Load(Env::Default(), file);
  EXPECT_EQ(again.For(Gb(u"甲书")), a);
  EXPECT_EQ(again.For(Gb(u"乙书")), b);
  EXPECT_EQ(BookIdentifiers::FileFor("/x/lib.tre"), std::filesystem::path("/x/lib.bid"));
}

}  // namespace
}  // namespace veltrane::ebook
