// The parts of the file-system seam that every platform's Env shares.
#include "library/env.h"
#include "library/env_internal.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace veltrane {

// Supplies the default behaviour of the Env interfaces, the error and path helpers, and the append
// buffer that platform files build on. Appended bytes collect in FBuffer and reach the platform's
// WriteRaw through Flush, or directly when a piece is large, always in the order given. Failed
// calls become Status values through Fill and ErrnoStatus.
SequentialFile::~SequentialFile() = default;
WritableFile::~WritableFile() = default;
RandomRWFile::~RandomRWFile() = default;
Status RandomRWFile::LockExclusive() { return Status::Ok(); }
FileLock::~FileLock() = default;
Env::~Env() = default;

Status Env::GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) return Status::IOError("Cannot open file " + file.string(), ec.message());
  // Counted from the file clock's own epoch, so compare it only with identities made the same way.
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return Status::IOError("Cannot open file " + file.string(), ec.message());
  *identity = FileIdentity{
      size, std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count(),
      0, 0};
  return Status::Ok();
}

Status Env::NewReadOnlyRandomFile(const std::filesystem::path& file,
                                  std::unique_ptr<RandomRWFile>* result) {
  return NewRandomRWFile(file, result);
}

namespace env_internal {

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Inserted text is not scanned again, so a file name containing %s stays intact. Once the
    // arguments run out, a further %s is copied as it stands.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

Status ErrnoStatus(std::string message, int errno_value) {
  std::string reason = std::strerror(errno_value);
  if (errno_value == ENOENT) return Status::NotFound(std::move(message), std::move(reason));
  return Status::IOError(std::move(message), std::move(reason));
}

Status BufferedWritableFile::Append(std::string_view data) {
  // With 1,000,000 bytes buffered, 48,576 are free: a piece of that size is just added, while one
  // of 50,000 flushes first and is then buffered.
  if (data.size() < kDirectWrite && data.size() <= kBufferSize - FBuffer.size()) {
    FBuffer.append(data);
    return Status::Ok();
  }
  // Older bytes must go out before a large piece is written directly, or the file's order would
  // change.
  Status s = Flush();
  if (!s.IsOk()) return s;
  if (data.size() < kDirectWrite) {
    FBuffer.append(data);
    return Status::Ok();
  }
  return WriteRaw(data);
}

Status BufferedWritableFile::Sync() {
  Status s = Flush();
  if (!s.IsOk()) return s;
  return SyncRaw();
}

Status BufferedWritableFile::Close() {
  Status s = Flush();
  // Runs even after a failed flush, so the handle is released; the flush error, being the earlier
  // one, is returned.
  const Status closed = CloseRaw();
  return s.IsOk() ? closed : s;
}

Status BufferedWritableFile::Flush() {
  Status s = WriteRaw(FBuffer);
  // Cleared on failure too: part may have been written, and sending it all again would duplicate
  // that part.
  FBuffer.clear();
  return s;
}

}  // namespace env_internal

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

Status PosixError(std::string_view what, const std::filesystem::path& file, int errno_value) {
  return env_internal::ErrnoStatus(env_internal::Fill(what, {file.string()}), errno_value);
}

Status WriteWholeFile(Env* env, const std::filesystem::path& file, std::string_view bytes) {
  std::unique_ptr<WritableFile> out;
  Status s = env->NewWritableFile(file, &out);
  if (s.IsOk()) s = out->Append(bytes);
  // Syncing comes before Close, which does not sync by itself. After a failure the remaining steps
  // are skipped and the destructor of out closes the file.
  if (s.IsOk()) s = out->Sync();
  if (s.IsOk()) s = out->Close();
  return s;
}

}  // namespace veltrane
