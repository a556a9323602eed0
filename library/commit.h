// One change of several library files made current in a single atomic step, and the recovery of
// a change a crash interrupted.
//
// Several files (the commit point is the synced marker):
//   1. each new file is written under its temporary name and synced, then the folder;
//   2. the marker is written and synced, then the folder: from here on the change is decided;
//   3. each temporary file is renamed over its target;
//   4. the folder is synced;
//   5. the marker is removed and the folder synced.
// One file: written and synced under its temporary name, renamed over its target (the rename is
// the commit point), the folder synced. No marker is needed.
//
// Recovery, before anything else touches the library: with a complete marker every temporary
// file it lists that still exists is renamed over its target (roll forward); without one (absent,
// or torn by a crash while it was written) every temporary file is removed (roll back). Either
// way the marker goes and the folder is synced.
//
// Marker layout (text): "veltrane commit 1\n", one line per temporary file name (no folder),
// then "end\n". Only names of the known temporary files are accepted.
#ifndef VELTRANE_LIBRARY_COMMIT_H_
#define VELTRANE_LIBRARY_COMMIT_H_

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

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

  // The recovery above. *rolledForward tells whether an interrupted change was completed.
  Status Recover(bool* rolledForward = nullptr);

 private:
  Status WriteMarker(std::span<const CommitFile> files);
  const CommitFile* FindKnown(std::string_view tempName) const;
  // After a failure before the commit point: removes the temporary files and the marker.
  Outcome CleanUp(std::span<const CommitFile> files, bool markerCreated);

  Env* FEnv;
  std::filesystem::path FMarker;
  std::filesystem::path FFolder;
  std::vector<CommitFile> FKnown;
  bool FNeedsRecovery = true;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_COMMIT_H_
