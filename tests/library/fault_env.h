// An Env for tests that fails or "crashes" at a chosen step and can then throw away what a power
// cut would lose.
//
// A step is every call that changes a file or the folder: create, append, write, sync, truncate,
// rename, remove, folder sync. Steps are counted from StartCounting(). A failing write or append
// writes the first half of its bytes first, as a short write does.
//
// Syncs are not passed on to the disk: this Env keeps its own account of durability instead
// (which bytes of each file it opened were synced, which folder changes came after the last
// folder sync), so DropUnsynced() can restore what the disk would hold after a power cut.
#ifndef VELTRANE_TESTS_LIBRARY_FAULT_ENV_H_
#define VELTRANE_TESTS_LIBRARY_FAULT_ENV_H_

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/env.h"

namespace veltrane {

class FaultEnv : public EnvWrapper {
 public:
  enum class Op { kCreate, kAppend, kWrite, kSync, kTruncate, kRename, kRemove, kSyncDir };

  explicit FaultEnv(Env* target = Env::Default());

  // Resets the step counter and the log.
  void StartCounting();
  int Steps() const { return FSteps; }
  // One line per step, e.g. "sync lib.dat", for SCOPED_TRACE.
  const std::vector<std::string>& Log() const { return FLog; }

  // Step `step` fails with errno_value; the steps after it succeed.
  void FailAt(int step, int errno_value = EIO);
  // Step `step` and every step after it fail: the process is gone.
  void CrashAt(int step);
  // The next step of kind op fails with errno_value.
  void FailNext(Op op, int errno_value);
  void ClearFaults();
  bool Crashed() const { return FCrashed; }

  // Folder changes (create, rename, remove) made since the last folder sync.
  int UnsyncedFolderChanges() const { return static_cast<int>(FFolderChanges.size()); }
  // Turns the files into what a power cut at this moment leaves: of the unsynced folder changes,
  // change i survives when bit i of keep is set and is undone otherwise (newest first; the disk
  // may write folder entries in any order), then every file this Env wrote is cut back to its
  // last synced size.
  void DropUnsynced(uint64_t keep = 0);

  bool FileExists(const std::filesystem::path& file) override;
  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override;
  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override;
  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status RemoveFile(const std::filesystem::path& file) override;
  Status SyncDir(const std::filesystem::path& folder) override;

  // For the wrapped files.
  // Counts a step; a failure gives *failure (with the fixed message for file) and returns true.
  bool Intercept(Op op, const std::filesystem::path& file, Status* failure);
  // The step just intercepted is the one that failed (not one after a crash): its write is torn.
  bool FreshFailure() const { return FFreshFailure; }
  void Synced(const std::filesystem::path& file);
  void Truncated(const std::filesystem::path& file, uint64_t size);

 private:
  struct FolderChange {
    Op kind;  // kCreate, kRename or kRemove
    std::string a, b;
    std::optional<std::string> oldBytes;     // what b (rename) or a (remove) held before
    std::optional<uint64_t> oldSynced;       // and its synced size, when tracked
    std::string backup;                      // a hard link to that file (same inode and time)
  };

  std::optional<std::string> ReadIfPresent(const std::string& file);
  void WriteBack(const std::string& file, const std::string& bytes);
  // A hard link to file in a private folder beside it, so that undoing a change brings back the
  // very file (inode, modification time), as a power cut would; empty when file is missing.
  std::string KeepLink(const std::string& file);
  int FBackups = 0;

  int FSteps = 0;
  std::vector<std::string> FLog;
  int FFailStep = -1;
  int FFailErrno = EIO;
  int FCrashStep = INT_MAX;
  bool FCrashed = false;
  bool FFreshFailure = false;
  std::optional<Op> FFailOp;
  int FFailOpErrno = EIO;

  std::map<std::string, uint64_t> FSynced;  // file -> bytes known to be durable
  std::vector<FolderChange> FFolderChanges;
};

}  // namespace veltrane

#endif  // VELTRANE_TESTS_LIBRARY_FAULT_ENV_H_
