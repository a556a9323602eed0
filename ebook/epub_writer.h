// Writes an EPUB 3 book (with the EPUB 2 table of contents, toc.ncx, for older readers) as a
// stream: each chapter is turned into its XHTML document and compressed as it is added, so a
// book of any size never lies whole in memory; only the table of contents is kept to the end.
//
// Texts come in the stored form (GB18030, CR LF between lines). Each line becomes a paragraph:
//   - a line that starts with two full-width spaces "　　" (and has more after them) is an
//     indented paragraph: the style sheet indents its first line by 2 em, the spaces are not
//     written (so the indent is not doubled); other lines are paragraphs without an indent
//     (class "n");
//   - an empty line is an empty paragraph ("<p><br/></p>"), kept as space between paragraphs;
//   - a line whose spaces a reader would collapse (leading or trailing spaces, tabs, runs of
//     spaces) gets class "s", which keeps them ("white-space: pre-wrap");
//   - characters XML cannot hold (control characters other than TAB, bytes that are no
//     GB18030 character, U+FFFE, U+FFFF) are written as U+FFFD, visibly in their place.
// A chapter's document starts with its title as a heading (h2 for a child of the book, h3
// below it, down to h6); the book's own text, when it has one, comes first, under the book's
// title, and is not in the table of contents.
//
// Metadata: dc:title, dc:creator (when there is an author), dc:language, dc:identifier, and
// dcterms:modified. The cover is the given image, or a generated SVG page with the title in
// large type. Vertical books are written top to bottom, right to left ("writing-mode:
// vertical-rl"), their pages progressing right to left.
#ifndef VELTRANE_EBOOK_EPUB_WRITER_H_
#define VELTRANE_EBOOK_EPUB_WRITER_H_

#include <memory>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ebook/zip_writer.h"
#include "library/status.h"

namespace veltrane {
class Env;
}

namespace veltrane::ebook {

struct EpubBook {
  std::u16string title;
  std::u16string author;          // empty: no dc:creator
  std::string language = "zh-CN";
  std::string identifier;         // "urn:uuid:..."
  std::string modified;           // "2026-12-21T19:00:00Z"
  bool vertical = false;
  std::string coverImage;         // PNG or JPEG bytes; empty: the generated cover
};

// Reads a picture the user chose for a cover. Corruption "Cannot use file F as a cover" when it
// is no PNG or JPEG image (the writer would quietly use the generated cover instead), the
// file layer's error when it cannot be read.
Status LoadCoverImage(Env* env, const std::filesystem::path& file, std::string* bytes);

class EpubWriter {
 public:
  EpubWriter(ZipSink* sink, EpubBook book, int level = ZipWriter::kDefaultLevel);
  ~EpubWriter();
  EpubWriter(const EpubWriter&) = delete;
  EpubWriter& operator=(const EpubWriter&) = delete;

  Status Start();
  // The book's own text; only before the first chapter.
  Status AddBookText(std::string_view storedText);
  // A chapter at depth 1 (a child of the book), 2 (its child), ...: each at most one deeper
  // than the chapter before it. title is the stored title (one line).
  Status AddChapter(int depth, std::string_view storedTitle, std::string_view storedText);
  Status Finish();

  // The chapter documents' names, for tests: "text/c1.xhtml", ...
  static std::string ChapterFile(int number);

 private:
  struct TocEntry {
    int depth;
    std::string label;  // UTF-8, escaped
    std::string file;
  };
  Status WriteDocument(const std::string& file, int headingLevel, std::u16string_view title,
                       std::string_view storedText);
  Status Flush(bool force);
  std::string Opf() const;
  std::string Nav() const;
  std::string Ncx() const;
  std::string Css() const;
  std::string Cover() const;
  std::string Xml(std::u16string_view text) const;

  ZipWriter FZip;
  EpubBook FBook;
  std::vector<std::string> FSpine;  // chapter files in reading order
  std::vector<TocEntry> FToc;
  std::string FBuffer;
  std::string FCoverFile;
  std::string FCoverType;
};

// A new random identifier, "urn:uuid:" and a version 4 UUID.
std::string NewBookIdentifier();

// Characters XML cannot hold replaced by U+FFFD; lone surrogates (bytes that were no
// character) too.
std::u16string XmlSafe(std::u16string_view text);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_EPUB_WRITER_H_
