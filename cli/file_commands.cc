// veltrane-lib import and export: text files in and out of a library from a shell, through the
// same loading and saving code as the program's Append and Export.
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <QFile>

#include "cli/commands.h"
#include "cli/store_open.h"
#include "ebook/book_reader.h"
#include "ebook/library_books.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "text/encoding_detect.h"
#include "text/text_file.h"
#include "text/title_name.h"

namespace veltrane::cli {
namespace {

// Reads the file by its bytes, so that a name that is no valid UTF-8 opens too.
bool ReadWholeFile(const std::string& file, std::string* bytes, std::ostream& err) {
  std::error_code ec;
  // The argument's bytes are UTF-8 on Windows (main_windows.cc), the name's own bytes elsewhere.
  const std::filesystem::path path(std::u8string(file.begin(), file.end()));
  std::ifstream in(path, std::ios::binary);
  if (std::filesystem::is_directory(path, ec) || !in) {
    err << "veltrane-lib: Cannot open file " << file << '\n';
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << "veltrane-lib: Cannot open file " << file << " (read error)\n";
    return false;
  }
  return true;
}

}  // namespace

int ImportCommand(const std::filesystem::path& library, const std::vector<std::string>& files,
                  text::TextEncoding encoding, std::ostream& out, std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenStoreForCommand(&store, err)) return kExitFailure;
  for (const std::string& file : files) {
    std::string bytes;
    // Files are read before their title is made: a file that cannot be read adds nothing.
    if (!ReadWholeFile(file, &bytes, err)) return kExitFailure;
    const ebook::BookKind kind = ebook::BookKindOf(file);
    if (kind != ebook::BookKind::kNone) {
      ebook::BookTitle book;
      std::vector<std::string> warnings;
      Status status = kind == ebook::BookKind::kEpub
                          ? ebook::ReadEpub(bytes, file, &book, &warnings)
                          : ebook::ReadHtml(bytes, text::ExtractTitleNameFromBytes(file), &book);
      for (const std::string& warning : warnings) err << "veltrane-lib: warning: " << warning << '\n';
      bytes.clear();
      Outline::Node* node = nullptr;
      if (status.IsOk()) {
        status = ebook::AddBookToLibrary(store, nullptr, store.GetOutline().ChildCount(nullptr),
                                         book, &node);
      }
      if (!status.IsOk()) {
        PrintStoreError(err, status);
        return kExitFailure;
      }
      out << store.GetOutline().PositionOf(node) << '\t'
          << (kind == ebook::BookKind::kEpub ? "EPUB" : "HTML") << '\t' << file << '\n';
      continue;
    }
    const std::string stored = text::TextFileToStored(bytes, encoding);
    const text::EncodingGuess used = text::ResolveEncoding(
        std::string_view(bytes).substr(0, text::kDetectWindow), encoding);
    Outline& outline = store.GetOutline();
    Outline::Node* node = outline.Append(nullptr, text::ExtractTitleNameFromBytes(file));
    store.MarkOutlineChanged();
    store.SetCurrentNode(node);
    const Status status = store.SaveTitleText(stored);
    if (!status.IsOk()) {
      PrintStoreError(err, status);
      return kExitFailure;
    }
    out << outline.PositionOf(node) << '\t' << text::EncodingName(used.FEncoding) << '\t' << file
        << '\n';
  }
  return kExitOk;
}

int ExportCommand(const std::filesystem::path& library, int32_t position, const std::string& file,
                  text::ExportEncoding encoding, std::ostream& out, std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenStoreForCommand(&store, err, /*readOnly=*/true)) return kExitFailure;
  std::string text;
  if (!LoadTitleForCommand(store, position, &text, err)) return kExitFailure;
  // Writing over one of the library's own files would destroy the library.
  if (IsLibraryFile(store.Paths(), std::filesystem::path(std::u8string(file.begin(), file.end())))) {
    err << "veltrane-lib: Cannot write file " << file
        << ": it is one of the files of the library " << store.Paths().outline.string()
        << "; nothing was written\n";
    return kExitFailure;
  }
  const Status status = text::SaveTextFile(QString::fromUtf8(file),
                                           text::StoredToExport(text, encoding));
  if (!status.IsOk()) {
    PrintStoreError(err, status);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace veltrane::cli
