/*
 * Implements an in-memory file system as a map from normalised names to shared nodes that hold the
 * bytes, times and lock flags. A call that takes a file name looks up its node under one mutex.
 * The calls that open or lock a file then hand out an object that holds the node itself, so later
 * reads and writes no longer go through the name. The map, the clock and all nodes share that
 * single mutex. It is not recursive: each public method takes it once, and the State helpers rely
 * on it being held.
 */
#include "library/mem_env.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "library/env_internal.h"

namespace veltrane {

namespace {

// The file itself, apart from its name. The map and the open objects share it through NodePtr, so
// it lives as long as either refers to it. Its fields are read and changed under State's mutex.
struct Node {
  std::string bytes;
  int64_t modifiedNs = 0;
  // Create numbers nodes from 1, so 0 only appears before a node is set up.
  uint64_t inode = 0;
  // The two flags are independent: a LockFile lock and a LockExclusive lock can be held on one
  // file at once. Both are advisory, as no read, write, rename or removal looks at them.
  bool lockedByFile = false;  // LockFile
  bool lockedByData = false;  // RandomRWFile::LockExclusive
};

using NodePtr = std::shared_ptr<Node>;

// The map's key for a name. It works on the text alone, so "a/../b" becomes "b", while a relative
// and an absolute name for the same place stay two different files. Every lookup, insertion and
// removal has to go through it, or the same file could be entered twice.
std::string Key(const std::filesystem::path& file) {
  return file.lexically_normal().generic_string();
}

}  // namespace

struct MemEnv::State {
  mutable std::mutex mutex;
  std::map<std::string, NodePtr> files;
  // Moved only by Touch, never read from the system. It strictly rises, so two changes never share
  // a time: the first is stamped 1000, the second 2000.
  int64_t clockNs = 0;
  uint64_t nextInode = 1;

  // Callers hold the mutex.
  void Touch(Node& node) { node.modifiedNs = (clockNs += 1000); }
  // Takes a key already passed through Key, whereas Find normalises the path itself. An entry
  // under the same key is replaced, not reused: objects open on the old node keep it, and the name
  // now leads to a new inode.
  NodePtr Create(const std::string& key) {
    auto node = std::make_shared<Node>();
    node->inode = nextInode++;
    Touch(*node);
    files[key] = node;
    return node;
  }
  NodePtr Find(const std::filesystem::path& file) const {
    const auto it = files.find(Key(file));
    return it == files.end() ? nullptr : it->second;
  }
};

namespace {

using State = MemEnv::State;

Status Missing(std::string_view what, const std::filesystem::path& file) {
  return PosixError(what, file, ENOENT);
}

class MemWritableFile final : public WritableFile {
 public:
  MemWritableFile(std::shared_ptr<State> state, NodePtr node, std::filesystem::path file)
      : FState(std::move(state)), FNode(std::move(node)), FFile(std::move(file)) {}

  Status Append(std::string_view data) override {
    if (FClosed) return PosixError("Cannot write file %s", FFile, EBADF);
    std::lock_guard<std::mutex> hold(FState->mutex);
    FNode->bytes.append(data);
    FState->Touch(*FNode);
    return Status::Ok();
  }
  Status Sync() override {
    if (FClosed) return PosixError("Cannot sync file %s", FFile, EBADF);
    return Status::Ok();
  }
  // Only marks the object as closed, after which Append, Sync and a second Close give EBADF. The
  // node stays referenced until the object is destroyed.
  Status Close() override {
    if (FClosed) return PosixError("Cannot close file %s", FFile, EBADF);
    FClosed = true;
    return Status::Ok();
  }

 private:
  std::shared_ptr<State> FState;
  NodePtr FNode;
  std::filesystem::path FFile;
  bool FClosed = false;
};

class MemSequentialFile final : public SequentialFile {
 public:
  MemSequentialFile(std::shared_ptr<State> state, NodePtr node, uint64_t size)
      : FState(std::move(state)), FNode(std::move(node)), FSize(size) {}

  // Reads the live bytes, so changes made after opening are seen. At the end it returns Ok with
  // *got at 0.
  Status Read(size_t n, char* scratch, size_t* got) override {
    std::lock_guard<std::mutex> hold(FState->mutex);
    const std::string& bytes = FNode->bytes;
    // The file may have been cut below the position since the last read. With the position at 100
    // and 40 bytes left, at is 40, nothing is read and the position falls back to 40; without the
    // clamp the unsigned subtraction below would wrap.
    const size_t at = FPosition < bytes.size() ? FPosition : bytes.size();
    *got = std::min(n, bytes.size() - at);
    std::memcpy(scratch, bytes.data() + at, *got);
    FPosition = at + *got;
    return Status::Ok();
  }
  uint64_t Size() const override { return FSize; }

 private:
  std::shared_ptr<State> FState;
  NodePtr FNode;
  // The size when the file was opened; it does not follow later changes, though Read does.
  uint64_t FSize;
  size_t FPosition = 0;
};

class MemRandomFile final : public RandomRWFile {
 public:
  MemRandomFile(std::shared_ptr<State> state, NodePtr node, std::filesystem::path file,
                bool writable)
      : FState(std::move(state)), FNode(std::move(node)), FFile(std::move(file)),
        FWritable(writable) {}
  ~MemRandomFile() override {
    // Only the object that took the lock may clear the flag, since another object open on the same
    // node may be holding it.
    if (FLocked) {
      std::lock_guard<std::mutex> hold(FState->mutex);
      FNode->lockedByData = false;
    }
  }

  // The offset is tested before the subtraction, which is unsigned and would wrap past the end.
  // With 10 bytes, offset 8 and n 5, two bytes are read; at offset 10 or beyond, *got is 0 and the
  // status is still Ok.
  Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const override {
    std::lock_guard<std::mutex> hold(FState->mutex);
    const std::string& bytes = FNode->bytes;
    *got = offset >= bytes.size() ? 0 : std::min<uint64_t>(n, bytes.size() - offset);
    if (*got > 0) std::memcpy(scratch, bytes.data() + offset, *got);
    return Status::Ok();
  }

  // Writes the pieces one after another from offset under one hold of the mutex, so no other call
  // sees only some of them.
  Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
    if (!FWritable) return PosixError("Cannot write file %s", FFile, EBADF);
    std::lock_guard<std::mutex> hold(FState->mutex);
    std::string& bytes = FNode->bytes;
    for (std::string_view piece : pieces) {
      // An empty piece must not reach replace, which throws when the offset lies past the end;
      // skipping it also keeps it from growing the file.
      if (piece.empty()) continue;
      // A gap before the offset is filled with zeros, as in a POSIX file. With 3 bytes, offset 5
      // and a piece of 2, the size becomes 7, bytes 3 and 4 are zero and the next piece goes to 7.
      if (bytes.size() < offset + piece.size()) bytes.resize(offset + piece.size(), '\0');
      bytes.replace(offset, piece.size(), piece);
      offset += piece.size();
    }
    FState->Touch(*FNode);
    return Status::Ok();
  }

  Status Sync() override {
    if (!FWritable) return PosixError("Cannot sync file %s", FFile, EBADF);
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    // EINVAL, unlike the EBADF of Write and Sync: it is what ftruncate may report for a descriptor
    // not open for writing.
    if (!FWritable) return PosixError("Cannot truncate file %s", FFile, EINVAL);
    std::lock_guard<std::mutex> hold(FState->mutex);
    FNode->bytes.resize(size, '\0');
    FState->Touch(*FNode);
    return Status::Ok();
  }

  Status Size(uint64_t* size) const override {
    std::lock_guard<std::mutex> hold(FState->mutex);
    *size = FNode->bytes.size();
    return Status::Ok();
  }

  Status LockExclusive() override {
    std::lock_guard<std::mutex> hold(FState->mutex);
    // Locking again through the same object succeeds; only a different object on the same node
    // gets Busy.
    if (FLocked) return Status::Ok();
    if (FNode->lockedByData) {
      return Status::Busy(env_internal::Fill("File %s is locked by another program",
                                             {FFile.string()}),
                          std::strerror(EWOULDBLOCK));
    }
    FNode->lockedByData = FLocked = true;
    return Status::Ok();
  }

 private:
  std::shared_ptr<State> FState;
  NodePtr FNode;
  std::filesystem::path FFile;
  bool FWritable;
  bool FLocked = false;
};

// Made by LockFile once the flag is set; destroying it is the release. It holds the node and not
// the name, so the right file is unlocked even after a rename or removal.
class MemFileLock final : public FileLock {
 public:
  MemFileLock(std::shared_ptr<State> state, NodePtr node)
      : FState(std::move(state)), FNode(std::move(node)) {}
  ~MemFileLock() override {
    std::lock_guard<std::mutex> hold(FState->mutex);
    FNode->lockedByFile = false;
  }

 private:
  std::shared_ptr<State> FState;
  NodePtr FNode;
};

}  // namespace

MemEnv::MemEnv() : FState(std::make_shared<State>()) {}
MemEnv::~MemEnv() = default;

bool MemEnv::FileExists(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  return FState->Find(file) != nullptr;
}

Status MemEnv::ReadFile(const std::filesystem::path& file, std::string* contents) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  const NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  *contents = node->bytes;
  return Status::Ok();
}

Status MemEnv::NewSequentialFile(const std::filesystem::path& file,
                                 std::unique_ptr<SequentialFile>* result) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  const uint64_t size = node->bytes.size();
  *result = std::make_unique<MemSequentialFile>(FState, std::move(node), size);
  return Status::Ok();
}

Status MemEnv::NewWritableFile(const std::filesystem::path& file,
                               std::unique_ptr<WritableFile>* result) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  NodePtr node = FState->Find(file);
  if (node == nullptr) {
    node = FState->Create(Key(file));
  } else {
    // The node is kept, and with it the inode and any locks, unlike in SetFile.
    node->bytes.clear();
    FState->Touch(*node);
  }
  *result = std::make_unique<MemWritableFile>(FState, std::move(node), file);
  return Status::Ok();
}

Status MemEnv::NewRandomRWFile(const std::filesystem::path& file,
                               std::unique_ptr<RandomRWFile>* result) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  *result = std::make_unique<MemRandomFile>(FState, std::move(node), file, true);
  return Status::Ok();
}

Status MemEnv::NewReadOnlyRandomFile(const std::filesystem::path& file,
                                     std::unique_ptr<RandomRWFile>* result) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  *result = std::make_unique<MemRandomFile>(FState, std::move(node), file, false);
  return Status::Ok();
}

Status MemEnv::GetFileSize(const std::filesystem::path& file, uint64_t* size) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  const NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  *size = node->bytes.size();
  return Status::Ok();
}

// All values are read under one hold of the mutex, so the size and the time belong to the same
// state.
Status MemEnv::GetFileIdentity(const std::filesystem::path& file, FileIdentity* identity) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  const NodePtr node = FState->Find(file);
  if (node == nullptr) return Missing("Cannot open file %s", file);
  *identity = FileIdentity{node->bytes.size(), node->modifiedNs, 1, node->inode};
  return Status::Ok();
}

Status MemEnv::RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  const auto it = FState->files.find(Key(from));
  if (it == FState->files.end()) {
    return env_internal::ErrnoStatus(
        env_internal::Fill("Cannot rename file %s to %s", {from.string(), to.string()}), ENOENT);
  }
  // Taken before the erase, which invalidates the iterator and may drop the last other reference.
  // It also makes renaming a file to its own name harmless, as the entry is simply put back.
  NodePtr node = it->second;
  FState->files.erase(it);
  // A node already under the new name loses its entry here but lives on in the objects that have
  // it open. The moved node is not touched, so its time stays the same.
  FState->files[Key(to)] = std::move(node);
  return Status::Ok();
}

Status MemEnv::RemoveFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  if (FState->files.erase(Key(file)) == 0) return Missing("Cannot remove file %s", file);
  return Status::Ok();
}

Status MemEnv::SyncDir(const std::filesystem::path&) { return Status::Ok(); }

Status MemEnv::LockFile(const std::filesystem::path& file, std::unique_ptr<FileLock>* lock) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  NodePtr node = FState->Find(file);
  // An existing file keeps its bytes and time. If a locked file is removed, its name gets a new,
  // unlocked node here, so locking that name succeeds while the old lock is still held.
  if (node == nullptr) node = FState->Create(Key(file));
  if (node->lockedByFile) {
    return Status::Busy(env_internal::Fill("File %s is locked by another program", {file.string()}),
                        std::strerror(EWOULDBLOCK));
  }
  node->lockedByFile = true;
  *lock = std::make_unique<MemFileLock>(FState, std::move(node));
  return Status::Ok();
}

// Create stamps the time before the bytes are in place, but both happen under the mutex, so no
// caller sees the new file empty.
void MemEnv::SetFile(const std::filesystem::path& file, std::string_view bytes) {
  std::lock_guard<std::mutex> hold(FState->mutex);
  FState->Create(Key(file))->bytes.assign(bytes);
}

// A copy taken at one moment; later changes do not reach it. Removed files that are still open are
// not in it.
std::map<std::string, std::string> MemEnv::Files() const {
  std::lock_guard<std::mutex> hold(FState->mutex);
  std::map<std::string, std::string> files;
  for (const auto& [name, node] : FState->files) files.emplace(name, node->bytes);
  return files;
}

}  // namespace veltrane
