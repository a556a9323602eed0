#include "library/commit.h"

#include <memory>
#include <string>

#include "library/env.h"

namespace veltrane {

namespace {

constexpr std::string_view kMarkerHeader = "veltrane commit 1\n";
constexpr std::string_view kMarkerEnd = "end\n";

// The temporary file names a marker lists, or false when it is not complete.
bool ParseMarker(std::string_view bytes, std::vector<std::string>* names) {
  if (!bytes.starts_with(kMarkerHeader) || !bytes.ends_with(kMarkerEnd)) return false;
  bytes.remove_prefix(kMarkerHeader.size());
  bytes.remove_suffix(kMarkerEnd.size());
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos || end == 0) return false;
    names->emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return !names->empty();
}

Status RemoveIfPresent(Env* env, const std::filesystem::path& file, bool* removed) {
  Status s = env->RemoveFile(file);
  if (s.IsOk()) {
    *removed = true;
    return s;
  }
  return s.IsNotFound() ? Status::Ok() : s;
}

}  // namespace

Committer::Committer(Env* env, std::filesystem::path marker, std::vector<CommitFile> known)
    : FEnv(env), FMarker(std::move(marker)), FFolder(FolderOf(FMarker)), FKnown(std::move(known)) {}

const CommitFile* Committer::FindKnown(std::string_view tempName) const {
  for (const CommitFile& file : FKnown) {
    if (file.temp.filename() == tempName) return &file;
  }
  return nullptr;
}

Status Committer::WriteMarker(std::span<const CommitFile> files) {
  std::string text(kMarkerHeader);
  for (const CommitFile& file : files) {
    text += file.temp.filename().string();
    text += '\n';
  }
  text += kMarkerEnd;
  return WriteWholeFile(FEnv, FMarker, text);
}

Committer::Outcome Committer::CleanUp(std::span<const CommitFile> files, bool markerCreated) {
  bool removed = false;
  for (const CommitFile& file : files) {
    // A temporary file left behind is harmless: no marker names it, and recovery removes it.
    (void)RemoveIfPresent(FEnv, file.temp, &removed);
  }
  if (!markerCreated) return Outcome::kUnchanged;
  // A marker must not outlive its change: the next commit reuses the temporary names, and a
  // surviving marker would roll forward its half-written files after a crash.
  if (!RemoveIfPresent(FEnv, FMarker, &removed).IsOk() || !FEnv->SyncDir(FFolder).IsOk()) {
    FNeedsRecovery = true;
    return Outcome::kUncertain;
  }
  return Outcome::kUnchanged;
}

Status Committer::Commit(std::span<const CommitFile> files, Outcome* outcome) {
  *outcome = Outcome::kUnchanged;
  if (FNeedsRecovery) {
    return Status::IOError("The library in " + FFolder.string() +
                           " must be reopened before it can be saved again");
  }
  if (files.empty()) return Status::Ok();
  for (const CommitFile& file : files) {
    if (file.written) continue;
    Status s = WriteWholeFile(FEnv, file.temp, file.bytes);
    if (!s.IsOk()) {
      *outcome = CleanUp(files, false);
      return s;
    }
  }

  const bool single = files.size() == 1;
  if (!single) {
    // The temporary files' entries must be on disk before the marker's: a marker that survives a
    // power cut without one of its files would read as "already renamed" and mix old and new.
    Status s = FEnv->SyncDir(FFolder);
    if (!s.IsOk()) {
      *outcome = CleanUp(files, false);
      return s;
    }
    s = WriteMarker(files);
    if (s.IsOk()) s = FEnv->SyncDir(FFolder);
    if (!s.IsOk()) {
      *outcome = CleanUp(files, true);
      return s;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    Status s = FEnv->RenameFile(files[i].temp, files[i].target);
    if (!s.IsOk()) {
      if (single) {
        *outcome = CleanUp(files, false);  // the rename did not happen: nothing changed
      } else {
        *outcome = Outcome::kCommitted;  // the marker makes recovery finish the renames
        FNeedsRecovery = true;
      }
      return s;
    }
  }
  *outcome = Outcome::kCommitted;
  Status s = FEnv->SyncDir(FFolder);
  if (s.IsOk() && !single) {
    bool removed = false;
    s = RemoveIfPresent(FEnv, FMarker, &removed);
    if (s.IsOk()) s = FEnv->SyncDir(FFolder);
  }
  if (!s.IsOk()) FNeedsRecovery = true;
  return s;
}

Status Committer::Recover(bool* rolledForward) {
  if (rolledForward != nullptr) *rolledForward = false;
  bool changed = false;
  if (FEnv->FileExists(FMarker)) {
    std::string bytes;
    Status s = FEnv->ReadFile(FMarker, &bytes);
    if (!s.IsOk()) return s;
    std::vector<std::string> names;
    bool complete = ParseMarker(bytes, &names);
    for (const std::string& name : names) {
      if (FindKnown(name) == nullptr) complete = false;
    }
    if (complete) {
      // Roll forward: a listed file that is gone was renamed before the interruption.
      for (const std::string& name : names) {
        const CommitFile* file = FindKnown(name);
        if (!FEnv->FileExists(file->temp)) continue;
        s = FEnv->RenameFile(file->temp, file->target);
        if (!s.IsOk()) return s;
        changed = true;
      }
      if (changed) {
        s = FEnv->SyncDir(FFolder);
        if (!s.IsOk()) return s;
      }
      if (rolledForward != nullptr) *rolledForward = true;
    }
  }
  // Roll back whatever is left: temporary files of a change that never reached its commit point.
  for (const CommitFile& file : FKnown) {
    Status s = RemoveIfPresent(FEnv, file.temp, &changed);
    if (!s.IsOk()) return s;
  }
  Status s = RemoveIfPresent(FEnv, FMarker, &changed);
  if (s.IsOk() && changed) s = FEnv->SyncDir(FFolder);
  if (!s.IsOk()) return s;
  FNeedsRecovery = false;
  return Status::Ok();
}

}  // namespace veltrane
