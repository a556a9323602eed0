// Memory blocks for the outline's pools (nodes, title bytes, child lists); outline.cc only.
//
// A pool starts with small blocks and doubles them up to kMaxPoolBlock, so a small outline stays
// small and a large one is a few big blocks. On Linux the whole huge pages inside a big block are
// offered for transparent huge pages: loading a 1M-title outline then touches a few dozen huge
// pages instead of tens of thousands of small ones, whose first-touch faults would otherwise
// cost more than the loading itself.
#ifndef VELTRANE_LIBRARY_POOL_BLOCKS_H_
#define VELTRANE_LIBRARY_POOL_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veltrane {

inline constexpr size_t kHugeBlock = size_t(2) << 20;
inline constexpr size_t kMaxPoolBlock = size_t(4) << 20;

struct PoolBlockFree {
  void operator()(char* p) const { std::free(p); }
};
using PoolBlock = std::unique_ptr<char[], PoolBlockFree>;

// Offers the whole huge pages inside [p, p + bytes) for transparent huge pages (Linux; elsewhere
// nothing). Only a hint: malloc keeps its own accounting, and without huge pages all works the
// same. Worth it for big buffers about to be written for the first time.
inline void AdviseHugePages(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kHugeBlock) return;
  const auto start = (reinterpret_cast<uintptr_t>(p) + kHugeBlock - 1) & ~(kHugeBlock - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugeBlock - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

inline PoolBlock AllocatePoolBlock(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  AdviseHugePages(p, bytes);
  return PoolBlock(static_cast<char*>(p));
}

// The size of a pool's next block: double the last one, from `first` up to `max`.
inline size_t NextPoolBlockSize(size_t last, size_t first, size_t max = kMaxPoolBlock) {
  if (last == 0) return first;
  return last * 2 > max ? max : last * 2;
}

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_POOL_BLOCKS_H_
