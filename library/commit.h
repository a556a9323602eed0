// One change of several library files made current in a single atomic step, and the recovery of
// a change a crash interrupted.
//
// Several files (the commit point is the synced marker):
//   1. each new file is written under its temporary name and synced, then the folder;
//   2. the marker is written and synced, then the folder: from here on the change is decided;
//   3. each temporary file is renamed over its target;
//   4. the folder is synced;
//   5. the marker is removed and the folder synced.
// A failure before the commit point removes the marker first (and syncs the folder), then the
// temporary files: a crash in between must never leave a marker beside only some of its files.
// One file: written and synced under its temporary name, renamed over its target (the rename is
// the commit point), the folder synced. No marker is needed.
//
// Recovery, before anything else touches the library: a complete marker is rolled forward when
// every file it lists is either renamed already (the temporary file gone, its target with the
// new file's size and checksum) or still waiting intact under its temporary name (size and
// checksum as the marker gives them), and either some rename was made already or every target
// is still the file the marker was written over (same identity, or absent when it was absent).
// Then the remaining renames are made. Once a rename was made, the old library is gone in part,
// so identities no longer matter: a copy of the folder (cp, rsync, a backup restore, another
// machine) gives every file a new identity and must still be completed as the original would.
// Before any rename, the identity check keeps a library copied in later over a stale marker
// from being rolled over. A marker whose renames never began and whose targets are the files
// it would replace (a failed save whose clean-up was cut short) is rolled back: its temporary
// files go. One that fits neither the old files nor the new ones (a library copied in later,
// files removed by hand) changes nothing: the marker and its temporary files are moved aside
// (renamed, never deleted) with a warning.
// Without a complete marker (absent, or torn, or only announced) the change never reached its
// commit point: the new outline and index are removed, and the compaction file only when a
// marker names it (its name may be a user's own file, which is never deleted: a compaction
// announces it first, see Announce). Either way the marker goes and the folder is synced.
//
// The marker is written under "X.commit.new" and renamed over "X.commit", so that it replaces an
// announcement in one step; a leftover "X.commit.new" that begins with the marker's header (or
// holds only the start of it) is removed by recovery.
//
// Marker layout (text): "veltrane commit 2\n"; one line per file:
//   NAME SIZE CRC TARGET
// NAME the temporary file's name (no folder; only the known names are accepted), SIZE its size
// in bytes, CRC its CRC-32C (8 hex digits), TARGET "-" when the target did not exist, else
// "SIZE MTIME DEVICE INODE" of the target being replaced, followed by " CRC" (the target's
// CRC-32C, 8 hex digits) unless the file asks not to have its target read; then "end\n". A
// marker without target checksums (an earlier build's) is read as well.
#ifndef VELTRANE_LIBRARY_COMMIT_H_
#define VELTRANE_LIBRARY_COMMIT_H_

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_paths.h"
#include "library/status.h"

namespace veltrane {

class Env;

struct CommitFile {
  std::filesystem::path temp;
  std::filesystem::path target;
  // The new file's bytes, written under temp by Commit. With written set the caller has
  // already written and synced temp (the compacted data file) and bytes is unused.
  std::string_view bytes;
  bool written = false;
  // With written: the size and CRC-32C of what the caller wrote.
  uint64_t size = 0;
  uint32_t crc = 0;
  // Whether the marker records the target's checksum (read whole when the marker is written), so
  // that a copy of the folder, whose files all have new identities, is still known as the files
  // the commit replaces. Off for the data file, whose size is enough beside the outline and
  // index (which a compaction replaces with it) and which is too large to read for it.
  bool hashTarget = true;
  // In the known list: a name a user's own file may have (the compaction file "X.tmp"); it is
  // removed only when a marker names it.
  bool userName = false;
};

class Committer {
 public:
  // marker: the marker file; known: every temporary file a commit may use with its target (all
  // in marker's folder; bytes and written unused).
  Committer(Env* env, std::filesystem::path marker, std::vector<CommitFile> known);

  enum class Outcome {
    kUnchanged,  // failed before the commit point and cleaned up: the files are as before
    kCommitted,  // the change is made (on error: decided, and completed at the next recovery)
    kUncertain,  // failed, and cleaning up failed too: only a recovery tells which state holds
  };

  // Makes files current as described above. On an error *outcome says where it stopped; a
  // failed sync is reported and never repeated. After kUncertain, or an error with kCommitted,
  // Commit refuses until Recover has run.
  Status Commit(std::span<const CommitFile> files, Outcome* outcome);

  // Before a temporary file with a user's name (userName) is created: writes a marker that
  // names the files and is not complete (so recovery removes them, and only them), and syncs
  // the folder. Withdraw removes it again when the change is given up (after the caller has
  // removed its files); Commit replaces it with the complete marker.
  Status Announce(std::span<const CommitFile> files);
  Status Withdraw();

  // The recovery above. *rolledForward tells whether an interrupted change was completed;
  // warnings (may be null) receives one line when a marker was moved aside.
  Status Recover(bool* rolledForward = nullptr, std::vector<std::string>* warnings = nullptr);

  // What Recover will make of the marker, judged from the marker alone (the files it names are
  // not looked at): for a check that only reads and must say what opening will do.
  enum class MarkerState {
    kNone,           // no marker
    kTorn,           // torn while written: the change never reached its commit point; rolled back
    kNotUnderstood,  // complete but of another layout or naming unknown files: set aside
    kComplete,       // decided: completed, rolled back or set aside as its files stand
  };
  MarkerState InspectMarker() const;

  // The name a leftover is moved to instead of being deleted (first free of NAME.stale,
  // NAME.stale2, ...).
  static std::filesystem::path AsideName(Env* env, const std::filesystem::path& file);

 public:
  struct Entry;  // one line of a marker (commit.cc)

 private:
  Status WriteMarker(std::span<const CommitFile> files);
  const CommitFile* FindKnown(std::string_view tempName) const;
  // After a failure before the commit point: removes the marker, then the temporary files.
  Outcome CleanUp(std::span<const CommitFile> files, bool markerCreated);
  // How a complete marker's entries stand against the files as they lie now.
  enum class Fit {
    kNew,      // roll forward: the remaining temporary files are intact (see Recover)
    kOld,      // no rename was made and the targets are the files it would replace
    kNeither,  // set aside
  };
  Fit FitOf(const std::vector<Entry>& entries, bool* damagedTemp);
  Status MoveAside(const std::vector<Entry>& entries, std::vector<std::string>* warnings);
  // Writes marker bytes under the marker's temporary name and renames them over the marker.
  Status ReplaceMarker(std::string_view text);
  std::filesystem::path NewMarker() const;

  Env* FEnv;
  std::filesystem::path FMarker;
  std::filesystem::path FFolder;
  std::vector<CommitFile> FKnown;
  bool FNeedsRecovery = true;
};

// The committer of one library: its outline, index and compaction files with their targets.
Committer LibraryCommitter(Env* env, const LibraryPaths& paths);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_COMMIT_H_
