// veltrane-lib list, cat and compact: the program's own store opens the library, so these see
// exactly what the program sees.
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/store_open.h"
#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "library/reading_positions.h"
#include "text/gb18030.h"

namespace veltrane::cli {

std::string StoredToUtf8(std::string_view stored) { return text::gb18030::StoredToUtf8(stored); }

namespace {

// A failed Status as the terminal shows it: the outline's level error quotes the title as it is
// stored (GB18030), which is turned into UTF-8 like every title the commands print; the rest of
// a message (file names) is left as it is.
std::string Readable(const Status& status) {
  std::string text = status.ToString();
  const size_t open = text.find('"');
  const size_t close = text.rfind('"');
  if (status.IsCorruption() && text.rfind("Invalid level (", 0) == 0 && open < close) {
    text = text.substr(0, open + 1) + StoredToUtf8(std::string_view(text).substr(open + 1, close - open - 1)) +
           text.substr(close);
  }
  return text;
}

void PrintError(std::ostream& err, const Status& status) {
  err << "veltrane-lib: " << Readable(status) << '\n';
}

// Opens the library the way the program does (for writing), or only to read it; never creates
// one: a mistyped path must not leave three new files behind. A read-only open of an outline
// damaged part way keeps the titles before the damage, as the window shows them read-only: the
// error is printed, true is returned and *partial set.
bool OpenLibrary(LibraryStore* store, std::ostream& err, bool readOnly, bool* partial = nullptr) {
  std::error_code ec;
  const LibraryPaths& paths = store->Paths();
  if (!std::filesystem::exists(paths.outline, ec)) {
    err << "veltrane-lib: Cannot open file " << paths.outline.string() << " (no such library)\n";
    return false;
  }
  const Status status = readOnly ? store->OpenReadOnly() : store->Open();
  for (const std::string& warning : store->Warnings()) err << "veltrane-lib: warning: " << warning << '\n';
  if (partial != nullptr) *partial = false;
  if (!status.IsOk()) {
    PrintError(err, status);
    if (readOnly && store->IsOpen()) {
      if (partial != nullptr) *partial = true;
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace

int ListCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  bool partial = false;
  if (!OpenLibrary(&store, err, true, &partial)) return kExitFailure;
  const Outline& outline = store.GetOutline();
  int32_t position = 0;
  int exitCode = partial ? kExitFailure : kExitOk;  // the titles past the damage are missing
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
    out << position << '\t' << outline.Depth(node) << '\t' << StoredToUtf8(outline.Title(node)) << '\t'
        << offset << '\t';
    if (readable) {
      out << text.size() << '\n';
    } else {
      out << "?\n";  // the error went to err
    }
  }
  return exitCode;
}

bool OpenStoreForCommand(LibraryStore* store, std::ostream& err, bool readOnly) {
  return OpenLibrary(store, err, readOnly);
}

void PrintStoreError(std::ostream& err, const Status& status) { PrintError(err, status); }

bool LoadTitleForCommand(LibraryStore& store, int32_t position, std::string* text,
                         std::ostream& err) {
  const Outline::Node* node = store.GetOutline().AtPosition(position);
  if (node == nullptr) {
    err << "veltrane-lib: " << store.Paths().outline.string() << " has no title " << position
        << " (it holds " << store.GetOutline().Count() << " titles, numbered from 0)\n";
    return false;
  }
  const Status status = store.LoadTitleText(node, text);
  if (!status.IsOk()) {
    PrintError(err, status);
    return false;
  }
  return true;
}

int CatCommand(const std::filesystem::path& library, int32_t position, std::ostream& out,
               std::ostream& err, bool raw) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenLibrary(&store, err, true)) return kExitFailure;
  std::string text;
  if (!LoadTitleForCommand(store, position, &text, err)) return kExitFailure;
  if (raw) {
    out.write(text.data(), std::streamsize(text.size()));
  } else {
    out << StoredToUtf8(text);
  }
  return kExitOk;
}

int CompactCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  if (!OpenLibrary(&store, err, false)) return kExitFailure;
  const int64_t before = store.DataFileSize();
  // The reading places are keyed by record and follow their titles, as in the window. The old
  // side file goes before the records move: a crash in between loses places, never leaves
  // them pointing into other texts.
  Env* env = Env::Default();
  const std::filesystem::path placesFile = ReadingPositions::FileFor(store.Paths().outline);
  ReadingPositions places;
  places.Load(env, placesFile);
  const ReadingPositions::Moving moving = places.TakeForCompaction(store.GetOutline());
  const bool hadPlaces = env->FileExists(placesFile);
  if (hadPlaces) {
    if (const Status removed = env->RemoveFile(placesFile); !removed.IsOk()) {
      PrintError(err, removed);
      return kExitFailure;
    }
  }
  int lastPercent = -1;
  const auto progress = [&](int32_t done, int32_t total) {
    const int percent = total > 0 ? int(int64_t(done) * 100 / total) : 100;
    if (!showProgress || percent == lastPercent) return;
    lastPercent = percent;
    err << "\rCompacting " << percent << '%' << std::flush;
  };
  const Status status = store.CompactLibrary(progress);
  if (showProgress && lastPercent >= 0) err << '\n';
  places.PutBackAfterCompaction(store.GetOutline(), moving);
  if (hadPlaces && places.Size() > 0) {
    if (const Status written = ReadingPositions::Write(env, placesFile, places.Encode()); !written.IsOk()) {
      err << "veltrane-lib: warning: the reading places were not kept: " << written.ToString() << '\n';
    }
  }
  if (!status.IsOk()) {
    PrintError(err, status);
    return kExitFailure;
  }
  out << store.Paths().data.string() << ": " << before << " -> " << store.DataFileSize()
      << " bytes\n";
  return kExitOk;
}

}  // namespace veltrane::cli
