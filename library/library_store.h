// The library store: opens a library's three files, loads the outline with its text offsets,
// reads and appends title texts and writes the outline and index back.
//
// Qt-free and byte-based: texts and titles are bytes in the stored code page; the window converts
// at its boundary. The window owns one store for the whole run and keeps the editor-side state
// (modified flag, auto-save preference) itself.
//
// Safety: every change on disk is one atomic commit (library/commit.h: new files under
// temporary names, fsync, commit marker, renames, fsync of the folder); Open rolls a committed
// change forward and throws away an uncommitted one. SaveTitleText appends the record, syncs the
// data file and then commits the index (and the outline when it changed), so a text the user saw
// stored survives a crash. A failed append is cut back; the title keeps its old offset. A failed
// fsync is reported, never repeated. Only one process may have a library open (a file lock the
// system drops when the process dies).
//
// A commit that fails before its commit point changes nothing, on disk or in memory. One that
// fails after it (the new files are decided but a rename or folder sync failed) closes the
// store: opening it again completes the change. Every later call then reports that.
//
// Files beside the library (LibraryPaths): X.tre.new and X.idx.new (new outline and index),
// X.tmp (the compacted data file), X.commit (the commit marker), X.lck (the lock; it stays,
// but only opening for writing makes it).
//
// Errors come back as Status with a message naming the file; nothing throws.
#ifndef VELTRANE_LIBRARY_LIBRARY_STORE_H_
#define VELTRANE_LIBRARY_LIBRARY_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_paths.h"
#include "library/outline.h"
#include "library/status.h"

namespace veltrane {

class Env;
class RandomRWFile;

class LibraryStore {
 public:
  // env is not owned and must outlive the store; nullptr means the real file system.
  LibraryStore(Env* env, const LibraryPaths& paths);
  ~LibraryStore();  // releases the data file and the lock; saves nothing
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  // The start-up sequence: take the lock (Busy when another process holds it), recover an
  // interrupted commit, EnsureLibraryFiles, LoadOutline, open the data file. A torn record at the
  // end of the data file (a crash during an append) is then cut off, with a warning, so that new
  // records follow the last complete one. Only a provable torn append is cut: the bytes behind
  // the furthest complete record a title names and the complete records after it, when they are
  // too short for a length or their length claims more than is left, no title names them, a walk
  // over the records from the start of the file stops there too (a damaged index entry is never
  // the basis for a cut), and no complete record could start anywhere in them. Other damage
  // there is left as it is, with a warning; and nothing is looked at when the index
  // does not fit the outline or the outline file was missing. On failure the store stays closed
  // (IsOpen() false) and every later operation refuses.
  //
  // Opening for writing also refuses (creating and changing nothing) a library it cannot write
  // without losing texts: the outline and index there but the data file missing, or shorter than
  // the records the index names; the outline or the index missing beside a data file that holds
  // records (a file copied alone, or one a sync tool has not delivered yet). A
  // folder where the lock file cannot be made, or an interrupted save cannot be finished, fails
  // too. LastOpenFailure() then tells why, so that the caller can OpenReadOnly() instead.
  //
  // The data file is locked as well as the lock file (through its open descriptor), so that two
  // programs reaching the same files through hard or symbolic links do not both write them.
  Status Open();

  // Opens the library for reading only: takes no lock, recovers nothing, repairs nothing, and
  // creates, renames, truncates or deletes nothing. A missing index or data file gives every
  // title no text (with a warning). A damaged outline keeps the titles read before the bad line,
  // with their texts, returns the error and leaves the store open. Every call that would write
  // refuses. Used by the commands that only read, and by the window when a library can only be
  // read.
  Status OpenReadOnly();

  bool IsOpen() const;
  // Open, by OpenReadOnly.
  bool IsReadOnly() const;

  // Why the last Open failed.
  enum class OpenFailure {
    kNone,
    kBusy,            // another program has the library (its lock file or its data file)
    kNotWritable,     // the folder cannot be written (lock file, interrupted save)
    kDamagedOutline,  // the outline file breaks a rule (the titles before the break can be read)
    kIncomplete,      // a data file or index that the others need is missing or short
    kOther,
  };
  OpenFailure LastOpenFailure() const;

  // When the outline file does not exist: writes the (empty) outline and creates the index and
  // data files where they are missing; an existing data file is kept untouched.
  Status EnsureLibraryFiles();

  // Reads the outline file (replacing all titles) and gives each title its offset from the index,
  // both files read piece by piece in one pass. A level error, or a failed read, keeps the titles
  // read before it with their offsets (lines 0..k-1 have entries 0..k-1), returns the error and,
  // in a store open for writing, closes it (saving those titles would cut the outline file
  // short). A missing or unreadable outline file changes nothing ("Cannot open file %s"). A short
  // index gives the missing titles -1 and adds a warning; an offset that can name no record of
  // the data file (past its end) becomes -1 with a warning; a missing index or data file gives
  // every title -1 with a warning (nothing is created here). Offsets are not followed here (that
  // would read every record): a damaged record shows up when its text is loaded.
  Status LoadOutline();
  // Warnings of the last Open / LoadOutline, for the window to show; empty when all was sound.
  const std::vector<std::string>& Warnings() const;

  // The text of node's record (empty for offset -1). A record whose length is negative, runs
  // past the end of the data file, or lacks its closing NUL is Corruption naming file and offset.
  Status LoadTitleText(const Outline::Node* node, std::string* text);
  // The length in bytes node's record claims for its text (0 for offset -1), read from the
  // record's header alone: cheap enough for every chapter of a book. Not checked as
  // LoadTitleText checks the record; never more than the data file holds.
  Status StoredTextLength(const Outline::Node* node, int64_t* length);

  // A text must not hold a NUL (a record's text ends at its first NUL): such a text is refused
  // with InvalidArgument, as a programming error; the window removes NULs where text comes in.
  // A failed commit cuts the appended record off again, so that the data file is as it was; if
  // that cut fails, the next save of the same text reuses the record instead of appending
  // another copy.
  //
  // Stores text for CurrentNode(): empty text sets the offset to -1, other text is appended as a
  // new record (one gathered write) and the data file synced; then the index is committed, with
  // the outline when its titles or nesting changed since the last commit, and OutlineChanged()
  // is false. With no current title it does nothing and returns Ok. A record that would begin
  // past 2^31-1 is refused (InvalidArgument) and nothing changes. On an error the title keeps
  // its old offset (unless the store closed past the commit point, see above) and the caller
  // keeps the text.
  Status SaveTitleText(std::string_view text);

  // Commits the outline and index files together (both made in one walk over the titles and
  // written piece by piece, never whole in memory); clears OutlineChanged().
  Status SaveOutline();

  // Refused (InvalidArgument, nothing changed) when the index did not fit the outline at the
  // load: records no title names may then still be texts. Refused too when a file of the
  // compaction file's name is in the way (it may be the user's).
  //
  // Rewrites the data file with one record per title that has text, in title order (except that
  // at the 2 GiB limit the largest record goes last, where that lets every record start under
  // the limit), and commits
  // data, index and outline together. progress(done, total) is called now and then, last with
  // (total, total) on success. A damaged record, a full disk or any other failure before the
  // commit leaves the old data file, offsets and outline untouched and in use.
  Status CompactLibrary(const std::function<void(int32_t done, int32_t total)>& progress = {});

  // Records that no title names but that compaction must keep (the texts an undo step can
  // bring back): collect() lists their offsets (-1 entries are skipped) when a compaction
  // starts; once it is committed, moved() gets each one's new offset, in the same order. Without
  // them (the default) compaction keeps only the titles' records.
  struct KeptRecords {
    std::function<std::vector<int32_t>()> collect;
    std::function<void(const std::vector<int32_t>& moved)> moved;
  };
  void SetKeptRecords(KeptRecords kept);

  // Releases the data file and the lock. Saves nothing.
  void Close();

  Outline& GetOutline();
  const Outline& GetOutline() const;
  const LibraryPaths& Paths() const;

  // The title whose text the editor shows; nullptr until one is selected.
  Outline::Node* CurrentNode() const;
  void SetCurrentNode(Outline::Node* node);

  // Set by the title commands (for the window: unsaved changes of the outline); cleared by a
  // commit. The store does not depend on it: any change of titles or nesting made through
  // GetOutline() since the last commit of the outline file (Outline::Changes()) makes the next
  // commit write the outline file too.
  bool OutlineChanged() const;
  void MarkOutlineChanged();

  // Removes node with its subtree from the outline; when the current title is inside it, no
  // title is current afterwards. Marks the outline changed. Returns the number removed.
  int32_t RemoveTitle(Outline::Node* node);

  // Appends each non-empty text as a new record (empty texts get Outline::kNoText) and syncs the
  // data file once; no title names the records yet and nothing is committed: the caller points
  // titles at them and commits the outline, so that several new texts and the titles that name
  // them become one change. On failure the data file is cut back to its old end and *offsets is
  // untouched. A record that would begin past 2^31-1 is refused (InvalidArgument).
  Status AppendTexts(const std::vector<std::string_view>& texts, std::vector<int32_t>* offsets);

  // The size the data file would have after CompactLibrary (reads each record's length), for
  // telling the user whether compacting would make room.
  Status CompactedSize(uint64_t* size);

  // Takes back the records of the last AppendTexts when the commit that was to name them failed
  // (before its commit point): the data file is cut back to where they began, so that a refused
  // change leaves it as it was. Nothing is cut (and Ok returned) when anything was appended
  // behind them since, or a title or a kept record (SetKeptRecords) names one of them; they then
  // stay as records no title names. A failed cut is returned, the records stay as they are.
  Status DropLastAppend();

  // Size of the data file in bytes (-1 when not open).
  int64_t DataFileSize() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_LIBRARY_STORE_H_
