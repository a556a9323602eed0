// E-books and the library: a title with its descendants written as an EPUB, an imported book
// stored as titles, and the book identifiers kept beside the library.
#ifndef VELTRANE_EBOOK_LIBRARY_BOOKS_H_
#define VELTRANE_EBOOK_LIBRARY_BOOKS_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ebook/book_reader.h"
#include "ebook/epub_writer.h"
#include "library/outline.h"
#include "library/status.h"

namespace veltrane {
class Env;
class LibraryStore;
}

namespace veltrane::ebook {

// Called after each title written with the titles done and their total; false cancels.
using BookProgress = std::function<bool(int32_t done, int32_t total)>;

// Writes title (the book: its text first, then every descendant as a chapter, nested as in
// the outline) to file, created or replaced only once it is whole: a failed or cancelled
// export leaves an old file of that name as it was. Texts are loaded one at a time. On
// cancel *cancelled is set and the status is Ok.
Status ExportTitleAsEpub(LibraryStore& store, const Outline::Node* title, const EpubBook& book,
                         const std::filesystem::path& file, const BookProgress& progress = {},
                         bool* cancelled = nullptr);

// The same into any sink (tests, benchmarks).
Status WriteTitleAsEpub(LibraryStore& store, const Outline::Node* title, const EpubBook& book,
                        ZipSink* sink, const BookProgress& progress = {}, bool* cancelled = nullptr,
                        int level = ZipWriter::kDefaultLevel);

// Stores book as new titles: the book as child `row` of parent (nullptr: the top level), its
// children under it. The texts are appended as records first, then the titles and the outline
// are committed as one change: on a failure nothing of the book is left in the outline.
// *added (may be null) receives the book's title.
Status AddBookToLibrary(LibraryStore& store, Outline::Node* parent, int32_t row,
                        const BookTitle& book, Outline::Node** added = nullptr);

// Every text of a book in pre-order (the book first), for storing them in one go.
void CollectBookTexts(const BookTitle& book, std::vector<std::string_view>* texts);

// The two steps of AddBookToLibrary, for a window that tells its views about the new rows:
// the texts of titles (each with its subtree, in pre-order) appended as records (synced, named
// by no title yet), then the titles inserted as children row, row+1, ... of parent, in memory
// only (the caller commits the outline). added receives the inserted tops.
Status StoreBookTexts(LibraryStore& store, const std::vector<const BookTitle*>& titles,
                      std::vector<int32_t>* offsets);
void InsertBookTitles(Outline& outline, Outline::Node* parent, int32_t row,
                      const std::vector<const BookTitle*>& titles,
                      const std::vector<int32_t>& offsets, std::vector<Outline::Node*>* added);

// The identifier an exported book carries, kept per title (by its name) in a side file beside
// the library ("X.tre" -> "X.bid"), so that a book exported again replaces the old one on a
// reader instead of appearing twice. A missing or damaged file reads as no identifiers.
// File: "VELTRANE BOOKID 1\n", then one line per title: the identifier, a TAB, the title's
// stored bytes, "\n".
class BookIdentifiers {
 public:
  static std::filesystem::path FileFor(const std::filesystem::path& outline);
  void Load(Env* env, const std::filesystem::path& file);
  Status Save(Env* env, const std::filesystem::path& file) const;
  // The identifier for the title's name, made (and remembered) when there is none.
  std::string For(const std::string& titleName);

 private:
  std::map<std::string, std::string> FIds;
};

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_LIBRARY_BOOKS_H_
