/*
 * Gives the benchmarks direct Linux file calls and glibc heap figures, bypassing the library's own
 * store. The file functions each open their own descriptor, and the three that write pass their
 * bytes to WriteAll. A failed open, read, write or requested sync aborts the process, so no timing
 * can come from half-done work. FreeBytes instead turns a failure into 0.
 */
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_platform.h"
#include "library/pool_blocks.h"

namespace veltrane::bench {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may accept fewer bytes than asked, so the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) std::abort();
    bytes.remove_prefix(size_t(n));
  }
}

}  // namespace

void ReadRaw(const std::filesystem::path& file, std::string* bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  const off_t size = ::lseek(fd, 0, SEEK_END);
  bytes->resize(size_t(size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
    // 0 means the file ended before the size measured above; going on would loop forever.
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  ::close(fd);
}

void WriteRaw(const std::filesystem::path& file, std::string_view bytes, bool sync) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  WriteAll(fd, bytes);
  if (sync && ::fdatasync(fd) != 0) std::abort();
  ::close(fd);
}

void AppendRaw(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  WriteAll(fd, bytes);
  if (::fdatasync(fd) != 0) std::abort();
  ::close(fd);
}

void CopyRaw(const std::filesystem::path& from, const std::filesystem::path& to, bool sync) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) std::abort();
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) std::abort();
    if (n == 0) break;
    WriteAll(out, std::string_view(buffer.data(), size_t(n)));
  }
  if (sync && ::fdatasync(out) != 0) std::abort();
  ::close(in);
  ::close(out);
}

int64_t ProcessId() { return int64_t(::getpid()); }

int64_t FreeBytes(const std::filesystem::path& folder) {
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) return 0;
  // f_bavail leaves out blocks reserved for root and counts in f_frsize units: 1,000 blocks of
  // 4,096 bytes give 4,096,000.
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

void WriteBackAll() { ::sync(); }

std::optional<int64_t> HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  // uordblks leaves out the large blocks malloc maps separately; hblkhd adds them.
  return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

void ReleaseFreeMemory() { ::malloc_trim(0); }

double FirstTouchMs(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  // Must precede the memset, since a page's size is settled when it is first touched.
  AdviseHugePages(p, bytes);
  const auto start = std::chrono::steady_clock::now();
  std::memset(p, 1, bytes);
  // Keeps the compiler from dropping writes that nothing reads.
  benchmark::ClobberMemory();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  ::munmap(p, bytes);
  return took.count();
}

}  // namespace veltrane::bench
