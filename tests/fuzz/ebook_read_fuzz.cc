// The e-book readers on any bytes: an EPUB (with a few entries that make a book of the input
// when it is no zip, so that the package and document readers are reached too) and an HTML file.
// Nothing may crash, leak or hang, and whatever is read must be a well-formed stored text: no
// NUL, and every line ending in CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ebook/book_reader.h"
#include "ebook/html_tokenizer.h"
#include "ebook/zip_writer.h"

namespace {

void CheckStored(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') __builtin_trap();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
  }
}

void Check(const veltrane::ebook::BookTitle& title) {
  CheckStored(title.text);
  if (title.name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) __builtin_trap();
  for (const auto& child : title.children) Check(child);
}

// The input cut in three: a package document, a table of contents and a content document.
std::string BookOf(std::string_view data) {
  const size_t third = data.size() / 3;
  veltrane::ebook::StringZipSink sink;
  veltrane::ebook::ZipWriter zip(&sink, 1);
  (void)zip.AddStored("mimetype", "application/epub+zip");
  (void)zip.Add("META-INF/container.xml",
                "<container><rootfiles><rootfile full-path='o/p.opf'/></rootfiles></container>");
  (void)zip.Add("o/p.opf",
                "<package><metadata><title xmlns='http://purl.org/dc/elements/1.1/'>t</title>"
                "</metadata><manifest><item id='n' href='n.xhtml' properties='nav'/>"
                "<item id='x' href='toc.ncx' media-type='application/x-dtbncx+xml'/>"
                "<item id='a' href='a.xhtml'/><item id='b' href='b.xhtml'/></manifest>"
                "<spine toc='x'><itemref idref='a'/><itemref idref='b'/></spine>" +
                    std::string(data.substr(0, third)) + "</package>");
  (void)zip.Add("o/n.xhtml", data.substr(third, third));
  (void)zip.Add("o/toc.ncx", data.substr(third, third));
  (void)zip.Add("o/a.xhtml", data.substr(2 * third));
  (void)zip.Add("o/b.xhtml", "<p id='x'>b</p>");
  (void)zip.Finish();
  return sink.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  veltrane::ebook::BookTitle book;
  std::vector<std::string> warnings;
  if (veltrane::ebook::ReadEpub(data, "fuzz.epub", &book, &warnings).IsOk()) Check(book);
  if (veltrane::ebook::ReadEpub(BookOf(data), "fuzz.epub", &book, &warnings).IsOk()) Check(book);
  if (veltrane::ebook::ReadHtml(data, "fuzz", &book).IsOk()) Check(book);
  return 0;
}
