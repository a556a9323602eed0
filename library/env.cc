// PosixEnv: the real file system through POSIX calls.
#include "library/env.h"
#include "library/env_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace veltrane {

namespace {

using env_internal::ErrnoStatus;
using env_internal::Fill;

// Does file work with POSIX system calls and reports failures as Status values. PosixEnv gets
// descriptors from OpenRetrying and either closes them before returning or hands them to a file or
// lock object, which then owns them and closes them at the latest in its destructor. Appended
// bytes arrive through the buffering base class, which calls WriteRaw, SyncRaw and CloseRaw here;
// existing files are read in sequence or accessed at explicit offsets. Syncs of file data go
// through SyncFd: fdatasync on Linux, which may skip metadata not needed to read the data back,
// and fsync elsewhere.
int SyncFd(int fd) {
#if defined(__linux__)
  return ::fdatasync(fd);
#else
  return ::fsync(fd);
#endif
}

class PosixWritableFile final : public env_internal::BufferedWritableFile {
 public:
  PosixWritableFile(std::filesystem::path file, int fd) : FFile(std::move(file)), FFd(fd) {}
  ~PosixWritableFile() override {
    if (FFd >= 0) ::close(FFd);
  }

 private:
  Status WriteRaw(std::string_view data) override {
    // This test comes before the loop, so even empty data gives an error once the file is closed.
    // The base class flushes before it syncs, and therefore a Sync after Close stops here and
    // never reaches SyncRaw with descriptor -1.
    if (FFd < 0) return Status::IOError(Fill("Cannot write file %s", {FFile.string()}), "closed");
    while (!data.empty()) {
      const ssize_t n = ::write(FFd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return PosixError("Cannot write file %s", FFile, errno);
      }
      // write may take only part of the data; the loop goes on with the rest. If 100 bytes are
      // asked for and 60 written, the next call starts at byte 60 with 40 left.
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Status::Ok();
  }

  Status SyncRaw() override {
    if (SyncFd(FFd) != 0) return PosixError("Cannot sync file %s", FFile, errno);
    return Status::Ok();
  }

  Status CloseRaw() override {
    const int fd = FFd;
    // Cleared before the close, so the destructor cannot close the same number again after another
    // open has reused it. The close is not repeated on EINTR for the same reason: on Linux the
    // descriptor is already gone by then.
    FFd = -1;
    if (::close(fd) != 0) return PosixError("Cannot close file %s", FFile, errno);
    return Status::Ok();
  }

  std::filesystem::path FFile;
  int FFd;
};

// flock, not fcntl locks: a second open in the same process conflicts too, and the system drops
// the lock when the holder dies.
Status FlockExclusive(int fd, const std::filesystem::path& file) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Status::Ok();
  // Kept at once, because building the message and the reason text may change errno.
  const int err = errno;
  if (err == EWOULDBLOCK) {
    return Status::Busy(Fill("File %s is locked by another program", {file.string()}),
                        std::strerror(err));
  }
  return PosixError("Cannot lock file %s", file, err);
}

// Reads and writes carry their own offset and leave the descriptor's file position alone, so one
// call does not depend on where an earlier one ended.
class PosixRandomRWFile final : public RandomRWFile {
 public:
  PosixRandomRWFile(std::filesystem::path file, int fd) : FFile(std::move(file)), FFd(fd) {}
  ~PosixRandomRWFile() override { ::close(FFd); }

  Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const override {
    size_t done = 0;
    while (done < n) {
      // Both the target and the file offset move on by what was already read, so a short read
      // continues without a gap or overlap.
      const ssize_t r = ::pread(FFd, scratch + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return PosixError("Cannot read file %s", FFile, errno);
      }
      // End of the file: the call still succeeds, and *got below n tells the caller how much was
      // there.
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (std::string_view p : pieces) {
      // Empty pieces are left out, so when there is nothing to write the loop below makes no
      // system call. The const_cast is needed because iovec also serves reads and has a non-const
      // pointer; pwritev only reads through it.
      if (!p.empty()) iov.push_back({const_cast<char*>(p.data()), p.size()});
    }
    size_t first = 0;
    while (first < iov.size()) {
      // One call accepts at most IOV_MAX entries. With a limit of 1024, 2500 pieces go out as
      // 1024, 1024 and 452 when no write is short.
      const int count = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
      const ssize_t n = ::pwritev(FFd, iov.data() + first, count, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return PosixError("Cannot write file %s", FFile, errno);
      }
      offset += static_cast<uint64_t>(n);
      // Steps over the pieces that were written completely. For pieces of 10 and 20 bytes and n =
      // 15, the first is passed, left becomes 5, and the second is cut to its last 15 bytes for
      // the next call.
      size_t left = static_cast<size_t>(n);
      while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
      if (left > 0) {  // a short write stopped inside this piece
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
        iov[first].iov_len -= left;
      }
    }
    return Status::Ok();
  }

  Status Sync() override {
    if (SyncFd(FFd) != 0) return PosixError("Cannot sync file %s", FFile, errno);
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    while (::ftruncate(FFd, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return PosixError("Cannot truncate file %s", FFile, errno);
    }
    return Status::Ok();
  }

  // Asks the system on each call, so the result follows earlier writes and truncations;
  // PosixSequentialFile::Size instead returns the value stored at opening.
  Status Size(uint64_t* size) const override {
    struct stat st;
    if (::fstat(FFd, &st) != 0) return PosixError("Cannot open file %s", FFile, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status LockExclusive() override { return FlockExclusive(FFd, FFile); }

 private:
  std::filesystem::path FFile;
  int FFd;
};

class PosixSequentialFile final : public SequentialFile {
 public:
  PosixSequentialFile(std::filesystem::path file, int fd, uint64_t size)
      : FFile(std::move(file)), FFd(fd), FSize(size) {}
  ~PosixSequentialFile() override { ::close(FFd); }

  // Makes one successful read and returns what it gave, which may be less than n before the end of
  // the file. Callers that need n bytes must call again until they have them or *got is 0.
  Status Read(size_t n, char* scratch, size_t* got) override {
    *got = 0;
    for (;;) {
      const ssize_t r = ::read(FFd, scratch, n);
      if (r >= 0) {
        *got = static_cast<size_t>(r);
        return Status::Ok();
      }
      if (errno != EINTR) return PosixError("Cannot read file %s", FFile, errno);
    }
  }

  uint64_t Size() const override { return FSize; }

 private:
  std::filesystem::path FFile;
  int FFd;
  uint64_t FSize;
};

class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : FFd(fd) {}
  ~PosixFileLock() override { ::close(FFd); }  // closing the last descriptor drops the flock

 private:
  int FFd;
};

// O_CLOEXEC keeps the descriptor out of programs started with exec. That matters for locks: an
// inherited copy would hold the flock after this process had closed its own. The mode counts only
// with O_CREAT and is reduced by the umask.
int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixEnv final : public Env {
 public:
  bool FileExists(const std::filesystem::path& file) override {
    // True for a folder too, and false for whatever makes access fail, such as a parent folder
    // that may not be searched.
    return ::access(file.c_str(), F_OK) == 0;
  }

  Status ReadFile(const std::filesystem::path& file, std::string* contents) override {
    contents->clear();
    const int fd = OpenRetrying(file.c_str(), O_RDONLY);
    if (fd < 0) return PosixError("Cannot open file %s", file, errno);
    struct stat st;
    // Opening a folder with O_RDONLY succeeds on POSIX, so it has to be refused here for the error
    // to be about opening and not about a later read.
    int err = ::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (err != 0) {
      ::close(fd);
      return PosixError("Cannot open file %s", file, err);
    }
    // One read of the size the file has now; a file that grows meanwhile is read as it was.
    contents->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < contents->size()) {
      const ssize_t r = ::read(fd, contents->data() + done, contents->size() - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        contents->clear();
        return PosixError("Cannot read file %s", file, err);
      }
      // The file became shorter after fstat. If it had 100 bytes and now ends at 60, the resize
      // below cuts the string to 60, leaving no zero padding.
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    contents->resize(done);
    ::close(fd);
    return Status::Ok();
  }

  Status NewSequentialFile(const std::filesystem::path& file,
                           std::unique_ptr<SequentialFile>* result) override {
    const int fd = OpenRetrying(file.c_str(), O_RDONLY);
    if (fd < 0) return PosixError("Cannot open file %s", file, errno);
    struct stat st;
    const int err = ::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (err != 0) {
      ::close(fd);
      return PosixError("Cannot open file %s", file, err);
    }
    *result = std::make_unique<PosixSequentialFile>(file, fd, static_cast<uint64_t>(st.st_size));
    return Status::Ok();
  }

  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override {
    // O_TRUNC empties an existing file as soon as it is opened, even if nothing is appended later.
    const int fd = OpenRetrying(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
      const int err = errno;
      // The fixed text for a file that cannot be created, whatever the reason.
      return Status::IOError(Fill("Cannot create file %s", {file.string()}), std::strerror(err));
    }
    *result = std::make_unique<PosixWritableFile>(file, fd);
    return Status::Ok();
  }

  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override {
    const int fd = OpenRetrying(file.c_str(), O_RDWR);
    if (fd < 0) return PosixError("Cannot open file %s", file, errno);
    *result = std::make_unique<PosixRandomRWFile>(file, fd);
    return Status::Ok();
  }

  Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                               std::unique_ptr<RandomRWFile>* result) override {
    const int fd = OpenRetrying(file.c_str(), O_RDONLY);
    if (fd < 0) return PosixError("Cannot open file %s", file, errno);
    // Writes through a descriptor opened for reading fail with EBADF: nothing can change.
    *result = std::make_unique<PosixRandomRWFile>(file, fd);
    return Status::Ok();
  }

  Status GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity) override {
    struct stat st;
    // stat follows symbolic links, so the identity is that of the target. Seconds are widened to
    // 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    if (::stat(file.c_str(), &st) != 0) return PosixError("Cannot open file %s", file, errno);
    *identity = FileIdentity{static_cast<uint64_t>(st.st_size),
                             int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                             static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return Status::Ok();
  }

  Status GetFileSize(const std::filesystem::path& file, uint64_t* size) override {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return PosixError("Cannot open file %s", file, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // The new name is not yet durable when this returns; SyncDir on the folder does that.
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return ErrnoStatus(Fill("Cannot rename file %s to %s", {from.string(), to.string()}), errno);
    }
    return Status::Ok();
  }

  Status RemoveFile(const std::filesystem::path& file) override {
    if (::unlink(file.c_str()) != 0) return PosixError("Cannot remove file %s", file, errno);
    return Status::Ok();
  }

  Status SyncDir(const std::filesystem::path& folder) override {
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return PosixError("Cannot sync folder %s", folder, errno);
    Status s;
    // The Status is built before the descriptor is closed, while errno still belongs to fsync.
    if (::fsync(fd) != 0) s = PosixError("Cannot sync folder %s", folder, errno);
    ::close(fd);
    return s;
  }

  Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) override {
    // No O_TRUNC: the file may belong to a current holder, and its contents stay as they are.
    // Releasing the lock does not remove the file either.
    const int fd = OpenRetrying(file.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
      const int err = errno;
      return Status::IOError(Fill("Cannot create file %s", {file.string()}), std::strerror(err));
    }
    // Until PosixFileLock takes it over, the descriptor belongs to this method, which must close
    // it when locking fails.
    Status s = FlockExclusive(fd, file);
    if (!s.IsOk()) {
      ::close(fd);
      return s;
    }
    *lock = std::make_unique<PosixFileLock>(fd);
    return Status::Ok();
  }
};

}  // namespace

Env* Env::Default() {
  // Initialized on the first call, and only once even when several threads make that call
  // together.
  static PosixEnv* env = new PosixEnv();  // never destroyed: usable from static destructors
  return env;
}

}  // namespace veltrane
