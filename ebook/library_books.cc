/*
 * Moves books between the library and EPUB form and keeps their identifiers. Export walks a
 * title's subtree through the store into an EpubWriter; import first appends the texts as records,
 * then inserts titles with the offsets it got back. The two import steps are joined by position
 * alone: offsets[n] belongs to the n-th title in pre-order, so CollectBookTexts and InsertBook
 * must visit the book in the same order.
 */
#include "ebook/library_books.h"

#include <vector>

#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/reading_positions.h"

namespace veltrane::ebook {
namespace {

constexpr std::string_view kIdHeader = "VELTRANE BOOKID 1\n";

}  // namespace

// On cancel this returns Ok without calling Finish, so the sink then holds an incomplete archive;
// a caller that passes progress has to look at *cancelled as well as the status.
Status WriteTitleAsEpub(LibraryStore& store, const Outline::Node* title, const EpubBook& book,
                        ZipSink* sink, const BookProgress& progress, bool* cancelled, int level) {
  if (cancelled != nullptr) *cancelled = false;
  const Outline& outline = store.GetOutline();
  const int32_t total = outline.SubtreeSize(title);
  EpubWriter writer(sink, book, level);
  Status status = writer.Start();
  if (!status.IsOk()) return status;
  std::string text;
  status = store.LoadTitleText(title, &text);
  if (!status.IsOk()) return status;
  status = writer.AddBookText(text);
  if (!status.IsOk()) return status;
  int32_t done = 1;
  if (progress && !progress(done, total)) {
    if (cancelled != nullptr) *cancelled = true;
    return Status::Ok();
  }
  const int32_t base = outline.Depth(title);
  int32_t depth = base;
  const Outline::Node* node = title;
  // total counts the title itself, already written, so with total 4 the loop runs for done 1, 2
  // and 3 and reports 2, 3 and 4. The count is also what stops the walk from leaving the subtree.
  // Depths are passed relative to the title: with base 2, a node at depth 3 becomes level 1.
  for (; done < total; ++done) {
    node = outline.Next(node, &depth);
    status = store.LoadTitleText(node, &text);
    if (!status.IsOk()) return status;
    status = writer.AddChapter(depth - base, outline.Title(node), text);
    if (!status.IsOk()) return status;
    if (progress && !progress(done + 1, total)) {
      if (cancelled != nullptr) *cancelled = true;
      return Status::Ok();
    }
  }
  return writer.Finish();
}

Status ExportTitleAsEpub(LibraryStore& store, const Outline::Node* title, const EpubBook& book,
                         const std::filesystem::path& file, const BookProgress& progress,
                         bool* cancelled) {
  FileZipSink sink(file);
  Status status = sink.Open();
  if (!status.IsOk()) return status;
  // A local flag, because cancelled may be null and a cancelled export, whose status is Ok, must
  // still skip Commit.
  bool stopped = false;
  status = WriteTitleAsEpub(store, title, book, &sink, progress, &stopped);
  if (cancelled != nullptr) *cancelled = stopped;
  if (!status.IsOk() || stopped) return status;
  return sink.Commit();
}

// The views point into book, which must stay unchanged until the texts are stored.
void CollectBookTexts(const BookTitle& book, std::vector<std::string_view>* texts) {
  texts->push_back(book.text);
  for (const BookTitle& child : book.children) CollectBookTexts(child, texts);
}

namespace {

// next is shared by the whole recursion: for a book with children A (holding A1) and B, offsets[0]
// to offsets[3] go to the book, A, A1 and B.
Outline::Node* InsertBook(Outline& outline, Outline::Node* parent, int32_t row,
                          const BookTitle& book, const std::vector<int32_t>& offsets,
                          size_t* next) {
  Outline::Node* node = outline.Insert(parent, row, book.name, offsets[(*next)++]);
  int32_t childRow = 0;
  for (const BookTitle& child : book.children) {
    InsertBook(outline, node, childRow++, child, offsets, next);
  }
  return node;
}

}  // namespace

Status StoreBookTexts(LibraryStore& store, const std::vector<const BookTitle*>& titles,
                      std::vector<int32_t>* offsets) {
  std::vector<std::string_view> texts;
  for (const BookTitle* title : titles) CollectBookTexts(*title, &texts);
  return store.AppendTexts(texts, offsets);
}

void InsertBookTitles(Outline& outline, Outline::Node* parent, int32_t row,
                      const std::vector<const BookTitle*>& titles,
                      const std::vector<int32_t>& offsets, std::vector<Outline::Node*>* added) {
  size_t next = 0;
  for (const BookTitle* title : titles) {
    Outline::Node* node = InsertBook(outline, parent, row++, *title, offsets, &next);
    if (added != nullptr) added->push_back(node);
  }
}

Status AddBookToLibrary(LibraryStore& store, Outline::Node* parent, int32_t row,
                        const BookTitle& book, Outline::Node** added) {
  std::vector<int32_t> offsets;
  Status status = StoreBookTexts(store, {&book}, &offsets);
  if (!status.IsOk()) return status;
  std::vector<Outline::Node*> tops;
  InsertBookTitles(store.GetOutline(), parent, row, {&book}, offsets, &tops);
  store.MarkOutlineChanged();
  status = store.SaveOutline();
  if (!status.IsOk()) {
    // The titles are in memory already, so a failed save has to take them out again; *added is
    // then left unset.
    store.RemoveTitle(tops.front());
    return status;
  }
  if (added != nullptr) *added = tops.front();
  return Status::Ok();
}

std::filesystem::path BookIdentifiers::FileFor(const std::filesystem::path& outline) {
  return DerivePath(outline, "bid");
}

void BookIdentifiers::Load(Env* env, const std::filesystem::path& file) {
  FIds.clear();
  std::string bytes;
  if (!env->ReadFile(file, &bytes).IsOk() || bytes.compare(0, kIdHeader.size(), kIdHeader) != 0) {
    return;
  }
  size_t at = kIdHeader.size();
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // a torn last line is left out
    const std::string_view line = std::string_view(bytes).substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t');
    // The split is at the first tab, so a name may itself hold tabs. Of two lines with the same
    // name the later wins.
    if (tab == std::string_view::npos || line.substr(0, 9) != "urn:uuid:") continue;
    FIds[std::string(line.substr(tab + 1))] = std::string(line.substr(0, tab));
  }
}

Status BookIdentifiers::Save(Env* env, const std::filesystem::path& file) const {
  std::string bytes(kIdHeader);
  for (const auto& [name, id] : FIds) bytes += id + "\t" + name + "\n";
  return ReadingPositions::Write(env, file, bytes);
}

std::string BookIdentifiers::For(const std::string& titleName) {
  // operator[] adds an empty entry for an unknown name, which is then filled; it reaches the disk
  // when Save is next called.
  std::string& id = FIds[titleName];
  if (id.empty()) id = NewBookIdentifier();
  return id;
}

}  // namespace veltrane::ebook
