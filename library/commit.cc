#include "library/commit.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "library/crc32c.h"
#include "library/env.h"
#include "library/little_endian.h"

namespace veltrane {

namespace {

constexpr std::string_view kMarkerHeader = "veltrane commit 2\n";
constexpr std::string_view kMarkerEnd = "end\n";

Status RemoveIfPresent(Env* env, const std::filesystem::path& file, bool* removed) {
  Status s = env->RemoveFile(file);
  if (s.IsOk()) {
    *removed = true;
    return s;
  }
  return s.IsNotFound() ? Status::Ok() : s;
}

// Size and CRC-32C of a file, read piece by piece.
Status Checksum(Env* env, const std::filesystem::path& file, uint64_t* size, uint32_t* crc) {
  std::unique_ptr<SequentialFile> in;
  Status s = env->NewSequentialFile(file, &in);
  if (!s.IsOk()) return s;
  std::string buffer(1 << 16, '\0');
  *size = 0;
  *crc = 0;
  for (;;) {
    size_t got = 0;
    s = in->Read(buffer.size(), buffer.data(), &got);
    if (!s.IsOk()) return s;
    if (got == 0) return Status::Ok();
    *crc = ExtendCrc32c(*crc, std::string_view(buffer.data(), got));
    *size += got;
  }
}

std::string FormatIdentity(const FileIdentity& id) {
  char line[96];
  std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64, id.size,
                id.modifiedNs, id.device, id.inode);
  return line;
}

}  // namespace

// One line of a marker.
struct Committer::Entry {
  std::string name;
  const CommitFile* known = nullptr;
  uint64_t size = 0;
  uint32_t crc = 0;
  bool targetExisted = false;
  FileIdentity target;
  bool targetCrcKnown = false;
  uint32_t targetCrc = 0;
};

namespace {

// The entries of a complete marker, or false when it is torn, of another layout, or names a file
// that is not known. *names receives every name it lists, even a torn one.
template <typename Find>
bool ParseMarker(std::string_view bytes, const Find& find, std::vector<Committer::Entry>* entries,
                 std::vector<std::string>* names) {
  if (!bytes.starts_with(kMarkerHeader)) return false;
  const bool complete = bytes.ends_with(kMarkerEnd);
  bytes.remove_prefix(kMarkerHeader.size());
  if (complete) bytes.remove_suffix(kMarkerEnd.size());
  bool ok = complete;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string line(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    Committer::Entry e;
    char name[256];
    char target[8];
    unsigned crc = 0;
    uint64_t size = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%255s %" SCNu64 " %8x %n", name, &size, &crc, &used) < 3) {
      if (std::sscanf(line.c_str(), "%255s", name) == 1) names->emplace_back(name);
      ok = false;
      continue;
    }
    names->emplace_back(name);
    e.name = name;
    e.size = size;
    e.crc = crc;
    e.known = find(e.name);
    const char* rest = line.c_str() + used;
    if (std::sscanf(rest, "%1s", target) == 1 && target[0] == '-' && rest[1] == '\0') {
      e.targetExisted = false;
    } else if (const int got = std::sscanf(rest, "%" SCNu64 " %" SCNd64 " %" SCNu64 " %" SCNu64 " %8x",
                                           &e.target.size, &e.target.modifiedNs, &e.target.device,
                                           &e.target.inode, &crc);
               got >= 4) {
      e.targetExisted = true;
      e.targetCrcKnown = got == 5;
      e.targetCrc = crc;
    } else {
      ok = false;
    }
    if (e.known == nullptr || end == std::string_view::npos) ok = false;
    entries->push_back(std::move(e));
  }
  return ok && !entries->empty();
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

std::filesystem::path Committer::AsideName(Env* env, const std::filesystem::path& file) {
  std::filesystem::path aside = file;
  aside += ".stale";
  // Never one that is taken: a file set aside is never replaced, however many there are.
  for (uint64_t n = 2; env->FileExists(aside); ++n) {
    aside = file;
    aside += ".stale" + std::to_string(n);
  }
  return aside;
}

Status Committer::WriteMarker(std::span<const CommitFile> files) {
  std::string text(kMarkerHeader);
  for (const CommitFile& file : files) {
    uint64_t size = file.size;
    uint32_t crc = file.crc;
    if (!file.written) {
      size = file.bytes.size();
      crc = ExtendCrc32c(0, file.bytes);
    }
    char head[64];
    std::snprintf(head, sizeof head, " %" PRIu64 " %08x ", size, unsigned(crc));
    text += file.temp.filename().string();
    text += head;
    FileIdentity target;
    Status s = FEnv->GetFileIdentity(file.target, &target);
    if (s.IsOk()) {
      text += FormatIdentity(target);
      if (file.hashTarget) {
        uint64_t targetSize = 0;
        uint32_t targetCrc = 0;
        s = Checksum(FEnv, file.target, &targetSize, &targetCrc);
        if (!s.IsOk()) return s;
        std::snprintf(head, sizeof head, " %08x", unsigned(targetCrc));
        text += head;
      }
    } else if (s.IsNotFound()) {
      text += '-';
    } else {
      return s;
    }
    text += '\n';
  }
  text += kMarkerEnd;
  return ReplaceMarker(text);
}

std::filesystem::path Committer::NewMarker() const {
  std::filesystem::path file = FMarker;
  file += ".new";
  return file;
}

Status Committer::ReplaceMarker(std::string_view text) {
  Status s = WriteWholeFile(FEnv, NewMarker(), text);
  if (s.IsOk()) s = FEnv->RenameFile(NewMarker(), FMarker);
  if (!s.IsOk()) (void)FEnv->RemoveFile(NewMarker());
  return s;
}

Status Committer::Announce(std::span<const CommitFile> files) {
  if (FNeedsRecovery) {
    return Status::IOError("The library in " + FFolder.string() +
                           " must be reopened before it can be saved again");
  }
  std::string text(kMarkerHeader);
  for (const CommitFile& file : files) text += file.temp.filename().string() + "\n";
  Status s = ReplaceMarker(text);
  if (s.IsOk()) s = FEnv->SyncDir(FFolder);
  if (!s.IsOk()) {
    // Nothing was created yet that it names.
    bool removed = false;
    (void)RemoveIfPresent(FEnv, FMarker, &removed);
  }
  return s;
}

Status Committer::Withdraw() {
  bool removed = false;
  Status s = RemoveIfPresent(FEnv, FMarker, &removed);
  if (s.IsOk() && removed) s = FEnv->SyncDir(FFolder);
  if (!s.IsOk()) FNeedsRecovery = true;
  return s;
}

Committer::Outcome Committer::CleanUp(std::span<const CommitFile> files, bool markerCreated) {
  bool removed = false;
  // A file with a user's name goes while the marker still names it: without the marker nothing
  // would prove it is ours. A marker left beside only some of its files, their targets the
  // files it would replace, is rolled back by recovery.
  if (markerCreated) {
    for (const CommitFile& file : files) {
      if (file.userName) (void)RemoveIfPresent(FEnv, file.temp, &removed);
    }
  }
  // Then the marker, durably, before the other temporary files.
  if (markerCreated &&
      (!RemoveIfPresent(FEnv, FMarker, &removed).IsOk() || !FEnv->SyncDir(FFolder).IsOk())) {
    // The marker still describes its files by size and checksum: recovery rolls it forward
    // only while they are all there, and otherwise moves them aside.
    FNeedsRecovery = true;
    return Outcome::kUncertain;
  }
  for (const CommitFile& file : files) {
    // A temporary file left behind is harmless: no marker names it, and recovery removes it.
    (void)RemoveIfPresent(FEnv, file.temp, &removed);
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

Committer::Fit Committer::FitOf(const std::vector<Entry>& entries, bool* damagedTemp) {
  *damagedTemp = false;
  bool allNewOrWaiting = true;  // each file renamed already or intact under its temporary name
  bool anyRenamed = false;
  // Each target is the file the marker was written over: the same file (identity), or, in a
  // copy of the folder, the same bytes (size and the checksums the marker has).
  bool sameFiles = true;
  bool sameBytes = true;
  bool anyChecksum = false;
  for (const Entry& e : entries) {
    uint64_t size = 0;
    uint32_t crc = 0;
    FileIdentity now;
    const Status target = FEnv->GetFileIdentity(e.known->target, &now);
    if (!e.targetExisted) {
      if (!target.IsNotFound()) sameFiles = sameBytes = false;
    } else if (!target.IsOk()) {
      sameFiles = sameBytes = false;
    } else {
      if (!(now == e.target)) sameFiles = false;
      if (now.size != e.target.size) {
        sameBytes = false;
      } else if (e.targetCrcKnown && FEnv->FileExists(e.known->temp)) {
        anyChecksum = true;
        if (!Checksum(FEnv, e.known->target, &size, &crc).IsOk() || crc != e.targetCrc) {
          sameBytes = false;
        }
      }
    }
    if (FEnv->FileExists(e.known->temp)) {
      if (!Checksum(FEnv, e.known->temp, &size, &crc).IsOk() || size != e.size || crc != e.crc) {
        allNewOrWaiting = false;
        *damagedTemp = true;
      }
    } else if (Checksum(FEnv, e.known->target, &size, &crc).IsOk() && size == e.size &&
               crc == e.crc) {
      anyRenamed = true;  // renamed before the interruption: the target is the new file
    } else {
      allNewOrWaiting = false;
    }
  }
  const bool targetsOld = sameFiles || (sameBytes && anyChecksum);
  if (allNewOrWaiting && (anyRenamed || targetsOld)) return Fit::kNew;
  if (!anyRenamed && targetsOld) return Fit::kOld;
  return Fit::kNeither;
}

Status Committer::MoveAside(const std::vector<Entry>& entries, std::vector<std::string>* warnings) {
  std::string moved;
  bool changed = false;
  auto aside = [&](const std::filesystem::path& file) {
    if (!FEnv->FileExists(file)) return Status::Ok();
    const std::filesystem::path to = AsideName(FEnv, file);
    Status s = FEnv->RenameFile(file, to);
    if (!s.IsOk()) return s;
    changed = true;
    moved += (moved.empty() ? "" : ", ") + to.filename().string();
    return Status::Ok();
  };
  for (const Entry& e : entries) {
    if (e.known == nullptr) continue;
    Status s = aside(e.known->temp);
    if (!s.IsOk()) return s;
  }
  Status s = aside(FMarker);
  if (s.IsOk() && changed) s = FEnv->SyncDir(FFolder);
  if (!s.IsOk()) return s;
  if (warnings != nullptr) {
    warnings->push_back("An interrupted save of the library in " + FFolder.string() +
                        " no longer matches its files (they were changed or copied in since), so "
                        "it was not completed and the library was left as it is; its files were "
                        "moved aside: " + moved);
  }
  return Status::Ok();
}

Committer::MarkerState Committer::InspectMarker() const {
  std::string bytes;
  if (!FEnv->FileExists(FMarker) || !FEnv->ReadFile(FMarker, &bytes).IsOk()) {
    return MarkerState::kNone;
  }
  std::vector<Entry> entries;
  std::vector<std::string> named;
  if (ParseMarker(
          bytes, [this](std::string_view name) { return FindKnown(name); }, &entries, &named)) {
    return MarkerState::kComplete;
  }
  // As Recover reads it: a marker that ends as a complete one does but cannot be read is set
  // aside; anything else was cut off while it was written.
  return bytes.ends_with(kMarkerEnd) ? MarkerState::kNotUnderstood : MarkerState::kTorn;
}

Committer LibraryCommitter(Env* env, const LibraryPaths& paths) {
  return Committer(env, paths.commit,
                   {{paths.newOutline, paths.outline, {}},
                    {paths.newIndex, paths.index, {}},
                    {paths.compaction, paths.data, {}, false, 0, 0, false, true}});
}

Status Committer::Recover(bool* rolledForward, std::vector<std::string>* warnings) {
  if (rolledForward != nullptr) *rolledForward = false;
  bool changed = false;
  std::vector<std::string> named;  // files a marker lists, complete or not
  if (FEnv->FileExists(FMarker)) {
    std::string bytes;
    Status s = FEnv->ReadFile(FMarker, &bytes);
    if (!s.IsOk()) return s;
    std::vector<Entry> entries;
    const bool complete = ParseMarker(
        bytes, [this](std::string_view name) { return FindKnown(name); }, &entries, &named);
    bool damagedTemp = false;
    const Fit fit = complete ? FitOf(entries, &damagedTemp) : Fit::kOld;
    if (fit == Fit::kNeither || (fit == Fit::kOld && complete && damagedTemp)) {
      s = MoveAside(entries, warnings);
      if (!s.IsOk()) return s;
      FNeedsRecovery = false;
      return Status::Ok();
    }
    if (!complete && bytes.ends_with(kMarkerEnd)) {
      // Complete but not understood (another layout, an unknown name): nothing tells whether
      // it still fits, so nothing is renamed and nothing of it deleted.
      s = MoveAside(entries, warnings);
      if (!s.IsOk()) return s;
      FNeedsRecovery = false;
      return Status::Ok();
    }
    if (fit == Fit::kNew) {
      for (const Entry& e : entries) {
        if (!FEnv->FileExists(e.known->temp)) continue;  // renamed before the interruption
        s = FEnv->RenameFile(e.known->temp, e.known->target);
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
    if (!FEnv->FileExists(file.temp)) continue;
    bool isNamed = false;
    for (const std::string& name : named) isNamed = isNamed || file.temp.filename() == name;
    if (file.userName && !isNamed) continue;  // may be the user's own: never deleted
    Status s = RemoveIfPresent(FEnv, file.temp, &changed);
    if (!s.IsOk()) return s;
  }
  Status s = RemoveIfPresent(FEnv, FMarker, &changed);
  // A marker written but not yet renamed over the marker: ours when it begins like one (or is
  // cut off within the header, down to nothing: a power cut keeps only what was synced).
  if (s.IsOk() && FEnv->FileExists(NewMarker())) {
    std::string bytes;
    if (FEnv->ReadFile(NewMarker(), &bytes).IsOk() &&
        (bytes.starts_with(kMarkerHeader) || kMarkerHeader.starts_with(bytes))) {
      s = RemoveIfPresent(FEnv, NewMarker(), &changed);
    }
  }
  if (s.IsOk() && changed) s = FEnv->SyncDir(FFolder);
  if (!s.IsOk()) return s;
  FNeedsRecovery = false;
  return Status::Ok();
}

}  // namespace veltrane
