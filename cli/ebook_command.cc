// veltrane-lib export-epub, and the e-books veltrane-lib import takes beside text files.
#include <chrono>
#include <ctime>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/store_open.h"
#include "ebook/html_tokenizer.h"
#include "ebook/library_books.h"
#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "text/gb18030.h"

namespace veltrane::cli {

// Exports one title and its descendants as an EPUB book from a library opened read-only.
// ExportEpubCommand finds the node, fills an EpubBook from the title, the options and
// UtcTimestamp, and hands it to ExportTitleAsEpub. The identifiers must be loaded before one is
// asked for, and they are saved last.
std::string UtcTimestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order; both fill the local utc instead of
  // the shared buffer std::gmtime returns.
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  // A four-digit year gives 20 characters plus the terminating null.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

int ExportEpubCommand(const std::filesystem::path& library, int32_t position,
                      const std::string& file, const EpubOptions& options, std::ostream& out,
                      std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenStoreForCommand(&store, err, /*readOnly=*/true)) return kExitFailure;
  const Outline::Node* node = store.GetOutline().AtPosition(position);
  if (node == nullptr) {
    err << "veltrane-lib: there is no title " << position << '\n';
    return kExitFailure;
  }
  const std::string name(store.GetOutline().Title(node));
  ebook::BookIdentifiers ids;
  const std::filesystem::path idFile = ebook::BookIdentifiers::FileFor(library);
  ids.Load(Env::Default(), idFile);
  ebook::EpubBook book;
  book.title = text::gb18030::Decode(name);
  book.author = ebook::Utf8ToUtf16(options.author);
  book.language = options.language;
  book.vertical = options.vertical;
  book.identifier = ids.For(name);
  book.modified = UtcTimestamp();
  // Loaded before the export starts, so a picture that cannot be used ends the command before any
  // book is written.
  if (!options.cover.empty()) {
    const Status cover = ebook::LoadCoverImage(
        Env::Default(), std::filesystem::path(std::u8string(options.cover.begin(), options.cover.end())),
        &book.coverImage);
    if (!cover.IsOk()) {
      PrintStoreError(err, cover);
      return kExitFailure;
    }
  }
  Status status = ebook::ExportTitleAsEpub(
      store, node, book, std::filesystem::path(std::u8string(file.begin(), file.end())));
  if (!status.IsOk()) {
    PrintStoreError(err, status);
    return kExitFailure;
  }
  // The identifier is kept only for a book that was written.
  status = ids.Save(Env::Default(), idFile);
  // Only a warning: the book is already written, so the command still returns kExitOk.
  if (!status.IsOk()) err << "veltrane-lib: warning: " << status.ToString() << '\n';
  out << store.GetOutline().SubtreeSize(node) << " titles\t" << file << '\n';
  return kExitOk;
}

}  // namespace veltrane::cli
