/*
 * Puts a step counter in front of the calls that change files, so that a test can make a chosen
 * one fail, and keeps a ledger of what would outlast a power cut. The file wrappers and the folder
 * operations ask Intercept first and pass the work to the target Env only when it returns false.
 * Successful calls update the ledger: FSynced holds a durable size per file, and FFolderChanges
 * lists the folder changes since the last folder sync. DropUnsynced later replays that ledger
 * backwards on the target's files.
 */
#include "tests/library/fault_env.h"

#include <unistd.h>

#include <cstring>

namespace veltrane {

namespace {

const char* OpName(FaultEnv::Op op) {
  switch (op) {
    case FaultEnv::Op::kCreate: return "create";
    case FaultEnv::Op::kAppend: return "append";
    case FaultEnv::Op::kWrite: return "write";
    case FaultEnv::Op::kSync: return "sync";
    case FaultEnv::Op::kTruncate: return "truncate";
    case FaultEnv::Op::kRename: return "rename";
    case FaultEnv::Op::kRemove: return "remove";
    case FaultEnv::Op::kSyncDir: return "syncdir";
  }
  return "?";
}

const char* OpMessage(FaultEnv::Op op) {
  switch (op) {
    case FaultEnv::Op::kCreate: return "Cannot create file %s";
    case FaultEnv::Op::kAppend:
    case FaultEnv::Op::kWrite: return "Cannot write file %s";
    case FaultEnv::Op::kSync: return "Cannot sync file %s";
    case FaultEnv::Op::kTruncate: return "Cannot truncate file %s";
    case FaultEnv::Op::kRename: return "Cannot rename file %s";
    case FaultEnv::Op::kRemove: return "Cannot remove file %s";
    case FaultEnv::Op::kSyncDir: return "Cannot sync folder %s";
  }
  return "%s";
}

// A new file written straight through (no buffer), so a torn append really reaches the file.
class FaultWritableFile final : public WritableFile {
 public:
  FaultWritableFile(FaultEnv* env, std::filesystem::path file, std::unique_ptr<RandomRWFile> target)
      : FEnv(env), FFile(std::move(file)), FTarget(std::move(target)) {}

  Status Append(std::string_view data) override {
    Status failure;
    if (FEnv->Intercept(FaultEnv::Op::kAppend, FFile, &failure)) {
      // Only the step that fails leaves torn bytes; after a crash nothing more may reach the file.
      // FEnd moves past the torn half, so a later append lands behind it: failing on 7 bytes
      // leaves 3, and the next append starts 3 further on.
      if (FEnv->FreshFailure()) {
        const std::string_view half[] = {data.substr(0, data.size() / 2)};
        if (FTarget->Write(FEnd, half).IsOk()) FEnd += half[0].size();
      }
      return failure;
    }
    const std::string_view pieces[] = {data};
    Status s = FTarget->Write(FEnd, pieces);
    if (s.IsOk()) FEnd += data.size();
    return s;
  }

  Status Sync() override {
    Status failure;
    if (FEnv->Intercept(FaultEnv::Op::kSync, FFile, &failure)) return failure;
    // The target is not synced; recording the current size is the whole effect.
    FEnv->Synced(FFile);
    return Status::Ok();
  }

  Status Close() override { return Status::Ok(); }

 private:
  // Not owned: the FaultEnv must outlive each file it hands out.
  FaultEnv* FEnv;
  std::filesystem::path FFile;
  std::unique_ptr<RandomRWFile> FTarget;
  uint64_t FEnd = 0;
};

// Wraps a file opened for reading and writing in place. Reads, size queries and locking go
// straight to the target, are not counted as steps and still work after a crash.
class FaultRandomRWFile final : public RandomRWFile {
 public:
  FaultRandomRWFile(FaultEnv* env, std::filesystem::path file, std::unique_ptr<RandomRWFile> target)
      : FEnv(env), FFile(std::move(file)), FTarget(std::move(target)) {}

  Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const override {
    return FTarget->Read(offset, n, scratch, got);
  }

  Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
    Status failure;
    if (FEnv->Intercept(FaultEnv::Op::kWrite, FFile, &failure)) {
      if (FEnv->FreshFailure()) {
        // The pieces are joined so that the tear falls at half of the total, not of each piece:
        // pieces of 4 and 10 bytes leave the first 7, which is all of the first and 3 bytes of the
        // second.
        std::string all;
        for (std::string_view p : pieces) all.append(p);
        const std::string_view half[] = {std::string_view(all).substr(0, all.size() / 2)};
        (void)FTarget->Write(offset, half);
      }
      return failure;
    }
    return FTarget->Write(offset, pieces);
  }

  Status Sync() override {
    Status failure;
    if (FEnv->Intercept(FaultEnv::Op::kSync, FFile, &failure)) return failure;
    FEnv->Synced(FFile);
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    Status failure;
    if (FEnv->Intercept(FaultEnv::Op::kTruncate, FFile, &failure)) return failure;
    Status s = FTarget->Truncate(size);
    // Reported only after the target has really cut the file, since the ledger must not fall below
    // what is still there.
    if (s.IsOk()) FEnv->Truncated(FFile, size);
    return s;
  }

  Status Size(uint64_t* size) const override { return FTarget->Size(size); }
  Status LockExclusive() override { return FTarget->LockExclusive(); }

 private:
  FaultEnv* FEnv;
  std::filesystem::path FFile;
  std::unique_ptr<RandomRWFile> FTarget;
};

}  // namespace

FaultEnv::FaultEnv(Env* target) : EnvWrapper(target) {}

// Armed faults stay armed, and their step numbers are compared with the restarted count, which
// begins at 0.
void FaultEnv::StartCounting() {
  FSteps = 0;
  FLog.clear();
}

void FaultEnv::FailAt(int step, int errno_value) {
  FFailStep = step;
  FFailErrno = errno_value;
}

void FaultEnv::CrashAt(int step) { FCrashStep = step; }

void FaultEnv::FailNext(Op op, int errno_value) {
  FFailOp = op;
  FFailOpErrno = errno_value;
}

// The step count, the log and the durability ledger are kept, so a test can clear a crash and then
// still call DropUnsynced.
void FaultEnv::ClearFaults() {
  FFailStep = -1;
  FCrashStep = INT_MAX;
  FCrashed = false;
  FFailOp.reset();
}

// The order of the tests decides which fault wins: a past crash, then the crash step, then the
// numbered step, then the next step of a kind. A FailNext that loses to another fault stays armed
// for a later step.
bool FaultEnv::Intercept(Op op, const std::filesystem::path& file, Status* failure) {
  const int step = FSteps++;
  FLog.push_back(std::string(OpName(op)) + " " + file.filename().string());
  int err = 0;
  // Taken before FCrashed can be set below, so the crashing step itself counts as fresh and is
  // torn, while the ones after it are not. It is also true after a success, so it means something
  // only once Intercept has returned true.
  FFreshFailure = !FCrashed;
  if (FCrashed) {
    err = EIO;
  } else if (step >= FCrashStep) {
    FCrashed = true;
    err = EIO;
  } else if (step == FFailStep) {
    err = FFailErrno;
  } else if (FFailOp == op) {
    err = FFailOpErrno;
    FFailOp.reset();
  }
  if (err == 0) return false;
  FLog.back() += " FAILED";
  *failure = PosixError(OpMessage(op), file, err);
  return true;
}

void FaultEnv::Synced(const std::filesystem::path& file) {
  uint64_t size = 0;
  if (Target()->GetFileSize(file, &size).IsOk()) FSynced[file.string()] = size;
}

// A cut lowers the durable size at once, but growth never raises it: with 100 bytes synced,
// truncating to 40 and appending 30 leaves 40 durable until the next sync.
void FaultEnv::Truncated(const std::filesystem::path& file, uint64_t size) {
  auto it = FSynced.find(file.string());
  if (it != FSynced.end() && it->second > size) it->second = size;
}

bool FaultEnv::FileExists(const std::filesystem::path& file) { return Target()->FileExists(file); }

Status FaultEnv::NewWritableFile(const std::filesystem::path& file,
                                 std::unique_ptr<WritableFile>* result) {
  Status failure;
  if (Intercept(Op::kCreate, file, &failure)) return failure;
  // Must be asked before the target creates the file. Replacing an existing file adds no folder
  // entry, so no change is logged for it; its durable size still drops to 0.
  const bool existed = Target()->FileExists(file);
  std::unique_ptr<WritableFile> created;
  Status s = Target()->NewWritableFile(file, &created);
  if (s.IsOk()) s = created->Close();
  std::unique_ptr<RandomRWFile> target;
  if (s.IsOk()) s = Target()->NewRandomRWFile(file, &target);
  if (!s.IsOk()) return s;
  if (!existed) FFolderChanges.push_back({Op::kCreate, file.string(), {}, {}, {}, {}});
  FSynced[file.string()] = 0;
  *result = std::make_unique<FaultWritableFile>(this, file, std::move(target));
  return Status::Ok();
}

Status FaultEnv::NewRandomRWFile(const std::filesystem::path& file,
                                 std::unique_ptr<RandomRWFile>* result) {
  std::unique_ptr<RandomRWFile> target;
  Status s = Target()->NewRandomRWFile(file, &target);
  if (!s.IsOk()) return s;
  uint64_t size = 0;
  // The size at first opening is taken as durable. A file already tracked keeps its figure, or
  // reopening it would turn unsynced bytes into durable ones.
  if (target->Size(&size).IsOk() && !FSynced.count(file.string())) FSynced[file.string()] = size;
  *result = std::make_unique<FaultRandomRWFile>(this, file, std::move(target));
  return Status::Ok();
}

// An empty file gives an empty string, distinct from nullopt, so that undoing a change can bring
// back an empty file.
std::optional<std::string> FaultEnv::ReadIfPresent(const std::string& file) {
  if (!Target()->FileExists(file)) return std::nullopt;
  std::string bytes;
  if (!Target()->ReadFile(file, &bytes).IsOk()) return std::nullopt;
  return bytes;
}

void FaultEnv::WriteBack(const std::string& file, const std::string& bytes) {
  (void)WriteWholeFile(Target(), file, bytes);
}

std::string FaultEnv::KeepLink(const std::string& file) {
  if (!Target()->FileExists(file)) return {};
  const std::filesystem::path folder = FolderOf(file) / ".fault_env_undo";
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  const std::string backup = (folder / std::to_string(FBackups++)).string();
  // Numbering restarts at 0 in each FaultEnv, and creating a hard link fails when the name is
  // taken.
  std::filesystem::remove(backup, ec);  // from an earlier FaultEnv
  std::filesystem::create_hard_link(file, backup, ec);
  if (ec) return {};
  return backup;
}

Status FaultEnv::RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  Status failure;
  if (Intercept(Op::kRename, from, &failure)) return failure;
  // The old contents, link and synced size of the destination must be captured before the rename
  // replaces it.
  FolderChange change{Op::kRename, from.string(), to.string(), ReadIfPresent(to.string()), {},
                      KeepLink(to.string())};
  if (auto it = FSynced.find(to.string()); it != FSynced.end()) change.oldSynced = it->second;
  Status s = Target()->RenameFile(from, to);
  if (!s.IsOk()) return s;
  // The durable size travels with the file. The destination's old figure goes even when the source
  // is untracked, since it described the replaced file.
  FSynced.erase(to.string());
  if (auto it = FSynced.find(from.string()); it != FSynced.end()) {
    FSynced[to.string()] = it->second;
    FSynced.erase(from.string());
  }
  FFolderChanges.push_back(std::move(change));
  return s;
}

Status FaultEnv::RemoveFile(const std::filesystem::path& file) {
  Status failure;
  if (Intercept(Op::kRemove, file, &failure)) return failure;
  FolderChange change{Op::kRemove, file.string(), {}, ReadIfPresent(file.string()), {},
                      KeepLink(file.string())};
  if (auto it = FSynced.find(file.string()); it != FSynced.end()) change.oldSynced = it->second;
  Status s = Target()->RemoveFile(file);
  if (!s.IsOk()) return s;
  FSynced.erase(file.string());
  FFolderChanges.push_back(std::move(change));
  return s;
}

Status FaultEnv::SyncDir(const std::filesystem::path& folder) {
  Status failure;
  if (Intercept(Op::kSyncDir, folder, &failure)) return failure;
  // One list serves all folders, so syncing any folder makes every pending change durable.
  FFolderChanges.clear();
  return Status::Ok();
}

// Works on the target directly, so undoing counts no steps and meets no injected faults. With
// three changes and keep = 5 (binary 101), only change 1 is undone.
void FaultEnv::DropUnsynced(uint64_t keep) {
  Env* real = Target();
  // Undoing newest first keeps every subset coherent: undoing the creation of a file that a kept
  // rename moved away finds nothing to remove, as the disk would show the renamed file only.
  for (size_t i = FFolderChanges.size(); i-- > 0;) {
    // Shifting a 64-bit value by 64 or more is undefined, so changes from index 64 on are always
    // undone.
    if (i < 64 && (keep >> i) & 1) continue;
    FolderChange& change = FFolderChanges[i];
    switch (change.kind) {
      case Op::kCreate:
        (void)real->RemoveFile(change.a);
        FSynced.erase(change.a);
        break;
      case Op::kRename: {
        // When the renamed file is no longer at its destination, there is nothing to move back and
        // the rest of this undo is skipped.
        if (!real->RenameFile(change.b, change.a).IsOk()) break;
        if (auto it = FSynced.find(change.b); it != FSynced.end()) {
          FSynced[change.a] = it->second;
          FSynced.erase(change.b);
        }
        // Moving the link back restores the same inode; the saved bytes are written only when
        // there is no link or the move fails.
        if (!change.backup.empty() && ::rename(change.backup.c_str(), change.b.c_str()) == 0) {
        } else if (change.oldBytes) {
          WriteBack(change.b, *change.oldBytes);
        }
        if (change.oldSynced) FSynced[change.b] = *change.oldSynced;
        break;
      }
      case Op::kRemove:
        if (!change.backup.empty() && ::rename(change.backup.c_str(), change.a.c_str()) == 0) {
        } else if (change.oldBytes) {
          WriteBack(change.a, *change.oldBytes);
        }
        if (change.oldSynced) FSynced[change.a] = *change.oldSynced;
        break;
      default:
        break;
    }
  }
  FFolderChanges.clear();
  // Runs after the folder changes are undone, so that restored files are cut to their own synced
  // sizes too. Files that are missing or no longer than their synced size are left alone.
  for (const auto& [file, synced] : FSynced) {
    uint64_t size = 0;
    if (!real->GetFileSize(file, &size).IsOk() || size <= synced) continue;
    std::unique_ptr<RandomRWFile> f;
    if (real->NewRandomRWFile(file, &f).IsOk()) (void)f->Truncate(synced);
  }
  // What remains now counts as durable, so the next opening of a file records its size afresh.
  FSynced.clear();
}

}  // namespace veltrane
