#include "library/library_store.h"

#include <algorithm>

#include "library/commit.h"
#include "library/data_file.h"
#include "library/env.h"
#include "library/index_file.h"
#include "library/outline_file.h"

namespace veltrane {

struct LibraryStore::Impl {
  Impl(Env* env, const LibraryPaths& paths)
      : env(env != nullptr ? env : Env::Default()),
        paths(paths),
        committer(this->env, paths.commit,
                  {{paths.newOutline, paths.outline, {}, false},
                   {paths.newIndex, paths.index, {}, false},
                   {paths.compaction, paths.data, {}, false}}) {}

  Env* env;
  LibraryPaths paths;
  Committer committer;
  Outline outline;
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<RandomRWFile> dataFile;
  uint64_t dataSize = 0;
  bool open = false;
  bool closedByFailure = false;
  Outline::Node* currentNode = nullptr;
  bool outlineChanged = false;
  // The outline file is out of date: a failed load, or outline.Changes() differs from the value
  // at the last commit of the outline file, whoever changed the titles. Kept apart from
  // outlineChanged so that a stored text, which only moves an offset, commits the small index
  // file alone.
  bool structureChanged = false;
  uint64_t committedChanges = 0;
  int32_t furthestOffset = -1;  // the largest text offset the last load gave a title
  // The last load found an index with one entry per title, so it knows every record a title
  // names (MendTail relies on it).
  bool indexFits = false;
  std::vector<std::string> warnings;

  Status RequireOpen() const {
    if (open) return Status::Ok();
    if (closedByFailure) {
      return Status::IOError("The library " + paths.outline.string() +
                             " was closed after a failed save and must be opened again");
    }
    return Status::IOError("The library " + paths.outline.string() + " is not open");
  }

  void Release() {
    dataFile.reset();
    lock.reset();
    open = false;
  }

  // Past a commit point that failed, memory and disk may disagree until recovery: stop here, so
  // that opening the library again recovers it before anything else is written.
  void CloseAfterFailure() {
    Release();
    closedByFailure = true;
  }

  bool StructureChanged() const {
    return structureChanged || outline.Changes() != committedChanges;
  }

  void MarkCommitted(bool withOutline) {
    outlineChanged = false;
    if (withOutline) {
      structureChanged = false;
      committedChanges = outline.Changes();
    }
  }

  Status CreateEmpty(const std::filesystem::path& file) { return WriteWholeFile(env, file, {}); }

  // *created: the outline file was missing and has been created.
  Status EnsureFiles(bool* created = nullptr) {
    if (created != nullptr) *created = false;
    if (env->FileExists(paths.outline)) return Status::Ok();
    if (created != nullptr) *created = true;
    // Index and data first: an outline file marks a complete library, so a crash in between
    // leaves no outline and this simply runs again. An existing data file keeps its bytes.
    for (const std::filesystem::path* file : {&paths.index, &paths.data}) {
      if (env->FileExists(*file)) continue;
      Status s = CreateEmpty(*file);
      if (!s.IsOk()) return s;
    }
    Status s = CreateEmpty(paths.outline);  // the outline of a new library has no titles
    if (s.IsOk()) s = env->SyncDir(FolderOf(paths.outline));
    return s;
  }

  // A missing index or data file while the outline exists: create it empty and say so.
  Status EnsureCompanion(const std::filesystem::path& file, const char* what, bool* created) {
    *created = false;
    if (env->FileExists(file)) return Status::Ok();
    Status s = CreateEmpty(file);
    if (s.IsOk()) s = env->SyncDir(FolderOf(file));
    if (!s.IsOk()) return s;
    *created = true;
    warnings.push_back(std::string("The ") + what + " file " + file.string() +
                       " was missing and has been created empty");
    return Status::Ok();
  }

  // *replaced: the titles in memory were replaced (so a failure leaves them unusable).
  Status Load(bool* replaced) {
    *replaced = false;
    std::unique_ptr<SequentialFile> file;
    Status s = env->NewSequentialFile(paths.outline, &file);
    if (!s.IsOk()) return s;  // "Cannot open file %s": the outline stays as it was
    uint64_t size = dataSize;
    if (dataFile == nullptr) {
      bool created = false;
      s = EnsureCompanion(paths.data, "data", &created);
      if (s.IsOk() && !created) s = env->GetFileSize(paths.data, &size);
      if (created) size = 0;
      if (!s.IsOk()) return s;
    }
    std::unique_ptr<SequentialFile> indexFile;
    bool created = false;
    s = EnsureCompanion(paths.index, "index", &created);
    if (s.IsOk()) s = env->NewSequentialFile(paths.index, &indexFile);
    if (!s.IsOk()) return s;
    const uint64_t indexSize = indexFile->Size();

    // Titles and offsets in one pass over the outline and index files, read piece by piece.
    *replaced = true;
    currentNode = nullptr;
    outlineChanged = false;
    auto piecesOf = [](SequentialFile* f) {
      return [f](char* out, size_t n, size_t* got) { return f->Read(n, out, got); };
    };
    IndexReader offsets(piecesOf(indexFile.get()), indexSize, size);
    s = ReadOutline(piecesOf(file.get()), &offsets, &outline);
    const IndexFit fit = offsets.Fit(outline.Count());
    if (!s.IsOk()) {
      // Without the lines after the bad one (or after a failed read), the index entries no
      // longer match the titles: none of the titles read may show a record.
      for (Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
        outline.SetTextOffset(n, Outline::kNoText);
      }
      structureChanged = true;
      return s;
    }
    furthestOffset = fit.furthest;
    indexFits = !created && fit.entries == fit.titles && !fit.trailingBytes;
    if (!created && (fit.entries != fit.titles || fit.trailingBytes)) {
      std::string w = "The index file " + paths.index.string() + " holds " +
                      std::to_string(indexSize) + " bytes for " + std::to_string(fit.titles) +
                      " titles (4 bytes each); ";
      w += fit.entries < fit.titles ? "the titles without an entry have no text"
                                    : "the bytes past the last title are ignored";
      warnings.push_back(std::move(w));
    }
    if (fit.outOfRange > 0) {
      warnings.push_back(std::to_string(fit.outOfRange) +
                         " titles have a text offset that names no record of the data file " +
                         paths.data.string() + "; they are shown without text");
    }
    MarkCommitted(true);
    return Status::Ok();
  }

  Status OpenDataFile() {
    Status s = env->NewRandomRWFile(paths.data, &dataFile);
    if (s.IsOk()) s = dataFile->Size(&dataSize);
    if (!s.IsOk()) dataFile.reset();
    return s;
  }

  // A crash during an append can leave a torn record at the end of the data file. No title names
  // it (the index is committed only after its record is synced), but new records would be
  // appended behind it and the file would no longer be records laid end to end. So the records
  // after the furthest one a title names are walked, and the file is cut where the first
  // incomplete one starts. Bytes a title names are never cut: should the walk stop inside the
  // claimed span of some other named record (only a damaged index does that), the walk starts
  // again behind every named record. A failure here leaves the file as it was, with a warning.
  // Only for an index that fits the outline in a library that was there before: without one,
  // the records no title names now may be all that is left of texts, and they stay as they are.
  void MendTail() {
    uint64_t from = 0;
    Status s = Status::Ok();
    if (furthestOffset != Outline::kNoText) {
      s = ClaimedRecordEnd(*dataFile, paths.data, dataSize, furthestOffset, &from);
    }
    uint64_t stop = dataSize;
    if (s.IsOk()) s = WalkCompleteRecords(*dataFile, paths.data, dataSize, from, &stop);
    if (s.IsOk() && stop < dataSize) {
      uint64_t named = 0;
      for (const Outline::Node* n = outline.First(); n != nullptr && s.IsOk(); n = outline.Next(n)) {
        const int32_t offset = outline.TextOffset(n);
        uint64_t end = 0;
        if (offset != Outline::kNoText) s = ClaimedRecordEnd(*dataFile, paths.data, dataSize, offset, &end);
        named = std::max(named, end);
      }
      if (s.IsOk() && named > stop) s = WalkCompleteRecords(*dataFile, paths.data, dataSize, named, &stop);
    }
    if (s.IsOk() && stop < dataSize) {
      const uint64_t removed = dataSize - stop;
      s = dataFile->Truncate(stop);
      if (s.IsOk()) {
        dataSize = stop;
        s = dataFile->Sync();
      } else {
        (void)dataFile->Size(&dataSize);
      }
      if (s.IsOk()) {
        warnings.push_back("The data file " + paths.data.string() +
                           " ended in an incomplete record at offset " + std::to_string(stop) +
                           "; its " + std::to_string(removed) + " bytes were removed");
      }
    }
    if (!s.IsOk()) {
      warnings.push_back("The end of the data file " + paths.data.string() +
                         " could not be checked for an incomplete record: " + s.ToString());
    }
  }

  // Writes the new index file, and the new outline file when asked, under their temporary names
  // in one walk over the titles, and syncs them: piece by piece, so that no buffer of the files'
  // size is ever made. On failure the temporary files are removed (or left for the next open).
  Status WriteSaveFiles(bool withOutline) {
    std::unique_ptr<WritableFile> tree, index;
    Status s;
    if (withOutline) s = env->NewWritableFile(paths.newOutline, &tree);
    if (s.IsOk()) s = env->NewWritableFile(paths.newIndex, &index);
    if (s.IsOk()) {
      WritePiece toTree;
      if (withOutline) toTree = [&tree](std::string_view piece) { return tree->Append(piece); };
      s = WriteOutlineAndIndex(
          outline, toTree, [&index](std::string_view piece) { return index->Append(piece); });
    }
    for (WritableFile* f : {tree.get(), index.get()}) {
      if (f == nullptr) continue;
      if (s.IsOk()) s = f->Sync();
      if (s.IsOk()) s = f->Close();
    }
    if (!s.IsOk()) {
      tree.reset();
      index.reset();
      // A leftover is harmless: no marker names it, and opening the library removes it.
      if (withOutline) (void)env->RemoveFile(paths.newOutline);
      (void)env->RemoveFile(paths.newIndex);
    }
    return s;
  }

  // Commits the index, and the outline too when its titles or nesting changed (or always when
  // withOutline). On failure past the commit point the store closes.
  Status CommitIndex(bool withOutline, Committer::Outcome* outcome) {
    withOutline = withOutline || StructureChanged();
    *outcome = Committer::Outcome::kUnchanged;
    Status s = WriteSaveFiles(withOutline);
    if (!s.IsOk()) return s;
    std::vector<CommitFile> files;
    if (withOutline) files.push_back({paths.newOutline, paths.outline, {}, true});
    files.push_back({paths.newIndex, paths.index, {}, true});
    s = committer.Commit(files, outcome);
    if (*outcome == Committer::Outcome::kCommitted) MarkCommitted(withOutline);
    if (!s.IsOk() && *outcome != Committer::Outcome::kUnchanged) CloseAfterFailure();
    return s;
  }

  Status Compact(const std::function<void(int32_t, int32_t)>& progress) {
    const int32_t total = outline.Count();
    const int32_t step = std::max<int32_t>(1, total / 100);
    std::unique_ptr<WritableFile> out;
    Status s = env->NewWritableFile(paths.compaction, &out);
    if (!s.IsOk()) return s;
    auto abandon = [&](Status failure) {
      out.reset();
      (void)env->RemoveFile(paths.compaction);  // a leftover is removed when the library opens
      return failure;
    };

    RecordCopier copier(*dataFile, paths.data, dataSize, out.get());
    std::string index;
    index.reserve(static_cast<size_t>(total) * kIndexEntrySize);
    int32_t done = 0;
    if (progress) progress(0, total);
    for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
      const int32_t offset = outline.TextOffset(n);
      if (offset == Outline::kNoText) {
        AppendIndexEntry(&index, Outline::kNoText);
      } else {
        if (copier.Copied() > static_cast<uint64_t>(kMaxRecordOffset)) {
          return abandon(Status::InvalidArgument(
              "Cannot compact the library into file " + paths.compaction.string() +
              ": the texts need more than 2 GiB"));
        }
        uint64_t copiedTo = 0;
        s = copier.Copy(offset, &copiedTo);
        if (!s.IsOk()) return abandon(s);
        AppendIndexEntry(&index, static_cast<int32_t>(copiedTo));
      }
      if (++done % step == 0 && progress && done != total) progress(done, total);
    }
    const uint64_t end = copier.Copied();
    s = copier.Flush();
    if (s.IsOk()) s = out->Sync();  // the new data file is durable before an index points into it
    if (s.IsOk()) s = out->Close();
    if (!s.IsOk()) return abandon(s);
    out.reset();

    const std::string tree = FormatOutline(outline);
    CommitFile files[] = {{paths.compaction, paths.data, {}, true},
                          {paths.newIndex, paths.index, index},
                          {paths.newOutline, paths.outline, tree}};
    // Where an open file cannot be renamed over, the data file is closed for the commit and
    // opened again, old or new, afterwards.
    const bool closeData = !env->CanReplaceOpenFiles();
    if (closeData) dataFile.reset();
    Committer::Outcome outcome;
    s = committer.Commit(files, &outcome);
    if (outcome == Committer::Outcome::kUnchanged) {  // old data file and offsets intact
      if (closeData) {
        const Status reopened = OpenDataFile();
        if (!reopened.IsOk()) CloseAfterFailure();
        if (s.IsOk()) s = reopened;
      }
      return s;
    }
    if (!s.IsOk()) {
      CloseAfterFailure();
      return s;
    }
    (void)ApplyIndex(index, end, &outline);
    MarkCommitted(true);
    dataFile.reset();
    s = OpenDataFile();
    if (!s.IsOk()) {
      CloseAfterFailure();
      return s;
    }
    if (progress) progress(total, total);
    return Status::Ok();
  }
};

LibraryStore::LibraryStore(Env* env, const LibraryPaths& paths)
    : FImpl(std::make_unique<Impl>(env, paths)) {}

LibraryStore::~LibraryStore() { Close(); }

Status LibraryStore::Open() {
  Impl& d = *FImpl;
  Close();
  d.warnings.clear();
  d.closedByFailure = false;
  Status s = d.env->LockFile(d.paths.lock, &d.lock);
  if (s.IsBusy()) {
    return Status::Busy("The library " + d.paths.outline.string() + " is open in another program",
                        s.Message());
  }
  if (s.IsOk()) s = d.committer.Recover();
  bool createdOutline = false;
  if (s.IsOk()) s = d.EnsureFiles(&createdOutline);
  bool replaced = false;
  if (s.IsOk()) s = d.Load(&replaced);
  if (s.IsOk()) s = d.OpenDataFile();
  if (s.IsOk() && d.indexFits && !createdOutline) d.MendTail();
  if (!s.IsOk()) {
    d.Release();
    return s;
  }
  d.open = true;
  return Status::Ok();
}

bool LibraryStore::IsOpen() const { return FImpl->open; }

Status LibraryStore::EnsureLibraryFiles() {
  Status s = FImpl->RequireOpen();
  return s.IsOk() ? FImpl->EnsureFiles() : s;
}

Status LibraryStore::LoadOutline() {
  Impl& d = *FImpl;
  Status s = d.RequireOpen();
  if (!s.IsOk()) return s;
  d.warnings.clear();
  bool replaced = false;
  s = d.Load(&replaced);
  // Titles replaced by a partial read must never be saved: that would cut the outline file short.
  if (!s.IsOk() && replaced) d.CloseAfterFailure();
  return s;
}

const std::vector<std::string>& LibraryStore::Warnings() const { return FImpl->warnings; }

Status LibraryStore::LoadTitleText(const Outline::Node* node, std::string* text) {
  Impl& d = *FImpl;
  text->clear();
  Status s = d.RequireOpen();
  if (!s.IsOk() || node == nullptr) return s;
  const int32_t offset = d.outline.TextOffset(node);
  if (offset == Outline::kNoText) return Status::Ok();
  return ReadRecord(*d.dataFile, d.paths.data, d.dataSize, offset, text);
}

Status LibraryStore::SaveTitleText(std::string_view text) {
  Impl& d = *FImpl;
  Status s = d.RequireOpen();
  if (!s.IsOk() || d.currentNode == nullptr) return s;
  Outline::Node* node = d.currentNode;
  const int32_t oldOffset = d.outline.TextOffset(node);
  int32_t newOffset = Outline::kNoText;
  if (!text.empty()) {
    const uint64_t oldSize = d.dataSize;
    s = AppendRecord(d.dataFile.get(), d.paths.data, &d.dataSize, text, &newOffset);
    // The record must be on disk before the index that names it. A failed sync is not
    // repeated: the record is given up and cut off, and the caller keeps the text.
    if (s.IsOk()) {
      s = d.dataFile->Sync();
      if (!s.IsOk()) {
        if (d.dataFile->Truncate(oldSize).IsOk()) d.dataSize = oldSize;
      }
    }
    if (!s.IsOk()) return s;
  }
  d.outline.SetTextOffset(node, newOffset);
  Committer::Outcome outcome;
  s = d.CommitIndex(false, &outcome);
  if (outcome == Committer::Outcome::kUnchanged) d.outline.SetTextOffset(node, oldOffset);
  return s;
}

Status LibraryStore::SaveOutline() {
  Status s = FImpl->RequireOpen();
  if (!s.IsOk()) return s;
  Committer::Outcome outcome;
  return FImpl->CommitIndex(true, &outcome);
}

Status LibraryStore::CompactLibrary(const std::function<void(int32_t, int32_t)>& progress) {
  Status s = FImpl->RequireOpen();
  return s.IsOk() ? FImpl->Compact(progress) : s;
}

void LibraryStore::Close() { FImpl->Release(); }

Outline& LibraryStore::GetOutline() { return FImpl->outline; }
const Outline& LibraryStore::GetOutline() const { return FImpl->outline; }
const LibraryPaths& LibraryStore::Paths() const { return FImpl->paths; }

Outline::Node* LibraryStore::CurrentNode() const { return FImpl->currentNode; }
void LibraryStore::SetCurrentNode(Outline::Node* node) { FImpl->currentNode = node; }

bool LibraryStore::OutlineChanged() const { return FImpl->outlineChanged; }

void LibraryStore::MarkOutlineChanged() {
  FImpl->outlineChanged = true;
  FImpl->structureChanged = true;
}

int32_t LibraryStore::RemoveTitle(Outline::Node* node) {
  Impl& d = *FImpl;
  if (node == nullptr) return 0;
  if (d.currentNode != nullptr && d.outline.Contains(node, d.currentNode)) d.currentNode = nullptr;
  const int32_t removed = d.outline.Remove(node);
  MarkOutlineChanged();
  return removed;
}

int64_t LibraryStore::DataFileSize() const {
  return FImpl->open ? static_cast<int64_t>(FImpl->dataSize) : -1;
}

}  // namespace veltrane
