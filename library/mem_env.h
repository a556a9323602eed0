// MemEnv: an Env that keeps every file in memory, for tests and fuzz targets that need many
// libraries fast, with nothing left on disk and every run the same as the last.
//
// What it models, as the POSIX Env does:
//  - Files by name. Names are compared after lexical normalisation ("a/./b" is "a/b"); there
//    are no folders: a file can be made under any folder name, and SyncDir always succeeds.
//  - An open file keeps the file it opened: a rename or removal of its name does not change what
//    the open object reads and writes (a renamed file goes on under its new name, a removed one
//    lives until its last open object is gone), and RenameFile may replace an open file.
//  - NewWritableFile on an existing name truncates that same file (open objects see it).
//  - Identity: size, a modification time from a clock that advances by one microsecond at each
//    change of any file (so that every run sees the same times), device 1 and an inode number
//    that a file keeps through renames; a new file gets a new one.
//  - LockFile creates the file when missing; a second lock on the same file, or a second
//    LockExclusive on it, is Busy until the first is released.
//  - Errors carry the POSIX Env's messages: a missing file gives NotFound ("Cannot open file %s",
//    "Cannot rename file %s to %s", "Cannot remove file %s"); writing through a read-only open
//    gives IOError ("Cannot write file %s").
// Not modelled: durability (Sync writes nothing anywhere, a crash is a test's own business, see
// FaultEnv), permissions, free space, hard and symbolic links.
//
// Safe to use from several threads; the open objects must not outlive the MemEnv.
#ifndef VELTRANE_LIBRARY_MEM_ENV_H_
#define VELTRANE_LIBRARY_MEM_ENV_H_

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "library/env.h"

namespace veltrane {

class MemEnv final : public Env {
 public:
  MemEnv();
  ~MemEnv() override;
  MemEnv(const MemEnv&) = delete;
  MemEnv& operator=(const MemEnv&) = delete;

  bool FileExists(const std::filesystem::path& file) override;
  Status ReadFile(const std::filesystem::path& file, std::string* contents) override;
  Status NewSequentialFile(const std::filesystem::path& file,
                           std::unique_ptr<SequentialFile>* result) override;
  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override;
  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override;
  Status GetFileSize(const std::filesystem::path& file, uint64_t* size) override;
  Status GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity) override;
  Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                               std::unique_ptr<RandomRWFile>* result) override;
  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status RemoveFile(const std::filesystem::path& file) override;
  Status SyncDir(const std::filesystem::path& folder) override;
  Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) override;

  // For tests: creates or replaces (as a new file) the file with these bytes.
  void SetFile(const std::filesystem::path& file, std::string_view bytes);
  // Every file by its normalised name (generic form), with its bytes.
  std::map<std::string, std::string> Files() const;

  struct State;

 private:
  std::shared_ptr<State> FState;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_MEM_ENV_H_
