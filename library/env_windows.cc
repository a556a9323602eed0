// WindowsEnv: the real file system through the Windows API, with wide-character paths
// throughout so that a library in a folder named in Chinese works.
//
// Files are opened with FILE_SHARE_DELETE so that a commit can rename over a file another handle
// (the data file, open for the whole run) still holds, as POSIX allows. A rename is
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): it replaces the target in one
// step and returns only once the change is on disk, which is what SyncDir gives on POSIX; Windows
// has no way to flush a folder's entries, so SyncDir only checks that the folder is there.
//
// On Windows a virus scanner, the search indexer or a sync client routinely opens a file just
// written, for a moment and without sharing it; an open, rename or delete then fails with a
// sharing or access error that goes away by itself. Those calls are retried for about a second
// (the delays SQLite's Windows layer uses) before the error is reported.
#include "library/env.h"
#include "library/env_internal.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace veltrane {

namespace {

using env_internal::Fill;

std::string Utf8(const wchar_t* text, int length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The system's text for an error code, in UTF-8, without the trailing line break.
std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::string text = n > 0 ? Utf8(buffer, int(n)) : "error " + std::to_string(code);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

bool IsNotFound(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Status WinStatus(std::string message, DWORD code) {
  if (IsNotFound(code)) return Status::NotFound(std::move(message), ErrorText(code));
  return Status::IOError(std::move(message), ErrorText(code));
}

Status WindowsError(std::string_view what, const std::filesystem::path& file, DWORD code) {
  return WinStatus(Fill(what, {file.string()}), code);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kRetries = 10;
constexpr DWORD kRetryDelayMs = 25;  // times the attempt: 1.4 s in all

// Whether a failure may be another program holding the file for a moment. Access denied is
// also what a read-only folder or file gives for good, so it counts only for a file that is
// there and is neither a folder nor marked read-only.
bool MayPass(DWORD code, const std::filesystem::path& file) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  if (code != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// Runs call until it succeeds, fails for good, or the retries are spent; the last error is
// left in GetLastError() for the caller.
template <typename Call>
bool Retrying(const std::filesystem::path& file, Call call) {
  for (int attempt = 1;; ++attempt) {
    if (call()) return true;
    const DWORD err = ::GetLastError();
    if (attempt > kRetries || !MayPass(err, file)) {
      ::SetLastError(err);
      return false;
    }
    ::Sleep(kRetryDelayMs * DWORD(attempt));
    ::SetLastError(err);
  }
}

HANDLE Open(const std::filesystem::path& file, DWORD access, DWORD disposition) {
  HANDLE h = INVALID_HANDLE_VALUE;
  Retrying(file, [&] {
    h = ::CreateFileW(file.c_str(), access, kShareAll, nullptr, disposition,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  return h;
}

// Reads up to n bytes at offset (or at the file position when offset is null); *got < n only
// at the end of the file. Returns 0 or the error code.
DWORD ReadAt(HANDLE h, const uint64_t* offset, size_t n, char* scratch, size_t* got) {
  size_t done = 0;
  while (done < n) {
    const DWORD chunk = DWORD(std::min<size_t>(n - done, 1u << 30));
    OVERLAPPED at{};
    if (offset != nullptr) {
      const uint64_t position = *offset + done;
      at.Offset = DWORD(position);
      at.OffsetHigh = DWORD(position >> 32);
    }
    DWORD read = 0;
    if (!::ReadFile(h, scratch + done, chunk, &read, offset != nullptr ? &at : nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      *got = done;
      return err;
    }
    if (read == 0) break;
    done += read;
  }
  *got = done;
  return 0;
}

// Writes all of data at offset (or at the file position when offset is null).
DWORD WriteAt(HANDLE h, const uint64_t* offset, std::string_view data) {
  uint64_t position = offset != nullptr ? *offset : 0;
  while (!data.empty()) {
    const DWORD chunk = DWORD(std::min<size_t>(data.size(), 1u << 30));
    OVERLAPPED at{};
    at.Offset = DWORD(position);
    at.OffsetHigh = DWORD(position >> 32);
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, offset != nullptr ? &at : nullptr)) {
      return ::GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    data.remove_prefix(written);
    position += written;
  }
  return 0;
}

class WindowsWritableFile final : public env_internal::BufferedWritableFile {
 public:
  WindowsWritableFile(std::filesystem::path file, HANDLE h) : FFile(std::move(file)), FHandle(h) {}
  ~WindowsWritableFile() override {
    if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
  }

 private:
  Status WriteRaw(std::string_view data) override {
    if (FHandle == INVALID_HANDLE_VALUE) {
      return Status::IOError(Fill("Cannot write file %s", {FFile.string()}), "closed");
    }
    if (const DWORD err = WriteAt(FHandle, nullptr, data)) {
      return WindowsError("Cannot write file %s", FFile, err);
    }
    return Status::Ok();
  }

  Status SyncRaw() override {
    if (!::FlushFileBuffers(FHandle)) {
      return WindowsError("Cannot sync file %s", FFile, ::GetLastError());
    }
    return Status::Ok();
  }

  Status CloseRaw() override {
    const HANDLE h = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(h)) return WindowsError("Cannot close file %s", FFile, ::GetLastError());
    return Status::Ok();
  }

  std::filesystem::path FFile;
  HANDLE FHandle;
};

class WindowsRandomRWFile final : public RandomRWFile {
 public:
  WindowsRandomRWFile(std::filesystem::path file, HANDLE h) : FFile(std::move(file)), FHandle(h) {}
  ~WindowsRandomRWFile() override { ::CloseHandle(FHandle); }

  Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const override {
    if (const DWORD err = ReadAt(FHandle, &offset, n, scratch, got)) {
      return WindowsError("Cannot read file %s", FFile, err);
    }
    return Status::Ok();
  }

  Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
    for (std::string_view p : pieces) {
      if (const DWORD err = WriteAt(FHandle, &offset, p)) {
        return WindowsError("Cannot write file %s", FFile, err);
      }
      offset += p.size();
    }
    return Status::Ok();
  }

  Status Sync() override {
    if (!::FlushFileBuffers(FHandle)) return WindowsError("Cannot sync file %s", FFile, ::GetLastError());
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    if (!::SetFileInformationByHandle(FHandle, FileEndOfFileInfo, &end, sizeof end)) {
      return WindowsError("Cannot truncate file %s", FFile, ::GetLastError());
    }
    return Status::Ok();
  }

  // A lock on one byte far past any data file's end: it excludes other handles' locks without
  // getting in the way of anyone's reads and writes (Windows' range locks are mandatory).
  Status LockExclusive() override {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    if (!::LockFileEx(FHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
        return Status::Busy(Fill("File %s is locked by another program", {FFile.string()}),
                            ErrorText(err));
      }
      return WindowsError("Cannot lock file %s", FFile, err);
    }
    return Status::Ok();
  }

  Status Size(uint64_t* size) const override {
    LARGE_INTEGER s;
    if (!::GetFileSizeEx(FHandle, &s)) return WindowsError("Cannot open file %s", FFile, ::GetLastError());
    *size = uint64_t(s.QuadPart);
    return Status::Ok();
  }

 private:
  std::filesystem::path FFile;
  HANDLE FHandle;
};

class WindowsSequentialFile final : public SequentialFile {
 public:
  WindowsSequentialFile(std::filesystem::path file, HANDLE h, uint64_t size)
      : FFile(std::move(file)), FHandle(h), FSize(size) {}
  ~WindowsSequentialFile() override { ::CloseHandle(FHandle); }

  Status Read(size_t n, char* scratch, size_t* got) override {
    // One ReadFile: *got is 0 only at the end of the file.
    DWORD read = 0;
    *got = 0;
    if (!::ReadFile(FHandle, scratch, DWORD(std::min<size_t>(n, 1u << 30)), &read, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) return Status::Ok();
      return WindowsError("Cannot read file %s", FFile, err);
    }
    *got = read;
    return Status::Ok();
  }

  uint64_t Size() const override { return FSize; }

 private:
  std::filesystem::path FFile;
  HANDLE FHandle;
  uint64_t FSize;
};

// The lock is a byte range lock on the open lock file: the system drops it with the handle,
// also when the process dies.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE h) : FHandle(h) {}
  ~WindowsFileLock() override { ::CloseHandle(FHandle); }

 private:
  HANDLE FHandle;
};

// Opens an existing file for reading and gives its size; a folder is refused like POSIX does.
Status OpenForReading(const std::filesystem::path& file, HANDLE* h, uint64_t* size) {
  *h = Open(file, GENERIC_READ, OPEN_EXISTING);
  if (*h == INVALID_HANDLE_VALUE) return WindowsError("Cannot open file %s", file, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  DWORD err = 0;
  if (!::GetFileInformationByHandle(*h, &info)) {
    err = ::GetLastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    err = ERROR_ACCESS_DENIED;
  }
  if (err != 0) {
    ::CloseHandle(*h);
    *h = INVALID_HANDLE_VALUE;
    return WindowsError("Cannot open file %s", file, err);
  }
  *size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return Status::Ok();
}

class WindowsEnv final : public Env {
 public:
  bool FileExists(const std::filesystem::path& file) override {
    return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Status ReadFile(const std::filesystem::path& file, std::string* contents) override {
    contents->clear();
    HANDLE h;
    uint64_t size = 0;
    Status s = OpenForReading(file, &h, &size);
    if (!s.IsOk()) return s;
    // One read of the size the file has now; a file that grows meanwhile is read as it was.
    contents->resize(size_t(size));
    size_t got = 0;
    const DWORD err = ReadAt(h, nullptr, contents->size(), contents->data(), &got);
    ::CloseHandle(h);
    if (err != 0) {
      contents->clear();
      return WindowsError("Cannot read file %s", file, err);
    }
    contents->resize(got);
    return Status::Ok();
  }

  Status NewSequentialFile(const std::filesystem::path& file,
                           std::unique_ptr<SequentialFile>* result) override {
    HANDLE h;
    uint64_t size = 0;
    Status s = OpenForReading(file, &h, &size);
    if (!s.IsOk()) return s;
    *result = std::make_unique<WindowsSequentialFile>(file, h, size);
    return Status::Ok();
  }

  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override {
    const HANDLE h = Open(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      // The fixed text for a file that cannot be created, whatever the reason.
      return Status::IOError(Fill("Cannot create file %s", {file.string()}),
                             ErrorText(::GetLastError()));
    }
    *result = std::make_unique<WindowsWritableFile>(file, h);
    return Status::Ok();
  }

  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override {
    const HANDLE h = Open(file, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return WindowsError("Cannot open file %s", file, ::GetLastError());
    *result = std::make_unique<WindowsRandomRWFile>(file, h);
    return Status::Ok();
  }

  // Opened for reading only: writes, truncation and syncs fail with the system's refusal.
  Status NewReadOnlyRandomFile(const std::filesystem::path& file,
                               std::unique_ptr<RandomRWFile>* result) override {
    const HANDLE h = Open(file, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return WindowsError("Cannot open file %s", file, ::GetLastError());
    *result = std::make_unique<WindowsRandomRWFile>(file, h);
    return Status::Ok();
  }

  Status GetFileSize(const std::filesystem::path& file, uint64_t* size) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) {
      return WindowsError("Cannot open file %s", file, ::GetLastError());
    }
    *size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return Status::Ok();
  }

  Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Either side may be the one held; the target, when there, is the likelier (written last time).
    const bool targetThere = ::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool moved = Retrying(targetThere ? to : from, [&] {
      return ::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (!moved) {
      return WinStatus(Fill("Cannot rename file %s to %s", {from.string(), to.string()}),
                       ::GetLastError());
    }
    return Status::Ok();
  }

  Status RemoveFile(const std::filesystem::path& file) override {
    if (!Retrying(file, [&] { return ::DeleteFileW(file.c_str()) != 0; })) {
      return WindowsError("Cannot remove file %s", file, ::GetLastError());
    }
    return Status::Ok();
  }

  Status SyncDir(const std::filesystem::path& folder) override {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return WindowsError("Cannot sync folder %s", folder, ::GetLastError());
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return WindowsError("Cannot sync folder %s", folder, ERROR_DIRECTORY);
    }
    return Status::Ok();  // renames were written through (see the top of this file)
  }

  Status LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) override {
    const HANDLE h = Open(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      return Status::IOError(Fill("Cannot create file %s", {file.string()}),
                             ErrorText(::GetLastError()));
    }
    // A second handle, of this process or another, conflicts: the lock belongs to the handle.
    OVERLAPPED at{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &at)) {
      const DWORD err = ::GetLastError();
      ::CloseHandle(h);
      if (err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING) {
        return Status::Busy(Fill("File %s is locked by another program", {file.string()}),
                            ErrorText(err));
      }
      return WindowsError("Cannot lock file %s", file, err);
    }
    *lock = std::make_unique<WindowsFileLock>(h);
    return Status::Ok();
  }

  // Even with FILE_SHARE_DELETE, a rename onto a file some handle holds open is refused.
  bool CanReplaceOpenFiles() const override { return false; }
};

}  // namespace

Env* Env::Default() {
  static WindowsEnv* env = new WindowsEnv();  // never destroyed: usable from static destructors
  return env;
}

}  // namespace veltrane
