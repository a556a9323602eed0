// veltrane-lib list, cat and compact: the program's own store opens the library, so these see
// exactly what the program sees.
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "text/gb18030.h"

namespace veltrane::cli {
namespace {

void PrintError(std::ostream& err, const Status& status) {
  err << "veltrane-lib: " << status.ToString() << '\n';
}

std::string ToUtf8(std::string_view stored) { return text::gb18030::StoredToUtf8(stored); }

// Opens the library the way the program does, but never creates one: a mistyped path must not
// leave three new files behind.
bool OpenLibrary(LibraryStore* store, std::ostream& err) {
  std::error_code ec;
  const LibraryPaths& paths = store->Paths();
  if (!std::filesystem::exists(paths.outline, ec)) {
    err << "veltrane-lib: Cannot open file " << paths.outline.string() << " (no such library)\n";
    return false;
  }
  const Status status = store->Open();
  for (const std::string& warning : store->Warnings()) err << "veltrane-lib: warning: " << warning << '\n';
  if (!status.IsOk()) {
    PrintError(err, status);
    return false;
  }
  return true;
}

}  // namespace

int ListCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenLibrary(&store, err)) return kExitFailure;
  const Outline& outline = store.GetOutline();
  int32_t position = 0;
  int exitCode = kExitOk;
  std::string text;
  for (const Outline::Node* node = outline.First(); node != nullptr;
       node = outline.Next(node), ++position) {
    const int32_t offset = outline.TextOffset(node);
    bool readable = true;
    text.clear();
    if (offset != Outline::kNoText) {
      const Status status = store.LoadTitleText(node, &text);
      if (!status.IsOk()) {
        PrintError(err, status);
        readable = false;
        exitCode = kExitFailure;
      }
    }
    out << position << '\t' << outline.Depth(node) << '\t' << ToUtf8(outline.Title(node)) << '\t'
        << offset << '\t';
    if (readable) {
      out << text.size() << '\n';
    } else {
      out << "?\n";  // the error went to err
    }
  }
  return exitCode;
}

int CatCommand(const std::filesystem::path& library, int32_t position, std::ostream& out,
               std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenLibrary(&store, err)) return kExitFailure;
  const Outline::Node* node = store.GetOutline().AtPosition(position);
  if (node == nullptr) {
    err << "veltrane-lib: " << store.Paths().outline.string() << " has no title " << position
        << " (it holds " << store.GetOutline().Count() << " titles, numbered from 0)\n";
    return kExitFailure;
  }
  std::string text;
  const Status status = store.LoadTitleText(node, &text);
  if (!status.IsOk()) {
    PrintError(err, status);
    return kExitFailure;
  }
  out << ToUtf8(text);
  return kExitOk;
}

int CompactCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenLibrary(&store, err)) return kExitFailure;
  const int64_t before = store.DataFileSize();
  int lastPercent = -1;
  const auto progress = [&](int32_t done, int32_t total) {
    const int percent = total > 0 ? int(int64_t(done) * 100 / total) : 100;
    if (!showProgress || percent == lastPercent) return;
    lastPercent = percent;
    err << "\rCompacting " << percent << '%' << std::flush;
  };
  const Status status = store.CompactLibrary(progress);
  if (showProgress && lastPercent >= 0) err << '\n';
  if (!status.IsOk()) {
    PrintError(err, status);
    return kExitFailure;
  }
  out << store.Paths().data.string() << ": " << before << " -> " << store.DataFileSize()
      << " bytes\n";
  return kExitOk;
}

}  // namespace veltrane::cli
