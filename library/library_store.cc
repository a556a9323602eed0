#include "library/library_store.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/commit.h"
#include "library/crc32c.h"
#include "library/data_file.h"
#include "library/env.h"
#include "library/index_file.h"
#include "library/little_endian.h"
#include "library/outline_file.h"

namespace veltrane {

namespace {

// Passes appends on and keeps their size and CRC-32C, for the commit marker.
class ChecksumFile final : public WritableFile {
 public:
  explicit ChecksumFile(WritableFile* target) : FTarget(target) {}
  Status Append(std::string_view data) override {
    FCrc = ExtendCrc32c(FCrc, data);
    FSize += data.size();
    return FTarget->Append(data);
  }
  Status Sync() override { return FTarget->Sync(); }
  Status Close() override { return FTarget->Close(); }
  uint64_t Size() const { return FSize; }
  uint32_t Crc() const { return FCrc; }

 private:
  WritableFile* FTarget;
  uint64_t FSize = 0;
  uint32_t FCrc = 0;
};

}  // namespace

struct LibraryStore::Impl {
  Impl(Env* env, const LibraryPaths& paths)
      : env(env != nullptr ? env : Env::Default()),
        paths(paths),
        committer(LibraryCommitter(this->env, paths)) {}

  Env* env;
  LibraryPaths paths;
  Committer committer;
  Outline outline;
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<RandomRWFile> dataFile;
  uint64_t dataSize = 0;
  bool open = false;
  bool readOnly = false;  // opened by OpenReadOnly: nothing on disk may change
  OpenFailure openFailure = OpenFailure::kNone;
  bool closedByFailure = false;
  // A record appended and synced whose commit then failed, and which could not be cut off
  // again: a save of the same text uses it instead of appending another copy.
  struct Pending {
    int32_t offset = Outline::kNoText;
    uint64_t end = 0;  // the data file's size right after it
    uint32_t crc = 0;
    size_t length = 0;
  } pending;
  Outline::Node* currentNode = nullptr;
  bool outlineChanged = false;
  // The outline file is out of date: a failed load, or outline.Changes() differs from the value
  // at the last commit of the outline file, whoever changed the titles. Kept apart from
  // outlineChanged so that a stored text, which only moves an offset, commits the small index
  // file alone.
  bool structureChanged = false;
  uint64_t committedChanges = 0;
  int32_t furthestOffset = -1;  // the largest text offset the last load gave a title
  IndexFit lastFit;              // how the index fitted at the last load
  bool indexCreated = false;     // this open created the index empty (it was missing)
  // The last load found an index with one entry per title, so it knows every record a title
  // names (MendTail relies on it).
  bool indexFits = false;
  std::vector<std::string> warnings;
  KeptRecords keptRecords;
  // Where the records of the last AppendTexts begin and end (begin == end: none to take back).
  uint64_t appendBegin = 0, appendEnd = 0;

  Status RequireWritable() const {
    Status s = RequireOpen();
    if (s.IsOk() && readOnly) {
      return Status::IOError("The library " + paths.outline.string() +
                             " is open read-only: nothing can be saved");
    }
    return s;
  }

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
    pending = Pending{};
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

  // Before anything is created: a data file or index that is missing beside an outline that
  // needs it may only be late (a sync tool, a move of two files out of three). Creating it empty
  // would make the next save commit an index without those texts, so the library is refused
  // for writing (it can still be opened read-only). A missing companion that holds nothing a
  // title could need is created empty, with a warning.
  Status CheckCompanions() {
    const bool haveIndex = env->FileExists(paths.index);
    const bool haveData = env->FileExists(paths.data);
    uint64_t dataBytes = 0;
    if (haveData) {
      Status s = env->GetFileSize(paths.data, &dataBytes);
      if (!s.IsOk()) return s;
    }
    if (!env->FileExists(paths.outline)) {
      // A new library would start with an empty outline, and its first save would commit an
      // empty index over the one that still knows where the texts are; its first compaction
      // would drop every record of a data file that came without its outline.
      bool namesRecords = false;
      Status s = haveIndex ? IndexNamesRecords(&namesRecords) : Status::Ok();
      if (s.IsOk() && namesRecords) {
        return Incomplete("The outline file " + paths.outline.string() +
                          " is missing, though the index names records");
      }
      if (s.IsOk() && dataBytes > 0) {
        return Incomplete("The outline file " + paths.outline.string() +
                          " is missing, though the data file " + paths.data.string() +
                          " holds records");
      }
      return s;
    }
    if (!haveData && haveIndex) {
      bool namesRecords = false;
      Status s = IndexNamesRecords(&namesRecords);
      if (!s.IsOk()) return s;
      if (namesRecords) {
        return Incomplete("The data file " + paths.data.string() +
                          " is missing, though the index names records in it");
      }
    }
    if (!haveIndex && haveData) {
      if (dataBytes > 0) {
        return Incomplete("The index file " + paths.index.string() +
                          " is missing, though the data file holds records");
      }
    }
    bool created = false;
    Status s = EnsureCompanion(paths.data, "data", &created);
    if (s.IsOk()) s = EnsureCompanion(paths.index, "index", &indexCreated);
    return s;
  }

  Status Incomplete(std::string what) {
    openFailure = OpenFailure::kIncomplete;
    return Status::IOError(what + "; the library " + paths.outline.string() +
                               " is not changed until the file is back",
                           "opened read-only");
  }

  Status IndexNamesRecords(bool* names) {
    *names = false;
    std::unique_ptr<SequentialFile> in;
    Status s = env->NewSequentialFile(paths.index, &in);
    if (!s.IsOk()) return s;
    char buffer[4096];
    std::string carry;
    for (;;) {
      size_t got = 0;
      s = in->Read(sizeof buffer, buffer, &got);
      if (!s.IsOk() || got == 0) return s;
      carry.append(buffer, got);
      size_t i = 0;
      for (; i + kIndexEntrySize <= carry.size(); i += kIndexEntrySize) {
        if (DecodeInt32LE(carry.data() + i) != Outline::kNoText) {
          *names = true;
          return Status::Ok();
        }
      }
      carry.erase(0, i);
    }
  }

  // *replaced: the titles in memory were replaced (so a failure leaves them unusable).
  // Creates nothing: a missing index or data file (read-only, or CheckCompanions refused it)
  // gives the titles no text, with a warning.
  Status Load(bool* replaced) {
    *replaced = false;
    std::unique_ptr<SequentialFile> file;
    Status s = env->NewSequentialFile(paths.outline, &file);
    if (!s.IsOk()) return s;  // "Cannot open file %s": the outline stays as it was
    uint64_t size = dataSize;
    bool noData = false;
    if (dataFile == nullptr) {
      s = env->GetFileSize(paths.data, &size);
      if (s.IsNotFound()) {
        noData = true;
        size = 0;
      } else if (!s.IsOk()) {
        return s;
      }
    }
    std::unique_ptr<SequentialFile> indexFile;
    s = env->NewSequentialFile(paths.index, &indexFile);
    const bool missingIndex = s.IsNotFound();
    if (!s.IsOk() && !missingIndex) return s;
    // No entries to apply: the index is missing, or this open has just created it empty. Its
    // size then says nothing about the outline, so no warning about the fit either.
    const bool created = missingIndex || indexCreated;
    indexCreated = false;
    const uint64_t indexSize = missingIndex ? 0 : indexFile->Size();
    if (missingIndex) {
      warnings.push_back("The index file " + paths.index.string() +
                         " is missing: the titles are shown without their texts");
    }
    if (noData) {
      warnings.push_back("The data file " + paths.data.string() +
                         " is missing: the titles are shown without their texts");
    }

    // Titles and offsets in one pass over the outline and index files, read piece by piece.
    *replaced = true;
    currentNode = nullptr;
    outlineChanged = false;
    auto piecesOf = [](SequentialFile* f) {
      return [f](char* out, size_t n, size_t* got) { return f->Read(n, out, got); };
    };
    ReadPiece noIndex = [](char*, size_t, size_t* got) {
      *got = 0;
      return Status::Ok();
    };
    IndexReader offsets(missingIndex ? noIndex : piecesOf(indexFile.get()), indexSize, size);
    s = ReadOutline(piecesOf(file.get()), &offsets, &outline);
    IndexFit fit = offsets.Fit(outline.Count());
    lastFit = fit;
    if (!s.IsOk()) {
      // The titles read before the bad line are lines 0..k-1 and have entries 0..k-1 of the
      // index: their texts can be read (by a read-only store; a writable one closes).
      structureChanged = true;
      if (s.IsCorruption()) openFailure = OpenFailure::kDamagedOutline;
      return s;
    }
    furthestOffset = fit.furthest;
    indexFits = !created && fit.entries == fit.titles && !fit.trailingBytes;
    const int32_t recovered =
        !created && fit.entries > fit.titles ? RecoverUnnamedEntries(fit, size) : 0;
    if (!created && recovered <= 0 && (fit.entries != fit.titles || fit.trailingBytes)) {
      std::string w = "The index file " + paths.index.string() + " holds " +
                      std::to_string(indexSize) + " bytes for " + std::to_string(fit.titles) +
                      " titles (4 bytes each); ";
      w += fit.entries < fit.titles ? "the titles without an entry have no text"
                                    : "the bytes past the last title are ignored";
      warnings.push_back(std::move(w));
    }
    if (fit.outOfRange > 0 && !noData) {
      warnings.push_back(std::to_string(fit.outOfRange) +
                         " titles have a text offset that names no record of the data file " +
                         paths.data.string() + "; they are shown without text");
    }
    MarkCommitted(true);
    if (recovered > 0) {
      // The new titles are not in the outline file yet: the next commit writes them.
      structureChanged = true;
      outlineChanged = true;
    }
    return Status::Ok();
  }

  // An index with more entries than the outline has lines (the outline lost its last lines): the
  // records those entries name may be the only copy of texts, and the first save would commit an
  // index without them, after which compaction would drop them. Each such record that no title
  // names is given back a title of its own at the end of the outline, so that the user sees it
  // and every later save and compaction keeps it. Returns how many titles were added, or -1
  // (with a warning) when the index could not be read again.
  int32_t RecoverUnnamedEntries(IndexFit& fit, uint64_t dataBytes) {
    std::string index;
    Status s = env->ReadFile(paths.index, &index);
    if (!s.IsOk()) {
      warnings.push_back("The index file " + paths.index.string() + " could not be read again: " +
                         s.ToString());
      return -1;
    }
    std::vector<int32_t> named;
    for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
      named.push_back(outline.TextOffset(n));
    }
    std::sort(named.begin(), named.end());
    // "（恢复的文本）" in the stored code page.
    static constexpr std::string_view kRecoveredTitle =
        "\xA3\xA8\xBB\xD6\xB8\xB4\xB5\xC4\xCE\xC4\xB1\xBE\xA3\xA9";
    int32_t added = 0;
    for (size_t at = size_t(fit.titles) * kIndexEntrySize; at + kIndexEntrySize <= index.size();
         at += kIndexEntrySize) {
      const int32_t offset = DecodeInt32LE(index.data() + at);
      if (!RecordCanStartAt(offset, dataBytes)) continue;
      const auto place = std::lower_bound(named.begin(), named.end(), offset);
      if (place != named.end() && *place == offset) continue;  // a title has it already
      named.insert(place, offset);
      outline.Append(nullptr, kRecoveredTitle, offset);
      fit.furthest = std::max(fit.furthest, offset);
      ++added;
    }
    if (added > 0) {
      warnings.push_back(std::to_string(added) + " records that the index file " +
                         paths.index.string() +
                         " names past the last line of the outline are shown as titles named "
                         "\"\xEF\xBC\x88\xE6\x81\xA2\xE5\xA4\x8D\xE7\x9A\x84\xE6\x96\x87\xE6\x9C\xAC\xEF\xBC\x89\" at the end of the outline");
      furthestOffset = fit.furthest;
      lastFit = fit;
    }
    // Every record the index named now has a title: nothing is left that only the index knew.
    if (!fit.trailingBytes) indexFits = true;
    return added;
  }

  // Opens the data file: for writing with its own lock (which follows the file through hard
  // and symbolic links, where the lock file only guards a name), or read-only.
  Status OpenDataFile() {
    Status s = readOnly ? env->NewReadOnlyRandomFile(paths.data, &dataFile)
                        : env->NewRandomRWFile(paths.data, &dataFile);
    if (s.IsOk()) s = dataFile->Size(&dataSize);
    if (s.IsOk() && !readOnly) {
      s = dataFile->LockExclusive();
      if (s.IsBusy()) {
        openFailure = OpenFailure::kBusy;
        s = Status::Busy("The library " + paths.outline.string() +
                             " is open in another program (through another name of its data file)",
                         s.Message());
      }
    }
    if (!s.IsOk()) dataFile.reset();
    return s;
  }

  // A crash during an append can leave a torn record at the end of the data file. No title names
  // it (the index is committed only after its record is synced), but new records would be
  // appended behind it and the file would no longer be records laid end to end. Only what is
  // provably such a torn append is cut: the walk starts behind the furthest record a title
  // names that is complete (a length >= 1, inside the file, NUL where it ends), goes over
  // complete records, and the bytes where it stops are cut only when they are fewer than a
  // length or their length claims more bytes than are left, and no complete record a title
  // names reaches into them. Anything else (a damaged index, damaged bytes) cuts nothing and
  // gives a warning. A failure here leaves the file as it was, with a warning.
  // Only for an index that fits the outline in a library that was there before: without one,
  // the records no title names now may be all that is left of texts, and they stay as they are.
  void MendTail() {
    std::vector<int32_t> named;
    for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
      const int32_t offset = outline.TextOffset(n);
      if (offset != Outline::kNoText) named.push_back(offset);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    Status s = Status::Ok();
    uint64_t from = 0;
    for (auto it = named.rbegin(); it != named.rend() && s.IsOk(); ++it) {
      uint64_t end = 0;
      bool complete = false;
      s = CompleteRecordEnd(*it, &end, &complete);
      if (s.IsOk() && complete) {
        from = end;
        break;
      }
    }
    uint64_t stop = dataSize;
    if (s.IsOk()) s = WalkCompleteRecords(*dataFile, paths.data, dataSize, from, &stop);
    if (!s.IsOk()) {
      warnings.push_back("The end of the data file " + paths.data.string() +
                         " could not be checked for an incomplete record: " + s.ToString());
      return;
    }
    if (stop == dataSize) return;
    bool torn = dataSize - stop < static_cast<uint64_t>(kRecordHeaderSize);
    if (!torn) {
      char header[kRecordHeaderSize];
      size_t got = 0;
      s = dataFile->Read(stop, sizeof header, header, &got);
      const int32_t length = DecodeInt32LE(header);
      torn = s.IsOk() && got == sizeof header && length >= 1 &&
             static_cast<uint64_t>(length) > dataSize - stop - kRecordHeaderSize;
    }
    // A title naming the bytes to cut, or a named record reaching into them, would mean the
    // index knows better.
    if (!named.empty() && static_cast<uint64_t>(named.back()) >= stop) torn = false;
    for (auto it = named.begin(); torn && it != named.end() && s.IsOk(); ++it) {
      uint64_t end = 0;
      bool complete = false;
      s = CompleteRecordEnd(*it, &end, &complete);
      if (complete && end > stop) torn = false;
    }
    // The walk began at a record an index entry names, and an entry may be damaged (point into
    // the middle of a record, where the bytes can happen to read as a record). Only a walk from
    // the start of the file proves where the records end; when it reaches the end, the file is
    // sound and nothing is wrong with it. And only bytes that cannot hold any complete record
    // are a torn append.
    if (s.IsOk() && torn) {
      uint64_t fromStart = dataSize;
      s = WalkCompleteRecords(*dataFile, paths.data, dataSize, 0, &fromStart);
      if (s.IsOk() && fromStart == dataSize) return;
      if (s.IsOk() && fromStart != stop) torn = false;
      if (s.IsOk() && torn) s = HoldsNoCompleteRecord(stop, &torn);
    }
    if (!s.IsOk() || !torn) {
      warnings.push_back("The data file " + paths.data.string() + " holds bytes at offset " +
                         std::to_string(stop) +
                         " that are no complete record; nothing was removed (veltrane-lib "
                         "check tells more)");
      return;
    }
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
    } else {
      warnings.push_back("The end of the data file " + paths.data.string() +
                         " could not be checked for an incomplete record: " + s.ToString());
    }
  }

  // *none: no complete record (a length >= 1 followed, where it ends, by a NUL inside the file)
  // starts anywhere in the bytes from `from` to the end of the data file. A tail too long to
  // look at whole counts as holding one.
  Status HoldsNoCompleteRecord(uint64_t from, bool* none) {
    *none = false;
    constexpr uint64_t kLongestTail = uint64_t{64} << 20;
    if (dataSize - from > kLongestTail) return Status::Ok();
    std::string tail(size_t(dataSize - from), '\0');
    size_t got = 0;
    Status s = dataFile->Read(from, tail.size(), tail.data(), &got);
    if (!s.IsOk()) return s;
    if (got != tail.size()) return Status::Ok();
    for (size_t p = 0; p + kRecordHeaderSize < tail.size(); ++p) {
      const int64_t length = DecodeInt32LE(tail.data() + p);
      if (length >= 1 && uint64_t(length) <= tail.size() - p - kRecordHeaderSize &&
          tail[p + kRecordHeaderSize + size_t(length) - 1] == '\0') {
        return Status::Ok();
      }
    }
    *none = true;
    return Status::Ok();
  }

  // Whether a complete record starts at offset (a length >= 1 inside the file, NUL where it
  // ends), and where it ends.
  Status CompleteRecordEnd(int64_t offset, uint64_t* end, bool* complete) {
    *complete = false;
    if (!RecordCanStartAt(offset, dataSize)) return Status::Ok();
    char header[kRecordHeaderSize];
    size_t got = 0;
    Status s = dataFile->Read(static_cast<uint64_t>(offset), sizeof header, header, &got);
    if (!s.IsOk() || got != sizeof header) return s;
    const int32_t length = DecodeInt32LE(header);
    if (length < 1 || static_cast<uint64_t>(length) > dataSize - offset - kRecordHeaderSize) {
      return Status::Ok();
    }
    *end = static_cast<uint64_t>(offset) + kRecordHeaderSize + static_cast<uint64_t>(length);
    char last = 1;
    s = dataFile->Read(*end - 1, 1, &last, &got);
    if (!s.IsOk()) return s;
    *complete = got == 1 && last == '\0';
    return Status::Ok();
  }

  // Writes the new index file, and the new outline file when asked, under their temporary names
  // in one walk over the titles, and syncs them: piece by piece, so that no buffer of the files'
  // size is ever made. On failure the temporary files are removed (or left for the next open).
  Status WriteSaveFiles(bool withOutline, CommitFile* treeFile, CommitFile* indexFile) {
    std::unique_ptr<WritableFile> tree, index;
    Status s;
    if (withOutline) s = env->NewWritableFile(paths.newOutline, &tree);
    if (s.IsOk()) s = env->NewWritableFile(paths.newIndex, &index);
    std::unique_ptr<ChecksumFile> treeSum, indexSum;
    if (s.IsOk()) {
      WritePiece toTree;
      if (withOutline) {
        treeSum = std::make_unique<ChecksumFile>(tree.get());
        toTree = [&treeSum](std::string_view piece) { return treeSum->Append(piece); };
      }
      indexSum = std::make_unique<ChecksumFile>(index.get());
      s = WriteOutlineAndIndex(
          outline, toTree, [&indexSum](std::string_view piece) { return indexSum->Append(piece); });
    }
    for (WritableFile* f : {tree.get(), index.get()}) {
      if (f == nullptr) continue;
      if (s.IsOk()) s = f->Sync();
      if (s.IsOk()) s = f->Close();
    }
    if (s.IsOk()) {
      *indexFile = {paths.newIndex, paths.index, {}, true, indexSum->Size(), indexSum->Crc()};
      if (withOutline) {
        *treeFile = {paths.newOutline, paths.outline, {}, true, treeSum->Size(), treeSum->Crc()};
      }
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
    CommitFile treeFile, indexFile;
    Status s = WriteSaveFiles(withOutline, &treeFile, &indexFile);
    if (!s.IsOk()) return s;
    std::vector<CommitFile> files;
    if (withOutline) files.push_back(treeFile);
    files.push_back(indexFile);
    s = committer.Commit(files, outcome);
    if (*outcome == Committer::Outcome::kCommitted) MarkCommitted(withOutline);
    if (!s.IsOk() && *outcome != Committer::Outcome::kUnchanged) CloseAfterFailure();
    return s;
  }

  // One record a compaction copies: a title's (title is its position) or one only undo steps
  // name (title -1).
  struct CompactionCopy {
    int32_t offset;
    int32_t title;
  };

  // The records a compaction copies, in order: each title's record in title order, then each
  // record only undo steps name (kept), once.
  std::vector<CompactionCopy> CompactionCopies(const std::vector<int32_t>& kept) {
    std::unordered_set<int32_t> keptSet(kept.begin(), kept.end());
    std::unordered_set<int32_t> added;  // kept records a title holds, or copied already
    std::vector<CompactionCopy> copies;
    int32_t position = 0;
    for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n), ++position) {
      const int32_t offset = outline.TextOffset(n);
      if (offset == Outline::kNoText) continue;
      copies.push_back({offset, position});
      if (keptSet.count(offset) != 0) added.insert(offset);
    }
    for (int32_t offset : kept) {
      if (offset != Outline::kNoText && added.insert(offset).second) copies.push_back({offset, -1});
    }
    return copies;
  }

  // The size of each copy's record (0 where none can start: the copy reports that).
  Status CopySizes(const std::vector<CompactionCopy>& copies, std::vector<uint64_t>* sizes) {
    sizes->assign(copies.size(), 0);
    for (size_t i = 0; i < copies.size(); ++i) {
      if (!RecordCanStartAt(copies[i].offset, dataSize)) continue;
      uint64_t end = 0;
      Status s = ClaimedRecordEnd(*dataFile, paths.data, dataSize, copies[i].offset, &end);
      if (!s.IsOk()) return s;
      (*sizes)[i] = end - uint64_t(copies[i].offset);
    }
    return Status::Ok();
  }

  // Near the 2 GiB limit the order of the copies matters: no record may start past it. Where
  // copying in title order would start one past it, the largest record goes last
  // (RecordToCopyLast), so that every library whose records fit under the limit in some order
  // can be compacted. Far from the limit (the data file times the most titles sharing one
  // record stays under it) nothing needs to be read.
  Status OrderForTheLimit(std::vector<CompactionCopy>* copies) {
    uint64_t shared = 1;
    if (dataSize > static_cast<uint64_t>(kMaxRecordOffset) / 1024) {
      std::vector<int32_t> offsets;
      offsets.reserve(copies->size());
      for (const CompactionCopy& c : *copies) offsets.push_back(c.offset);
      std::sort(offsets.begin(), offsets.end());
      for (size_t i = 0, run = 1; i < offsets.size(); ++i) {
        run = i > 0 && offsets[i] == offsets[i - 1] ? run + 1 : 1;
        shared = std::max<uint64_t>(shared, run);
      }
    }
    if (dataSize * shared <= static_cast<uint64_t>(kMaxRecordOffset)) return Status::Ok();
    std::vector<uint64_t> sizes;
    Status s = CopySizes(*copies, &sizes);
    if (!s.IsOk()) return s;
    const size_t last = RecordToCopyLast(sizes);
    if (last < copies->size()) {
      std::rotate(copies->begin() + std::ptrdiff_t(last), copies->begin() + std::ptrdiff_t(last) + 1,
                  copies->end());
    }
    return Status::Ok();
  }

  Status Compact(const std::function<void(int32_t, int32_t)>& progress) {
    const int32_t total = outline.Count();
    const int32_t step = std::max<int32_t>(1, total / 100);
    if (!indexFits) {
      // Records no title names may then be all that is left of some texts.
      return Status::InvalidArgument(
          "Cannot compact the library " + paths.outline.string() +
              ": its index file does not fit the outline, so records no title names may still "
              "be texts",
          "nothing was changed");
    }
    if (env->FileExists(paths.compaction)) {
      return Status::IOError("Cannot compact the library into file " + paths.compaction.string() +
                                 ": a file of that name is in the way; move or rename it",
                             "nothing was changed");
    }
    // The compaction file's name may be a user's: a marker names it before it exists, so that
    // recovery knows it is ours (and never deletes a file of that name that is not).
    const CommitFile announced[] = {{paths.compaction, paths.data, {}, true, 0, 0, false, true}};
    Status s = committer.Announce(announced);
    if (!s.IsOk()) return s;
    std::unique_ptr<WritableFile> rawOut;
    s = env->NewWritableFile(paths.compaction, &rawOut);
    if (!s.IsOk()) {
      (void)committer.Withdraw();
      return s;
    }
    auto out = std::make_unique<ChecksumFile>(rawOut.get());
    auto abandon = [&](Status failure) {
      out.reset();
      rawOut.reset();
      // A leftover is removed when the library opens: the marker still names it.
      if (env->RemoveFile(paths.compaction).IsOk()) (void)committer.Withdraw();
      return failure;
    };

    RecordCopier copier(*dataFile, paths.data, dataSize, out.get());
    // Records that undo steps name besides the titles: one a title holds too is not copied
    // twice, and the step then names the title's copy (as the title itself does).
    std::vector<int32_t> kept = keptRecords.collect ? keptRecords.collect() : std::vector<int32_t>{};
    std::unordered_set<int32_t> keptSet(kept.begin(), kept.end());
    std::vector<CompactionCopy> copies = CompactionCopies(kept);
    s = OrderForTheLimit(&copies);
    if (!s.IsOk()) return abandon(s);
    std::vector<int32_t> newOffsets(size_t(total), Outline::kNoText);
    std::unordered_map<int32_t, int32_t> keptCopies;
    if (progress) progress(0, total);
    for (const CompactionCopy& c : copies) {
      if (copier.Copied() > static_cast<uint64_t>(kMaxRecordOffset)) {
        return abandon(Status::InvalidArgument(
            "Cannot compact the library into file " + paths.compaction.string() +
            ": the texts need more than 2 GiB"));
      }
      uint64_t copiedTo = 0;
      s = copier.Copy(c.offset, &copiedTo);
      if (!s.IsOk()) return abandon(s);
      if (c.title >= 0) newOffsets[size_t(c.title)] = static_cast<int32_t>(copiedTo);
      if (keptSet.count(c.offset) != 0) keptCopies.emplace(c.offset, static_cast<int32_t>(copiedTo));
      const int32_t done = c.title + 1;
      if (c.title >= 0 && done % step == 0 && progress && done != total) progress(done, total);
    }
    std::vector<int32_t> keptMoved(kept.size(), Outline::kNoText);
    for (size_t i = 0; i < kept.size(); ++i) {
      if (auto it = keptCopies.find(kept[i]); it != keptCopies.end()) keptMoved[i] = it->second;
    }
    std::string index;
    index.reserve(static_cast<size_t>(total) * kIndexEntrySize);
    for (int32_t offset : newOffsets) AppendIndexEntry(&index, offset);
    const uint64_t end = copier.Copied();
    s = copier.Flush();
    if (s.IsOk()) s = out->Sync();  // the new data file is durable before an index points into it
    if (s.IsOk()) s = out->Close();
    if (!s.IsOk()) return abandon(s);
    const uint64_t outSize = out->Size();
    const uint32_t outCrc = out->Crc();
    out.reset();
    rawOut.reset();

    const std::string tree = FormatOutline(outline);
    CommitFile files[] = {{paths.compaction, paths.data, {}, true, outSize, outCrc, false, true},
                          {paths.newIndex, paths.index, index},
                          {paths.newOutline, paths.outline, tree}};
    // Where an open file cannot be renamed over, the data file is closed for the commit and
    // opened again, old or new, afterwards.
    const bool closeData = !env->CanReplaceOpenFiles();
    if (closeData) dataFile.reset();
    Committer::Outcome outcome;
    s = committer.Commit(files, &outcome);
    if (outcome == Committer::Outcome::kUnchanged) {  // old data file and offsets intact
      (void)committer.Withdraw();  // the announcement, once its files are gone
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
    pending = Pending{};
    if (keptRecords.moved && !kept.empty()) keptRecords.moved(keptMoved);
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
  d.readOnly = false;
  d.openFailure = OpenFailure::kNone;
  Status s = d.env->LockFile(d.paths.lock, &d.lock);
  if (s.IsBusy()) {
    d.openFailure = OpenFailure::kBusy;
    return Status::Busy("The library " + d.paths.outline.string() + " is open in another program",
                        s.Message());
  }
  // Nothing can be written where the lock file cannot be made, nor where an interrupted save
  // cannot be finished.
  if (s.IsOk()) s = d.committer.Recover(nullptr, &d.warnings);
  if (!s.IsOk()) d.openFailure = OpenFailure::kNotWritable;
  if (s.IsOk()) s = d.CheckCompanions();
  bool createdOutline = false;
  if (s.IsOk()) s = d.EnsureFiles(&createdOutline);
  bool replaced = false;
  if (s.IsOk()) s = d.Load(&replaced);
  if (s.IsOk() && d.lastFit.pastEnd > 0) {
    s = d.Incomplete("The data file " + d.paths.data.string() + " is shorter than the records " +
                     std::to_string(d.lastFit.pastEnd) + " titles name in it");
  }
  if (s.IsOk()) s = d.OpenDataFile();
  if (s.IsOk() && d.indexFits && !createdOutline) d.MendTail();
  if (!s.IsOk()) {
    if (d.openFailure == OpenFailure::kNone) d.openFailure = OpenFailure::kOther;
    d.Release();
    return s;
  }
  d.open = true;
  return Status::Ok();
}

Status LibraryStore::OpenReadOnly() {
  Impl& d = *FImpl;
  Close();
  d.warnings.clear();
  d.closedByFailure = false;
  d.readOnly = true;
  d.openFailure = OpenFailure::kNone;
  if (d.env->FileExists(d.paths.commit)) {
    d.warnings.push_back("A save of the library " + d.paths.outline.string() +
                         " was interrupted and is not finished; it is finished (or set aside) "
                         "when the library is next opened for writing");
  }
  bool replaced = false;
  Status s = d.Load(&replaced);
  if (!replaced) {  // nothing read: no outline file, or it cannot be read
    d.Release();
    return s;
  }
  Status data = d.env->FileExists(d.paths.data) ? d.OpenDataFile() : Status::Ok();
  if (!data.IsOk()) {
    // The titles are shown all the same; a text that cannot be read says so when it is asked for.
    d.warnings.push_back(data.ToString());
    for (Outline::Node* n = d.outline.First(); n != nullptr; n = d.outline.Next(n)) {
      d.outline.SetTextOffset(n, Outline::kNoText);
    }
  }
  d.open = true;
  return s;
}

bool LibraryStore::IsOpen() const { return FImpl->open; }
bool LibraryStore::IsReadOnly() const { return FImpl->open && FImpl->readOnly; }
LibraryStore::OpenFailure LibraryStore::LastOpenFailure() const { return FImpl->openFailure; }

Status LibraryStore::EnsureLibraryFiles() {
  Status s = FImpl->RequireWritable();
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
  if (!s.IsOk() && replaced && !d.readOnly) d.CloseAfterFailure();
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
  if (d.dataFile == nullptr) {
    return Status::IOError("Cannot open file " + d.paths.data.string(), "the data file is missing");
  }
  return ReadRecord(*d.dataFile, d.paths.data, d.dataSize, offset, text);
}

Status LibraryStore::StoredTextLength(const Outline::Node* node, int64_t* length) {
  Impl& d = *FImpl;
  *length = 0;
  Status s = d.RequireOpen();
  if (!s.IsOk() || node == nullptr) return s;
  const int32_t offset = d.outline.TextOffset(node);
  if (offset == Outline::kNoText || d.dataFile == nullptr || !RecordCanStartAt(offset, d.dataSize)) {
    return Status::Ok();
  }
  uint64_t end = 0;
  s = ClaimedRecordEnd(*d.dataFile, d.paths.data, d.dataSize, offset, &end);
  if (!s.IsOk()) return s;
  // The claimed end counts the header and the closing NUL.
  *length = std::max<int64_t>(0, int64_t(end) - offset - kRecordHeaderSize - 1);
  return Status::Ok();
}

Status LibraryStore::SaveTitleText(std::string_view text) {
  Impl& d = *FImpl;
  Status s = d.RequireWritable();
  if (!s.IsOk() || d.currentNode == nullptr) return s;
  if (text.find('\0') != std::string_view::npos) {
    // A record's text ends at its first NUL: the rest would be lost at the next load.
    return Status::InvalidArgument("Cannot store a text with a NUL character in file " +
                                       d.paths.data.string(),
                                   "the text would be cut there when it is read back");
  }
  Outline::Node* node = d.currentNode;
  const int32_t oldOffset = d.outline.TextOffset(node);
  int32_t newOffset = Outline::kNoText;
  const uint64_t oldSize = d.dataSize;
  bool appended = false;
  if (!text.empty()) {
    const uint32_t crc = ExtendCrc32c(0, text);
    std::string earlier;
    // Stored by an earlier attempt whose commit failed: the same bytes, compared whole (a
    // length and checksum alike say nothing certain).
    if (d.pending.offset != Outline::kNoText && d.pending.end == d.dataSize &&
        d.pending.length == text.size() && d.pending.crc == crc &&
        ReadRecord(*d.dataFile, d.paths.data, d.dataSize, d.pending.offset, &earlier).IsOk() &&
        earlier == text) {
      newOffset = d.pending.offset;
    } else {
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
      appended = true;
      d.pending = {newOffset, d.dataSize, crc, text.size()};
    }
  }
  d.outline.SetTextOffset(node, newOffset);
  Committer::Outcome outcome;
  s = d.CommitIndex(false, &outcome);
  if (outcome == Committer::Outcome::kUnchanged) {
    d.outline.SetTextOffset(node, oldOffset);
    // No index names the new record: it goes again, so that a failed save leaves the data file
    // as it was. Should that fail, the record is kept for the next attempt with this text.
    if (appended && d.dataFile->Truncate(oldSize).IsOk()) {
      d.dataSize = oldSize;
      d.pending = {};
      (void)d.dataFile->Sync();  // should the cut be lost, a complete record no title names stays
    }
  } else {
    d.pending = {};
  }
  return s;
}

Status LibraryStore::SaveOutline() {
  Status s = FImpl->RequireWritable();
  if (!s.IsOk()) return s;
  Committer::Outcome outcome;
  return FImpl->CommitIndex(true, &outcome);
}

Status LibraryStore::CompactLibrary(const std::function<void(int32_t, int32_t)>& progress) {
  Status s = FImpl->RequireWritable();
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

Status LibraryStore::AppendTexts(const std::vector<std::string_view>& texts,
                                 std::vector<int32_t>* offsets) {
  Impl& d = *FImpl;
  Status s = d.RequireWritable();
  if (!s.IsOk()) return s;
  const uint64_t oldSize = d.dataSize;
  std::vector<int32_t> made;
  made.reserve(texts.size());
  for (std::string_view text : texts) {
    int32_t offset = Outline::kNoText;
    if (!text.empty()) s = AppendRecord(d.dataFile.get(), d.paths.data, &d.dataSize, text, &offset);
    if (!s.IsOk()) break;
    made.push_back(offset);
  }
  // As in SaveTitleText, the records are on disk before any index names them; a failed sync is
  // not repeated.
  if (s.IsOk() && d.dataSize != oldSize) s = d.dataFile->Sync();
  if (!s.IsOk()) {
    if (d.dataFile->Truncate(oldSize).IsOk()) d.dataSize = oldSize;
    return s;
  }
  *offsets = std::move(made);
  d.appendBegin = oldSize;
  d.appendEnd = d.dataSize;
  return Status::Ok();
}

Status LibraryStore::CompactedSize(uint64_t* size) {
  Impl& d = *FImpl;
  *size = 0;
  Status s = d.RequireOpen();
  if (!s.IsOk() || d.dataFile == nullptr) return s;
  std::vector<int32_t> kept = d.keptRecords.collect ? d.keptRecords.collect() : std::vector<int32_t>{};
  std::vector<uint64_t> sizes;
  s = d.CopySizes(d.CompactionCopies(kept), &sizes);
  for (uint64_t bytes : sizes) *size += bytes;
  return s;
}

Status LibraryStore::DropLastAppend() {
  Impl& d = *FImpl;
  Status s = d.RequireWritable();
  if (!s.IsOk()) return s;
  const uint64_t begin = d.appendBegin;
  if (begin == d.appendEnd || d.appendEnd != d.dataSize) return Status::Ok();
  const auto names = [begin](int32_t offset) {
    return offset != Outline::kNoText && uint64_t(offset) >= begin;
  };
  for (const Outline::Node* n = d.outline.First(); n != nullptr; n = d.outline.Next(n)) {
    if (names(d.outline.TextOffset(n))) return Status::Ok();
  }
  if (d.keptRecords.collect) {
    for (int32_t offset : d.keptRecords.collect()) {
      if (names(offset)) return Status::Ok();
    }
  }
  s = d.dataFile->Truncate(begin);
  if (!s.IsOk()) {
    (void)d.dataFile->Size(&d.dataSize);
    return s;
  }
  d.dataSize = begin;
  d.appendBegin = d.appendEnd = 0;
  d.pending = {};
  // Should the cut be lost, complete records no title names stay: harmless.
  return d.dataFile->Sync();
}
void LibraryStore::SetKeptRecords(KeptRecords kept) { FImpl->keptRecords = std::move(kept); }

int64_t LibraryStore::DataFileSize() const {
  return FImpl->open ? static_cast<int64_t>(FImpl->dataSize) : -1;
}

}  // namespace veltrane
