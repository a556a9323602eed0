#include "ebook/book_reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "ebook/html_text.h"
#include "ebook/html_tokenizer.h"
#include "ebook/zip_reader.h"
#include "text/encoding_detect.h"
#include "text/file_encoding.h"
#include "text/gb18030.h"

namespace veltrane::ebook {
namespace {

struct ManifestItem {
  std::string href;  // resolved: a name inside the archive
  std::string mediaType;
  std::string properties;
};

struct TocEntry {
  int depth = 1;
  std::u16string label;
  std::string file;        // resolved
  std::u16string anchor;   // empty: the document's start
};

std::u16string Utf16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
std::string Utf8(const QStringView s) { return s.toString().toStdString(); }

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// href (relative to folder, as a book's documents write them) as a name inside the archive;
// nothing when it leaves the archive or is an address elsewhere.
std::optional<std::string> Resolve(const std::string& folder, std::string_view href,
                                   std::u16string* anchor = nullptr) {
  const size_t hash = href.find('#');
  if (anchor != nullptr) {
    *anchor = hash == std::string_view::npos
                  ? std::u16string()
                  : Utf8ToUtf16(PercentDecode(href.substr(hash + 1)));
  }
  std::string path = PercentDecode(href.substr(0, hash));
  if (path.find("://") != std::string::npos || path.rfind("mailto:", 0) == 0) return std::nullopt;
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  else path = folder + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string XmlError(const std::string& part, const QXmlStreamReader& xml) {
  return part + ": " + xml.errorString().toStdString() + " (line " +
         std::to_string(xml.lineNumber()) + "); read up to there";
}

QXmlStreamReader XmlOf(const std::string& bytes) {
  return QXmlStreamReader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

class EpubReader {
 public:
  EpubReader(std::string fileName, std::vector<std::string>* warnings)
      : FFileName(std::move(fileName)), FWarnings(warnings) {}

  Status Read(std::string_view bytes, BookTitle* book);

 private:
  Status Damaged(std::string reason) const { return FZip.Damaged(std::move(reason)); }
  void Warn(std::string what) { FWarnings->push_back(FFileName + ": " + std::move(what)); }
  Status CheckDrm();
  Status ReadPackage(const std::string& opfName);
  void ReadNav(const std::string& name);
  void ReadNcx(const std::string& name);
  std::u16string DecodeDocument(const std::string& bytes) const;
  std::u16string StyleSheet(const std::string& folder, std::u16string_view href) const;

  std::string FFileName;
  std::vector<std::string>* FWarnings;
  ZipReader FZip;
  std::u16string FTitle;
  std::map<std::string, ManifestItem> FManifest;  // by id
  std::vector<std::string> FSpine;                 // resolved names
  std::string FNcxId;
  std::set<std::string> FCovers;                   // documents named as the cover
  std::vector<TocEntry> FToc;
};

Status EpubReader::CheckDrm() {
  const ZipEntry* encryption = FZip.Find("META-INF/encryption.xml");
  if (encryption == nullptr) return Status::Ok();
  std::string bytes;
  Status status = FZip.Read(*encryption, &bytes);
  if (!status.IsOk()) return status;
  // Fonts may be obfuscated (a publisher's way of binding them to the book), which keeps no
  // reader from the text; any other encrypted resource is the book's content.
  QXmlStreamReader xml = XmlOf(bytes);
  QString algorithm;
  bool content = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"EncryptionMethod") {
      algorithm = xml.attributes().value(QLatin1String("Algorithm")).toString();
    } else if (xml.name() == u"CipherReference") {
      const bool font = algorithm == u"http://www.idpf.org/2008/embedding" ||
                        algorithm == u"http://ns.adobe.com/pdf/enc#RC";
      if (!font) content = true;
    }
  }
  if (content || xml.hasError()) return Status::InvalidArgument(kDrmMessage, FFileName);
  return Status::Ok();
}

Status EpubReader::ReadPackage(const std::string& opfName) {
  std::string bytes;
  Status status = FZip.Read(opfName, &bytes);
  if (!status.IsOk()) return Damaged("the package document " + opfName + " is missing or damaged");
  const std::string folder = Folder(opfName);
  QXmlStreamReader xml = XmlOf(bytes);
  std::vector<std::pair<std::string, bool>> spineIds;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QStringView name = xml.name();
    const QXmlStreamAttributes a = xml.attributes();
    if (name == u"title" && FTitle.empty() && xml.namespaceUri() == u"http://purl.org/dc/elements/1.1/") {
      FTitle = CollapseSpaces(Utf16(xml.readElementText(QXmlStreamReader::IncludeChildElements)));
    } else if (name == u"item") {
      const std::optional<std::string> href = Resolve(folder, Utf8(a.value(QLatin1String("href"))));
      if (!href) {
        Warn("the package names a file outside the book: " + Utf8(a.value(QLatin1String("href"))));
        continue;
      }
      FManifest[Utf8(a.value(QLatin1String("id")))] =
          ManifestItem{*href, Utf8(a.value(QLatin1String("media-type"))), Utf8(a.value(QLatin1String("properties")))};
    } else if (name == u"spine") {
      FNcxId = Utf8(a.value(QLatin1String("toc")));
    } else if (name == u"itemref") {
      spineIds.emplace_back(Utf8(a.value(QLatin1String("idref"))), a.value(QLatin1String("linear")) != u"no");
    } else if (name == u"reference" && a.value(QLatin1String("type")) == u"cover") {
      if (auto href = Resolve(folder, Utf8(a.value(QLatin1String("href"))))) FCovers.insert(*href);
    }
  }
  if (xml.hasError()) Warn(XmlError(opfName, xml));
  // Documents out of the reading order (notes, pop-ups) are left out, unless that leaves none.
  const bool anyLinear = std::any_of(spineIds.begin(), spineIds.end(),
                                     [](const auto& item) { return item.second; });
  for (const auto& [id, linear] : spineIds) {
    auto it = FManifest.find(id);
    if (it == FManifest.end()) {
      Warn("the reading order names an unknown item " + id);
      continue;
    }
    if (linear || !anyLinear) FSpine.push_back(it->second.href);
  }
  if (FSpine.empty()) return Damaged("the package document " + opfName + " names no document to read");
  return Status::Ok();
}

void EpubReader::ReadNav(const std::string& name) {
  std::string bytes;
  if (!FZip.Read(name, &bytes).IsOk()) {
    Warn("the table of contents " + name + " cannot be read");
    return;
  }
  const std::string folder = Folder(name);
  const std::u16string html = DecodeDocument(bytes);
  HtmlTokenizer tokenizer(html);
  HtmlToken token;
  int navDepth = 0;     // open <nav> elements inside the toc nav, the toc nav included
  int listDepth = 0;    // open <ol> inside it
  bool inLabel = false;
  bool inLandmarks = false;
  std::u16string label;
  while (tokenizer.Next(&token)) {
    if (token.kind == HtmlToken::Kind::kStart && token.name == u"nav") {
      const std::u16string* type = token.Attribute(u"epub:type");
      const bool toc = type != nullptr && (u" " + *type + u" ").find(u" toc ") != std::u16string::npos;
      const bool landmarks = type != nullptr && type->find(u"landmarks") != std::u16string::npos;
      if (navDepth > 0) ++navDepth;
      else if (toc && FToc.empty()) navDepth = 1;
      else if (landmarks) inLandmarks = true;
      continue;
    }
    if (inLandmarks) {
      if (token.kind == HtmlToken::Kind::kStart && token.name == u"a") {
        const std::u16string* type = token.Attribute(u"epub:type");
        const std::u16string* href = token.Attribute(u"href");
        if (type != nullptr && href != nullptr && type->find(u"cover") != std::u16string::npos) {
          if (auto file = Resolve(folder, Utf16ToUtf8(*href))) FCovers.insert(*file);
        }
      } else if (token.kind == HtmlToken::Kind::kEnd && token.name == u"nav") {
        inLandmarks = false;
      }
      continue;
    }
    if (navDepth == 0) continue;
    if (token.kind == HtmlToken::Kind::kEnd && token.name == u"nav") {
      if (--navDepth == 0) break;
      continue;
    }
    if (token.kind == HtmlToken::Kind::kStart) {
      if (token.name == u"ol") ++listDepth;
      if (token.name == u"li" && listDepth > 0) {
        FToc.push_back(TocEntry{listDepth, {}, {}, {}});
        label.clear();
      }
      if ((token.name == u"a" || token.name == u"span") && !FToc.empty() && FToc.back().label.empty() && !inLabel) {
        inLabel = true;
        label.clear();
        if (const std::u16string* href = token.Attribute(u"href")) {
          std::u16string anchor;
          if (auto file = Resolve(folder, Utf16ToUtf8(*href), &anchor)) {
            FToc.back().file = *file;
            FToc.back().anchor = anchor;
          }
        }
      }
      if (inLabel && (token.name == u"img")) {
        if (const std::u16string* alt = token.Attribute(u"alt")) label += *alt;
      }
    } else if (token.kind == HtmlToken::Kind::kEnd) {
      if (token.name == u"ol" && listDepth > 0) --listDepth;
      if ((token.name == u"a" || token.name == u"span") && inLabel) {
        inLabel = false;
        FToc.back().label = CollapseSpaces(label);
      }
    } else if (inLabel) {
      label += token.text;
    }
  }
}

void EpubReader::ReadNcx(const std::string& name) {
  std::string bytes;
  if (!FZip.Read(name, &bytes).IsOk()) {
    Warn("the table of contents " + name + " cannot be read");
    return;
  }
  const std::string folder = Folder(name);
  QXmlStreamReader xml = XmlOf(bytes);
  int depth = 0;
  bool inNavMap = false;
  bool inLabel = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType type = xml.readNext();
    if (type == QXmlStreamReader::StartElement) {
      const QStringView n = xml.name();
      if (n == u"navMap") inNavMap = true;
      if (!inNavMap) continue;
      if (n == u"navPoint") {
        ++depth;
        FToc.push_back(TocEntry{depth, {}, {}, {}});
      } else if (n == u"navLabel") {
        inLabel = true;
      } else if (n == u"text" && inLabel && !FToc.empty() && FToc.back().label.empty()) {
        FToc.back().label = CollapseSpaces(Utf16(xml.readElementText(QXmlStreamReader::IncludeChildElements)));
      } else if (n == u"content" && !FToc.empty() && depth > 0) {
        std::u16string anchor;
        if (auto file = Resolve(folder, Utf8(xml.attributes().value(QLatin1String("src"))), &anchor)) {
          FToc.back().file = *file;
          FToc.back().anchor = anchor;
        }
      }
    } else if (type == QXmlStreamReader::EndElement) {
      const QStringView n = xml.name();
      if (n == u"navPoint" && depth > 0) --depth;
      if (n == u"navLabel") inLabel = false;
      if (n == u"navMap") inNavMap = false;
    }
  }
  if (xml.hasError()) Warn(XmlError(name, xml));
}

std::u16string EpubReader::DecodeDocument(const std::string& bytes) const {
  if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const QString text = text::DecodeFileText(std::string_view(bytes).substr(2),
                                              bytes[0] == '\xFF' ? text::TextEncoding::kUtf16Le
                                                                 : text::TextEncoding::kUtf16Be);
    return Utf16(text);
  }
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // An XML declaration may name a Chinese code page (books made by old tools).
  if (body.substr(0, 5) == "<?xml") {
    const std::string declaration(body.substr(0, std::min<size_t>(body.find("?>"), 200)));
    std::string lower;
    for (char c : declaration) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.find("gb2312") != std::string::npos || lower.find("gbk") != std::string::npos ||
        lower.find("gb18030") != std::string::npos) {
      return Utf16(text::DecodeFileText(body, text::TextEncoding::kGb18030));
    }
    if (lower.find("big5") != std::string::npos) {
      return Utf16(text::DecodeFileText(body, text::TextEncoding::kBig5));
    }
  }
  return Utf8ToUtf16(body);
}

std::u16string EpubReader::StyleSheet(const std::string& folder, std::u16string_view href) const {
  const std::optional<std::string> name = Resolve(folder, Utf16ToUtf8(href));
  std::string bytes;
  if (!name || !FZip.Read(*name, &bytes).IsOk()) return {};
  return DecodeDocument(bytes);
}

// The lines of a part without a first heading that names its title.
void DropRepeatedHeading(std::vector<TextLine>* lines, std::u16string_view name) {
  if (!lines->empty() && lines->front().heading &&
      CollapseSpaces(lines->front().text) == CollapseSpaces(name)) {
    lines->erase(lines->begin());
  }
}

// A title is one line without NUL: line ends and NULs in a name become spaces.
std::string NameToStored(std::u16string_view name) {
  std::u16string one(name);
  for (char16_t& c : one) {
    if (c == u'\n' || c == u'\r' || c == 0) c = u' ';
  }
  return text::gb18030::Encode(one);
}

Status EpubReader::Read(std::string_view bytes, BookTitle* book) {
  Status status = FZip.Open(bytes, FFileName);
  if (!status.IsOk()) return status;
  status = CheckDrm();
  if (!status.IsOk()) return status;
  std::string container;
  status = FZip.Read("META-INF/container.xml", &container);
  if (!status.IsOk()) {
    return status.IsNotFound() ? Damaged("not an EPUB book (no META-INF/container.xml)") : status;
  }
  std::string opfName;
  {
    QXmlStreamReader xml = XmlOf(container);
    while (!xml.atEnd() && opfName.empty()) {
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"rootfile") {
        if (auto name = Resolve("", Utf8(xml.attributes().value(QLatin1String("full-path"))))) opfName = *name;
      }
    }
  }
  if (opfName.empty()) return Damaged("META-INF/container.xml names no package document");
  status = ReadPackage(opfName);
  if (!status.IsOk()) return status;

  for (const auto& [id, item] : FManifest) {
    if (item.properties.find("nav") != std::string::npos &&
        (" " + item.properties + " ").find(" nav ") != std::string::npos) {
      ReadNav(item.href);
      break;
    }
  }
  if (FToc.empty()) {
    auto ncx = FManifest.find(FNcxId);
    if (ncx == FManifest.end()) {
      for (auto it = FManifest.begin(); it != FManifest.end(); ++it) {
        if (it->second.mediaType == "application/x-dtbncx+xml") ncx = it;
      }
    }
    if (ncx != FManifest.end()) ReadNcx(ncx->second.href);
  }
  // Entries without a place to point at still become titles; their text stays empty.
  if (FTitle.empty()) FTitle = Utf8ToUtf16(FFileName.substr(FFileName.find_last_of("/\\") + 1));

  // Where each entry starts: a document, or an element of one.
  std::map<std::string, std::set<std::u16string>> anchors;
  std::map<std::pair<std::string, std::u16string>, size_t> entryAt;
  for (size_t i = 0; i < FToc.size(); ++i) {
    if (FToc[i].file.empty()) continue;
    if (!FToc[i].anchor.empty()) anchors[FToc[i].file].insert(FToc[i].anchor);
    entryAt.emplace(std::make_pair(FToc[i].file, FToc[i].anchor), i);
  }
  // Texts are converted to the stored form as their lines come, so the book is never held
  // twice (as Unicode lines and as stored bytes).
  struct Collected {
    std::string stored;
    bool any = false;  // a line was added (the first line may be empty)
    void Add(std::vector<TextLine>&& lines) {
      for (TextLine& line : lines) {
        if (any) stored += "\r\n";
        any = true;
        stored += LinesToStored(line.text);
        std::u16string().swap(line.text);
      }
    }
  };
  std::vector<Collected> texts(FToc.size());
  std::vector<bool> started(FToc.size(), false);
  Collected own;
  std::optional<size_t> currentEntry;
  auto add = [&](std::vector<TextLine>&& lines, std::optional<size_t> entry, bool starts) {
    Collected& target = entry ? texts[*entry] : own;
    if (starts && entry && !started[*entry]) {
      started[*entry] = true;
      DropRepeatedHeading(&lines, FToc[*entry].label);
    } else if (!entry && !target.any) {
      DropRepeatedHeading(&lines, FTitle);
    }
    target.Add(std::move(lines));
  };
  for (const std::string& file : FSpine) {
    if (FCovers.count(file) != 0) {
      // The cover's text is left out, but an entry that points at it still begins there.
      auto entry = entryAt.find(std::make_pair(file, std::u16string()));
      if (entry != entryAt.end()) {
        currentEntry = entry->second;
        started[entry->second] = true;
      }
      continue;
    }
    std::string bytes;
    const Status read = FZip.Read(file, &bytes);
    if (!read.IsOk()) {
      Warn("the document " + file + " cannot be read (" + read.Reason() + ")");
      continue;
    }
    const std::string folder = Folder(file);
    const std::u16string html = DecodeDocument(bytes);
    bytes.clear();
    auto found = anchors.find(file);
    HtmlText text = HtmlToText(html, found == anchors.end() ? std::set<std::u16string>{} : found->second,
                               [&](std::u16string_view href) { return StyleSheet(folder, href); });
    for (TextPart& part : text.parts) {
      auto entry = entryAt.find(std::make_pair(file, part.anchor));
      const bool starts = entry != entryAt.end();
      if (starts) currentEntry = entry->second;
      add(std::move(part.lines), currentEntry, starts);
    }
  }
  book->name = NameToStored(FTitle);
  book->children.clear();
  // A table of contents that is just the book's own title: one title.
  if (FToc.size() == 1 && CollapseSpaces(FToc[0].label) == FTitle) {
    if (own.any && texts[0].any) own.stored += "\r\n";
    own.stored += texts[0].stored;
    FToc.clear();
  }
  book->text = std::move(own.stored);
  // The entries as a tree: each entry's parent is the nearest entry before it one level up.
  std::vector<BookTitle*> path{book};
  for (size_t i = 0; i < FToc.size(); ++i) {
    const size_t depth = std::clamp<size_t>(static_cast<size_t>(std::max(FToc[i].depth, 1)), 1, path.size());
    path.resize(depth);
    BookTitle child;
    child.name = NameToStored(FToc[i].label);
    child.text = std::move(texts[i].stored);
    path.back()->children.push_back(std::move(child));
    path.push_back(&path.back()->children.back());
  }
  return Status::Ok();
}

}  // namespace

std::string LinesToStored(std::u16string_view text) {
  std::u16string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char16_t c : text) {
    if (c == u'\n') crlf.push_back(u'\r');
    if (c != 0) crlf.push_back(c);
  }
  return text::gb18030::Encode(crlf);
}

BookKind BookKindOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return BookKind::kNone;
  std::string ext;
  for (char c : fileName.substr(dot + 1)) ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (ext == "epub") return BookKind::kEpub;
  if (ext == "html" || ext == "htm" || ext == "xhtml") return BookKind::kHtml;
  return BookKind::kNone;
}

Status ReadEpub(std::string_view bytes, const std::string& fileName, BookTitle* book,
                std::vector<std::string>* warnings) {
  BookTitle result;
  std::vector<std::string> found;
  EpubReader reader(fileName, &found);
  Status status = reader.Read(bytes, &result);
  if (!status.IsOk()) return status;
  *book = std::move(result);
  if (warnings != nullptr) *warnings = std::move(found);
  return Status::Ok();
}

Status ReadHtml(std::string_view bytes, const std::string& fallbackName, BookTitle* book) {
  text::TextEncoding encoding = text::TextEncoding::kDetect;
  size_t bom = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = text::TextEncoding::kUtf8;
    bom = 3;
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = text::TextEncoding::kUtf16Le;
    bom = 2;
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = text::TextEncoding::kUtf16Be;
    bom = 2;
  } else {
    // <meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=...">, in
    // the first few kilobytes as browsers look for it.
    std::string head(bytes.substr(0, 4096));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = head.find("charset");
    while (at != std::string::npos) {
      size_t v = at + 7;
      while (v < head.size() && (head[v] == ' ' || head[v] == '=' || head[v] == '"' || head[v] == '\'')) ++v;
      size_t end = v;
      while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_')) ++end;
      if (end > v && head[at + 7] != '-') {
        if (auto named = text::ParseEncodingName(head.substr(v, end - v))) {
          encoding = *named;
          break;
        }
      }
      at = head.find("charset", at + 7);
    }
  }
  std::string_view body = bytes.substr(bom);
  if (encoding == text::TextEncoding::kDetect || encoding == text::TextEncoding::kUtf16) {
    const text::EncodingGuess guess = text::ResolveEncoding(body.substr(0, text::kDetectWindow), encoding);
    encoding = guess.FEncoding;
    body.remove_prefix(guess.FBomLength);
  }
  const QString decoded = text::DecodeFileText(body, encoding);
  const HtmlText text = HtmlToText(Utf16(decoded));
  BookTitle result;
  result.name = text.title.empty() ? fallbackName : NameToStored(text.title);
  std::vector<TextLine> lines;
  for (const TextPart& part : text.parts) lines.insert(lines.end(), part.lines.begin(), part.lines.end());
  result.text = LinesToStored(JoinLines(lines));
  *book = std::move(result);
  return Status::Ok();
}

}  // namespace veltrane::ebook
