/*
 * Reads the outline file in pieces, taking each title's text offset from the index file alongside,
 * and turns misfits between the files into warnings. The data file is only measured, never read:
 * its size is what the offsets are checked against.
 */
#include "search/read_only_library.h"

#include <memory>

#include "library/env.h"
#include "library/index_file.h"
#include "library/outline.h"
#include "library/outline_file.h"

namespace veltrane::search {

Status LoadReadOnly(const LibraryPaths& paths, Outline* outline, std::vector<std::string>* warnings) {
  Env* env = Env::Default();
  std::unique_ptr<SequentialFile> outlineFile;
  std::unique_ptr<SequentialFile> indexFile;
  uint64_t dataSize = 0;
  Status s = env->NewSequentialFile(paths.outline, &outlineFile);
  if (s.IsOk()) s = env->NewSequentialFile(paths.index, &indexFile);
  if (s.IsOk()) s = env->GetFileSize(paths.data, &dataSize);
  // Up to here neither outline nor warnings has been touched, so a file that cannot be opened or
  // measured leaves both as they were.
  if (!s.IsOk()) return s;
  auto piecesOf = [](SequentialFile* f) {
    return [f](char* out, size_t n, size_t* got) { return f->Read(n, out, got); };
  };
  IndexReader offsets(piecesOf(indexFile.get()), indexFile->Size(), dataSize);
  s = ReadOutline(piecesOf(outlineFile.get()), &offsets, outline);
  // Must follow ReadOutline, which fills outline and draws on offsets; before it the title count
  // would not be the final one.
  const IndexFit fit = offsets.Fit(outline->Count());
  // After a failed read the title count is partial, so comparing it with the index would give
  // misleading warnings.
  if (s.IsOk() && warnings != nullptr) {
    if (fit.entries != fit.titles || fit.trailingBytes) {
      warnings->push_back("The index file " + paths.index.string() + " holds " +
                          std::to_string(indexFile->Size()) + " bytes for " +
                          std::to_string(fit.titles) + " titles (4 bytes each)");
    }
    if (fit.outOfRange > 0) {
      warnings->push_back(std::to_string(fit.outOfRange) +
                          " titles have a text offset that names no record of the data file " +
                          paths.data.string() + "; their texts are not searched");
    }
  }
  if (!s.IsOk()) {
    // The entries after a bad line no longer belong to the titles read.
    for (Outline::Node* n = outline->First(); n != nullptr; n = outline->Next(n)) {
      outline->SetTextOffset(n, Outline::kNoText);
    }
  }
  return s;
}

}  // namespace veltrane::search
