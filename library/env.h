// The file-system seam: every library file operation goes through an Env, so tests can put a
// fault-injecting one in its place (failed writes, full disks, failed syncs, a crash at step k).
//
// Errors are Status values naming the file, with the system's strerror text as Reason():
//   "Cannot open file %s"      an existing file could not be opened or examined
//   "Cannot create file %s"    a file could not be created or truncated
//   "Cannot read file %s", "Cannot write file %s", "Cannot sync file %s",
//   "Cannot truncate file %s", "Cannot close file %s", "Cannot remove file %s",
//   "Cannot rename file %s to %s", "Cannot sync folder %s", "Cannot lock file %s"
// A file that does not exist gives NotFound, a lock held elsewhere Busy, everything else IOError.
// Interrupted system calls are repeated; a failed sync is never repeated (its outcome is unknown).
#ifndef VELTRANE_LIBRARY_ENV_H_
#define VELTRANE_LIBRARY_ENV_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "library/status.h"

namespace veltrane {

// A new file written from its start (temporary files of a commit, the compacted data file).
// Appends may be buffered; Sync and Close write the buffer out. Destroying the object without
// Close drops what is still buffered and closes the file.
class WritableFile {
 public:
  virtual ~WritableFile();
  virtual Status Append(std::string_view data) = 0;
  // Writes out the buffer and makes the file's bytes durable (fdatasync).
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

// An existing file read from its start to its end, piece by piece (the outline and index files).
class SequentialFile {
 public:
  virtual ~SequentialFile();
  // Reads up to n bytes into scratch; *got is 0 only at the end of the file.
  virtual Status Read(size_t n, char* scratch, size_t* got) = 0;
  // The file's size when it was opened.
  virtual uint64_t Size() const = 0;
};

// An existing file read and written at explicit positions (the data file, open for the whole run).
class RandomRWFile {
 public:
  virtual ~RandomRWFile();
  // Reads up to n bytes at offset into scratch; *got < n only at the end of the file.
  virtual Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const = 0;
  // Writes the pieces one after another starting at offset (one gathered write where it can).
  virtual Status Write(uint64_t offset, std::span<const std::string_view> pieces) = 0;
  virtual Status Sync() = 0;
  virtual Status Truncate(uint64_t size) = 0;
  virtual Status Size(uint64_t* size) const = 0;
  // Takes an exclusive advisory lock on the open file itself without waiting, so that the lock
  // follows the file through every name it has (hard links, symbolic links): Busy when another
  // open of the same file holds it. Released with the object. The default takes no lock.
  virtual Status LockExclusive();
};

// What tells one file from another with the same name: a later copy or a different file has
// another identity even when its size is the same.
struct FileIdentity {
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // last modification, nanoseconds since the epoch
  uint64_t device = 0;     // 0 where the system has no such number
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Held while a program has a library open. Released by destruction, and by the system when the
// process ends in any way, so a crashed program leaves no stuck lock.
class FileLock {
 public:
  virtual ~FileLock();
};

class Env {
 public:
  virtual ~Env();

  // The real file system (POSIX; the Windows API on Windows). Never destroyed.
  static Env* Default();

  virtual bool FileExists(const std::filesystem::path& file) = 0;
  // The whole file in one read.
  virtual Status ReadFile(const std::filesystem::path& file, std::string* contents) = 0;
  // Opens an existing file for reading from its start ("Cannot open file %s", also for a folder).
  virtual Status NewSequentialFile(const std::filesystem::path& file,
                                   std::unique_ptr<SequentialFile>* result) = 0;
  // Creates the file, or truncates it when it exists.
  virtual Status NewWritableFile(const std::filesystem::path& file,
                                 std::unique_ptr<WritableFile>* result) = 0;
  // Opens an existing file for reading and writing.
  virtual Status NewRandomRWFile(const std::filesystem::path& file,
                                 std::unique_ptr<RandomRWFile>* result) = 0;
  virtual Status GetFileSize(const std::filesystem::path& file, uint64_t* size) = 0;
  // Size, modification time and (where the system has them) device and inode of an existing
  // file. The default uses std::filesystem (no device or inode).
  virtual Status GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity);
  // Opens an existing file for reading only, at explicit positions; Write, Truncate and Sync
  // fail. For libraries that must not be changed (read-only folders, commands that only read).
  // The default opens the file for reading and writing.
  virtual Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                                       std::unique_ptr<RandomRWFile>* result);
  // Replaces `to` atomically when it exists.
  virtual Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status RemoveFile(const std::filesystem::path& file) = 0;
  // Makes the folder's entries (creations, renames, removals) durable.
  virtual Status SyncDir(const std::filesystem::path& folder) = 0;
  // Creates the lock file where it is missing and takes an exclusive lock on it without waiting:
  // Busy when another open file (this process or another) holds it.
  virtual Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) = 0;
  // Whether RenameFile may replace a file that is still open (POSIX: yes; Windows: no, so a
  // caller closes it first).
  virtual bool CanReplaceOpenFiles() const { return true; }
};

// Forwards every call to another Env; tests and benchmarks override the calls they change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : FTarget(target) {}
  Env* Target() const { return FTarget; }

  bool FileExists(const std::filesystem::path& file) override { return FTarget->FileExists(file); }
  Status ReadFile(const std::filesystem::path& file, std::string* contents) override {
    return FTarget->ReadFile(file, contents);
  }
  Status NewSequentialFile(const std::filesystem::path& file,
                           std::unique_ptr<SequentialFile>* result) override {
    return FTarget->NewSequentialFile(file, result);
  }
  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override {
    return FTarget->NewWritableFile(file, result);
  }
  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override {
    return FTarget->NewRandomRWFile(file, result);
  }
  Status GetFileSize(const std::filesystem::path& file, uint64_t* size) override {
    return FTarget->GetFileSize(file, size);
  }
  Status GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity) override {
    return FTarget->GetFileIdentity(file, identity);
  }
  Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                               std::unique_ptr<RandomRWFile>* result) override {
    return FTarget->NewReadOnlyRandomFile(file, result);
  }
  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return FTarget->RenameFile(from, to);
  }
  Status RemoveFile(const std::filesystem::path& file) override { return FTarget->RemoveFile(file); }
  Status SyncDir(const std::filesystem::path& folder) override { return FTarget->SyncDir(folder); }
  Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) override {
    return FTarget->LockFile(file, lock);
  }
  bool CanReplaceOpenFiles() const override { return FTarget->CanReplaceOpenFiles(); }

 private:
  Env* FTarget;
};

// The folder holding file ("." for a bare file name), for SyncDir.
std::filesystem::path FolderOf(const std::filesystem::path& file);

// Status for a failed system call: `what` is a message with one %s for the file; errno_value
// gives the reason and the code (ENOENT -> NotFound, else IOError).
Status PosixError(std::string_view what, const std::filesystem::path& file, int errno_value);

// Writes bytes to a new file (created or truncated), syncs it and closes it.
Status WriteWholeFile(Env* env, const std::filesystem::path& file, std::string_view bytes);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_ENV_H_
