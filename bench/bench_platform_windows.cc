// Windows: wide paths and the Win32 file calls, as the store's own WindowsEnv uses them. The C
// runtime's heap cannot say how much it holds nor be asked to give memory back, so the heap
// counters are reported as not available there.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_platform.h"

namespace veltrane::bench {
namespace {

// Sharing all three kinds of access lets other handles read, write, rename or delete the file
// meanwhile. CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so callers always
// get a usable handle.
HANDLE Open(const std::filesystem::path& file, DWORD access, DWORD disposition) {
  const HANDLE h = ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) std::abort();
  return h;
}

void WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so larger buffers go out in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB. Without the cap, exactly 4 GiB would be cut to 0.
    const DWORD chunk = DWORD(std::min<size_t>(bytes.size(), size_t(1) << 30));
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &n, nullptr) || n == 0) std::abort();
    bytes.remove_prefix(n);
  }
}

// FlushFileBuffers writes out the file's metadata along with its data.
void Sync(HANDLE h) {
  if (!::FlushFileBuffers(h)) std::abort();
}

}  // namespace

void ReadRaw(const std::filesystem::path& file, std::string* bytes) {
  const HANDLE h = Open(file, GENERIC_READ, OPEN_EXISTING);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(h, &size)) std::abort();
  bytes->resize(size_t(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    const DWORD chunk = DWORD(std::min<size_t>(bytes->size() - done, size_t(1) << 30));
    DWORD n = 0;
    // At the end of a file ReadFile succeeds with n at 0, so a file that shrank after being
    // measured is caught only by the second test.
    if (!::ReadFile(h, bytes->data() + done, chunk, &n, nullptr) || n == 0) std::abort();
    done += n;
  }
  ::CloseHandle(h);
}

void WriteRaw(const std::filesystem::path& file, std::string_view bytes, bool sync) {
  const HANDLE h = Open(file, GENERIC_WRITE, CREATE_ALWAYS);
  WriteAll(h, bytes);
  if (sync) Sync(h);
  ::CloseHandle(h);
}

void AppendRaw(const std::filesystem::path& file, std::string_view bytes) {
  // FILE_APPEND_DATA without general write access puts each write at the end, with no seek needed.
  // OPEN_ALWAYS creates a missing file and keeps an existing one's contents.
  const HANDLE h = Open(file, FILE_APPEND_DATA, OPEN_ALWAYS);
  WriteAll(h, bytes);
  Sync(h);
  ::CloseHandle(h);
}

void CopyRaw(const std::filesystem::path& from, const std::filesystem::path& to, bool sync) {
  const HANDLE in = Open(from, GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Open(to, GENERIC_WRITE, CREATE_ALWAYS);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in, buffer.data(), DWORD(buffer.size()), &n, nullptr)) std::abort();
    // Here a successful read of 0 bytes is the normal end of the copy.
    if (n == 0) break;
    WriteAll(out, std::string_view(buffer.data(), n));
  }
  if (sync) Sync(out);
  ::CloseHandle(in);
  ::CloseHandle(out);
}

int64_t ProcessId() { return int64_t(::GetCurrentProcessId()); }

int64_t FreeBytes(const std::filesystem::path& folder) {
  ULARGE_INTEGER available;
  // The first output honours the calling user's quota, so it can be less than the volume's free
  // space.
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
  return int64_t(available.QuadPart);
}

// Flushing a whole volume needs administrator rights on Windows; each side flushes its own files.
void WriteBackAll() {}

// No value, rather than 0, lets a caller tell an unknown figure from an empty heap.
std::optional<int64_t> HeapInUse() { return std::nullopt; }

void ReleaseFreeMemory() {}

double FirstTouchMs(size_t bytes) {
  // Committing only promises the memory; physical pages arrive at the first write, so their cost
  // falls inside the timed memset.
  void* p = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) std::abort();
  const auto start = std::chrono::steady_clock::now();
  std::memset(p, 1, bytes);
  benchmark::ClobberMemory();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  ::VirtualFree(p, 0, MEM_RELEASE);
  return took.count();
}

}  // namespace veltrane::bench
