// Reading e-books as titles: an EPUB becomes one title with a child per entry of its table of
// contents, an HTML file one title with its text.
//
// EPUB: the title is the book's dc:title. The table of contents is the EPUB 3 navigation
// document's "toc" nav, or else the EPUB 2 toc.ncx; its entries become the children, nested as
// it nests them. The text of an entry runs from where the entry points (a document, or an
// element in it) to where the next entry points, in reading order (the spine): documents that
// no entry names join the entry before them; what comes before the first entry is the book's
// own text. A part that begins with a heading naming the title it goes to does not repeat that
// heading in the text. A book whose table of contents is one entry named as the book is one
// title. Documents the book calls its cover are left out. Each text is the plain text of its
// part (html_text.h), lines joined by CR LF, in the stored form (GB18030).
// Bad input is refused with a clear error and nothing read: not a zip, a damaged zip, unsafe
// names or parts that expand too far (zip_reader.h), no container or package document, a
// package that names no readable document, DRM (an encryption.xml that names the book's
// content: "该电子书受 DRM 保护，无法导入"). XML that is broken part way is read as far as it
// can be; what could not be read is listed in the warnings.
//
// HTML: one title named after the document's <title> (or the given name when it has none); its
// encoding from its byte order mark, else its <meta charset> (or http-equiv content type), else
// detection (text/encoding_detect.h). Bytes that are no character of that encoding are kept as
// they are, as every text file's are.
#ifndef VELTRANE_EBOOK_BOOK_READER_H_
#define VELTRANE_EBOOK_BOOK_READER_H_

#include <string>
#include <string_view>
#include <vector>

#include "library/status.h"

namespace veltrane::ebook {

// One title of an imported book, in the stored form.
struct BookTitle {
  std::string name;
  std::string text;
  std::vector<BookTitle> children;
};

inline constexpr const char* kDrmMessage = "该电子书受 DRM 保护，无法导入";

// bytes: the whole .epub file; fileName names it in the messages.
Status ReadEpub(std::string_view bytes, const std::string& fileName, BookTitle* book,
                std::vector<std::string>* warnings);

// fallbackName (stored form): the title's name when the document has no <title>.
Status ReadHtml(std::string_view bytes, const std::string& fallbackName, BookTitle* book);

// Whether a file is read as an e-book by its name: ".epub", or ".html"/".htm" (any case).
enum class BookKind { kNone, kEpub, kHtml };
BookKind BookKindOf(std::string_view fileName);

// Text with "\n" between lines in the stored form: CR LF between lines, NULs dropped.
std::string LinesToStored(std::u16string_view text);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_BOOK_READER_H_
