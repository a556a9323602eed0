#include "ebook/epub_writer.h"

#include "library/env.h"

#include <algorithm>
#include <random>

#include "ebook/html_tokenizer.h"
#include "text/gb18030.h"

namespace veltrane::ebook {
namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr char16_t kFullWidthSpace = 0x3000;
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

bool IsCollapsible(char16_t c) { return c == ' ' || c == '\t'; }

// Whether a reader would change the line's spaces (collapse them or drop them at an end).
bool NeedsPreserve(std::u16string_view line) {
  if (line.empty()) return false;
  if (IsCollapsible(line.front()) || IsCollapsible(line.back())) return true;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') return true;
    if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') return true;
  }
  return false;
}

void AppendEscaped(std::u16string_view text, std::string* out) {
  const std::string utf8 = Utf16ToUtf8(XmlSafe(text));
  for (char c : utf8) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      default: out->push_back(c);
    }
  }
}

std::u16string DecodeStored(std::string_view bytes) { return text::gb18030::Decode(bytes); }

// A name a reader can show: an empty one (or only spaces) would leave a table of contents
// entry nothing to click on.
std::u16string Label(std::u16string name) {
  for (char16_t c : name) {
    if (c != ' ' && c != '\t' && c != 0x3000) return name;
  }
  return u"（无题）";
}

// Cover pictures by their first bytes.
const char* ImageType(std::string_view bytes) {
  if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  return nullptr;
}

}  // namespace

Status LoadCoverImage(Env* env, const std::filesystem::path& file, std::string* bytes) {
  if (env == nullptr) env = Env::Default();
  Status status = env->ReadFile(file, bytes);
  if (!status.IsOk()) return status;
  if (ImageType(*bytes) == nullptr) {
    bytes->clear();
    return Status::Corruption("Cannot use file " + file.string() + " as a cover",
                              "it is no PNG or JPEG image");
  }
  return Status::Ok();
}

std::u16string XmlSafe(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(c);
      out.push_back(text[++i]);
      continue;
    }
    const bool bad = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                     (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF ||
                     (c >= 0x7F && c <= 0x9F);
    out.push_back(bad ? u'\uFFFD' : c);
  }
  return out;
}

std::string NewBookIdentifier() {
  std::random_device device;
  std::mt19937_64 random(
      (static_cast<uint64_t>(device()) << 32) ^ device());
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t v = random();
    for (int k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* const kHex = "0123456789abcdef";
  std::string id = "urn:uuid:";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[b[i] >> 4]);
    id.push_back(kHex[b[i] & 15]);
  }
  return id;
}

std::string EpubWriter::ChapterFile(int number) {
  return "text/c" + std::to_string(number) + ".xhtml";
}

EpubWriter::EpubWriter(ZipSink* sink, EpubBook book, int level)
    : FZip(sink, level), FBook(std::move(book)) {
  FBook.title = Label(std::move(FBook.title));
  if (FBook.identifier.empty()) FBook.identifier = NewBookIdentifier();
  if (FBook.modified.size() >= 19) {
    auto number = [&](size_t at, size_t n) { return std::atoi(FBook.modified.substr(at, n).c_str()); };
    FZip.SetTime(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                 number(17, 2));
  }
  const char* type = ImageType(FBook.coverImage);
  if (type == nullptr) {
    FBook.coverImage.clear();
    FCoverFile = "cover.svg";
    FCoverType = "image/svg+xml";
  } else {
    FCoverType = type;
    FCoverFile = FCoverType == "image/png" ? "cover.png" : "cover.jpg";
  }
}

EpubWriter::~EpubWriter() = default;

std::string EpubWriter::Xml(std::u16string_view text) const {
  std::string out;
  AppendEscaped(text, &out);
  return out;
}

Status EpubWriter::Start() {
  // "mimetype" first and stored, so that the file's first bytes say what it is.
  Status status = FZip.AddStored("mimetype", "application/epub+zip");
  if (!status.IsOk()) return status;
  return FZip.Add("META-INF/container.xml",
                  std::string(kXmlHead) +
                      "<container version=\"1.0\" "
                      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                      "  <rootfiles>\n"
                      "    <rootfile full-path=\"OEBPS/content.opf\" "
                      "media-type=\"application/oebps-package+xml\"/>\n"
                      "  </rootfiles>\n"
                      "</container>\n");
}

Status EpubWriter::Flush(bool force) {
  if (!force && FBuffer.size() < kFlushSize) return Status::Ok();
  Status status = FZip.Write(FBuffer);
  FBuffer.clear();
  return status;
}

Status EpubWriter::WriteDocument(const std::string& file, int headingLevel,
                                 std::u16string_view title, std::string_view storedText) {
  Status status = FZip.Begin("OEBPS/" + file);
  if (!status.IsOk()) return status;
  FSpine.push_back(file);
  const std::string lang = FBook.language;
  const std::string escapedTitle = Xml(title);
  FBuffer.clear();
  FBuffer += kXmlHead;
  FBuffer += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + lang +
             "\" lang=\"" + lang + "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
             escapedTitle +
             "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n"
             "</head>\n<body>\n<section>\n";
  const std::string h = "h" + std::to_string(std::clamp(headingLevel, 1, 6));
  FBuffer += "<" + h + ">" + escapedTitle + "</" + h + ">\n";
  // One paragraph per line; lines end at CR LF, a lone CR or a lone LF.
  size_t at = 0;
  while (storedText.size() > 0 && at <= storedText.size()) {
    size_t end = at;
    while (end < storedText.size() && storedText[end] != '\r' && storedText[end] != '\n') ++end;
    const std::u16string line = DecodeStored(storedText.substr(at, end - at));
    std::u16string_view rest = line;
    bool indented = false;
    if (rest.size() > 2 && rest[0] == kFullWidthSpace && rest[1] == kFullWidthSpace) {
      rest.remove_prefix(2);
      indented = true;
    }
    if (line.empty()) {
      FBuffer += "<p><br/></p>\n";
    } else {
      const bool preserve = NeedsPreserve(rest);
      FBuffer += indented ? (preserve ? "<p class=\"s\">" : "<p>")
                          : (preserve ? "<p class=\"n s\">" : "<p class=\"n\">");
      AppendEscaped(rest, &FBuffer);
      FBuffer += "</p>\n";
    }
    status = Flush(false);
    if (!status.IsOk()) return status;
    if (end == storedText.size()) break;
    at = end + (storedText[end] == '\r' && end + 1 < storedText.size() &&
                        storedText[end + 1] == '\n'
                    ? 2
                    : 1);
  }
  FBuffer += "</section>\n</body>\n</html>\n";
  status = Flush(true);
  if (!status.IsOk()) return status;
  return FZip.End();
}

Status EpubWriter::AddBookText(std::string_view storedText) {
  if (!FToc.empty() || !FSpine.empty()) {
    return Status::InvalidArgument("The book's own text must come before its chapters");
  }
  if (storedText.empty()) return Status::Ok();
  return WriteDocument(ChapterFile(0), 1, FBook.title, storedText);
}

Status EpubWriter::AddChapter(int depth, std::string_view storedTitle,
                              std::string_view storedText) {
  const int previous = FToc.empty() ? 0 : FToc.back().depth;
  if (depth < 1 || depth > previous + 1) {
    return Status::InvalidArgument("A chapter is nested deeper than the one before it");
  }
  const std::u16string title = Label(DecodeStored(storedTitle));
  const std::string file = ChapterFile(static_cast<int>(FToc.size()) + 1);
  FToc.push_back(TocEntry{depth, Xml(title), file});
  return WriteDocument(file, depth + 1, title, storedText);
}

Status EpubWriter::Finish() {
  Status status;
  if (FSpine.empty()) {
    // A book needs one document: an empty book gets its title page.
    status = WriteDocument(ChapterFile(0), 1, FBook.title, {});
    if (!status.IsOk()) return status;
  }
  if (FToc.empty()) {
    // ... and a table of contents with one entry: the book itself.
    FToc.push_back(TocEntry{1, Xml(FBook.title), FSpine.front()});
  }
  const std::pair<const char*, std::string> parts[] = {
      {"OEBPS/style.css", Css()},
      {"OEBPS/nav.xhtml", Nav()},
      {"OEBPS/toc.ncx", Ncx()},
      {"OEBPS/content.opf", Opf()},
  };
  for (const auto& [name, bytes] : parts) {
    status = FZip.Add(name, bytes);
    if (!status.IsOk()) return status;
  }
  status = FBook.coverImage.empty() ? FZip.Add("OEBPS/" + FCoverFile, Cover())
                                    : FZip.AddStored("OEBPS/" + FCoverFile, FBook.coverImage);
  if (!status.IsOk()) return status;
  return FZip.Finish();
}

std::string EpubWriter::Opf() const {
  const std::string lang = FBook.language;
  std::string opf = kXmlHead;
  opf += "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
         "unique-identifier=\"book-id\" xml:lang=\"" + lang + "\">\n"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "<dc:identifier id=\"book-id\">" + Xml(Utf8ToUtf16(FBook.identifier)) + "</dc:identifier>\n"
         "<dc:title>" + Xml(FBook.title) + "</dc:title>\n";
  if (!FBook.author.empty()) opf += "<dc:creator>" + Xml(FBook.author) + "</dc:creator>\n";
  opf += "<dc:language>" + lang + "</dc:language>\n"
         "<meta property=\"dcterms:modified\">" + FBook.modified + "</meta>\n"
         "<meta name=\"cover\" content=\"cover-image\"/>\n"
         "</metadata>\n<manifest>\n"
         "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
         "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
         "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n"
         "<item id=\"cover-image\" href=\"" + FCoverFile + "\" media-type=\"" + FCoverType +
         "\" properties=\"cover-image\"/>\n";
  for (size_t i = 0; i < FSpine.size(); ++i) {
    opf += "<item id=\"d" + std::to_string(i) + "\" href=\"" + FSpine[i] +
           "\" media-type=\"application/xhtml+xml\"/>\n";
  }
  opf += "</manifest>\n<spine toc=\"ncx\"";
  if (FBook.vertical) opf += " page-progression-direction=\"rtl\"";
  opf += ">\n";
  for (size_t i = 0; i < FSpine.size(); ++i) {
    opf += "<itemref idref=\"d" + std::to_string(i) + "\"/>\n";
  }
  opf += "</spine>\n</package>\n";
  return opf;
}

std::string EpubWriter::Nav() const {
  const std::string lang = FBook.language;
  std::string nav = kXmlHead;
  nav += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"" + lang + "\" lang=\"" +
         lang + "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>目录</title>\n"
         "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n"
         "<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n";
  int depth = 1;
  for (size_t i = 0; i < FToc.size(); ++i) {
    const TocEntry& e = FToc[i];
    nav += "<li><a href=\"" + e.file + "\">" + e.label + "</a>";
    const int next = i + 1 < FToc.size() ? FToc[i + 1].depth : 1;
    if (next > e.depth) {
      nav += "\n<ol>\n";
    } else {
      nav += "</li>\n";
      for (int d = e.depth; d > next; --d) nav += "</ol>\n</li>\n";
    }
    depth = next;
  }
  (void)depth;
  nav += "</ol>\n</nav>\n</body>\n</html>\n";
  return nav;
}

std::string EpubWriter::Ncx() const {
  int maxDepth = 1;
  for (const TocEntry& e : FToc) maxDepth = std::max(maxDepth, e.depth);
  std::string ncx = kXmlHead;
  ncx += "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
         FBook.language + "\">\n<head>\n"
         "<meta name=\"dtb:uid\" content=\"" + Xml(Utf8ToUtf16(FBook.identifier)) + "\"/>\n"
         "<meta name=\"dtb:depth\" content=\"" + std::to_string(maxDepth) + "\"/>\n"
         "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
         "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n"
         "<docTitle><text>" + Xml(FBook.title) + "</text></docTitle>\n<navMap>\n";
  for (size_t i = 0; i < FToc.size(); ++i) {
    const TocEntry& e = FToc[i];
    const std::string n = std::to_string(i + 1);
    ncx += "<navPoint id=\"p" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" + e.label +
           "</text></navLabel><content src=\"" + e.file + "\"/>";
    const int next = i + 1 < FToc.size() ? FToc[i + 1].depth : 1;
    if (next > e.depth) {
      ncx += "\n";
    } else {
      ncx += "</navPoint>\n";
      for (int d = e.depth; d > next; --d) ncx += "</navPoint>\n";
    }
  }
  ncx += "</navMap>\n</ncx>\n";
  return ncx;
}

std::string EpubWriter::Css() const {
  std::string css;
  if (FBook.vertical) {
    css += "html {\n  -epub-writing-mode: vertical-rl;\n  -webkit-writing-mode: vertical-rl;\n"
           "  writing-mode: vertical-rl;\n}\n";
  }
  css += "body {\n  line-height: 1.6;\n}\n"
         "h1, h2, h3, h4, h5, h6 {\n  text-align: center;\n  text-indent: 0;\n  margin: 1em 0;\n}\n"
         "p {\n  margin: 0;\n  text-indent: 2em;\n}\n"
         "p.n {\n  text-indent: 0;\n}\n"
         "p.s {\n  white-space: pre-wrap;\n}\n"
         "nav ol {\n  list-style-type: none;\n}\n";
  return css;
}

std::string EpubWriter::Cover() const {
  // The title in lines of up to 8 characters, in type that fits the page.
  std::vector<std::u16string> lines;
  std::u16string line;
  int inLine = 0;
  for (size_t i = 0; i < FBook.title.size(); ++i) {
    line.push_back(FBook.title[i]);
    if (FBook.title[i] >= 0xD800 && FBook.title[i] <= 0xDBFF && i + 1 < FBook.title.size()) {
      line.push_back(FBook.title[++i]);
    }
    if (++inLine == 8) {
      lines.push_back(std::move(line));
      line.clear();
      inLine = 0;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.size() > 6) {
    lines.resize(6);
    lines.back() += u"…";
  }
  const int size = lines.size() <= 2 ? 64 : 48;
  const int top = 320 - static_cast<int>(lines.size()) * size / 2;
  std::string svg = kXmlHead;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"600\" "
         "height=\"800\" viewBox=\"0 0 600 800\">\n"
         "<rect x=\"0\" y=\"0\" width=\"600\" height=\"800\" fill=\"#f3eddf\"/>\n"
         "<rect x=\"30\" y=\"30\" width=\"540\" height=\"740\" fill=\"none\" "
         "stroke=\"#7a5c3a\" stroke-width=\"4\"/>\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    svg += "<text x=\"300\" y=\"" + std::to_string(top + static_cast<int>(i + 1) * size * 5 / 4) +
           "\" font-size=\"" + std::to_string(size) +
           "\" text-anchor=\"middle\" font-family=\"serif\" fill=\"#3a2a18\">" +
           Xml(lines[i]) + "</text>\n";
  }
  if (!FBook.author.empty()) {
    svg += "<text x=\"300\" y=\"680\" font-size=\"32\" text-anchor=\"middle\" "
           "font-family=\"serif\" fill=\"#3a2a18\">" + Xml(FBook.author) + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace veltrane::ebook
