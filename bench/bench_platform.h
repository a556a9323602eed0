// The few system calls the library benchmarks make around the store: plain file operations for
// the baselines, the process id, free space, write-back, heap counting and fresh memory. One file
// per platform (bench_platform_posix.cc, bench_platform_windows.cc), chosen by CMake, so that the
// benchmark bodies are the same everywhere.
#ifndef VELTRANE_BENCH_BENCH_PLATFORM_H_
#define VELTRANE_BENCH_BENCH_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::bench {

// The baselines. Each aborts on an error: a baseline that failed would make its ratio a lie.
// Reads the whole file into bytes.
void ReadRaw(const std::filesystem::path& file, std::string* bytes);
// Creates or truncates file and writes bytes in one write, synced (data only) when asked.
void WriteRaw(const std::filesystem::path& file, std::string_view bytes, bool sync);
// Appends bytes at the end of file in one write, then syncs its data, as a raw append would.
void AppendRaw(const std::filesystem::path& file, std::string_view bytes);
// A plain copy through a 1 MiB buffer, synced when asked.
void CopyRaw(const std::filesystem::path& from, const std::filesystem::path& to, bool sync);

int64_t ProcessId();

// Bytes free for this user on the file system of folder; 0 when unknown.
int64_t FreeBytes(const std::filesystem::path& folder);

// Writes back every dirty page of the system (untimed, between runs), where the system can be
// asked to; elsewhere nothing.
void WriteBackAll();

// Bytes the allocator has handed out and not got back, where the allocator can tell.
std::optional<int64_t> HeapInUse();
// Gives the allocator's free memory back to the system, where it can be asked to.
void ReleaseFreeMemory();

// Milliseconds to write `bytes` of memory the process has never touched (fresh from the system),
// offered for huge pages as the outline's pools are.
double FirstTouchMs(size_t bytes);

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_BENCH_PLATFORM_H_
