// Memory blocks for the outline's pools (nodes, title bytes, child lists) and for the large
// buffers the library files are written from; library/ only.
//
// A pool starts with small blocks and doubles them up to kMaxPoolBlock, so a small outline stays
// small and a large one is a few big blocks. On Linux the whole huge pages inside a big block are
// offered for transparent huge pages: loading a 1M-title outline then touches a few dozen huge
// pages instead of tens of thousands of small ones, whose first-touch faults would otherwise
// cost more than the loading itself. A pool that is emptied to be filled again (an outline read
// anew) rewinds instead of freeing, so the second filling writes to memory already touched.
#ifndef VELTRANE_LIBRARY_POOL_BLOCKS_H_
#define VELTRANE_LIBRARY_POOL_BLOCKS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// A bump allocator over blocks that never move. Allocate hands out consecutive bytes (no
// alignment beyond what the sizes asked for keep); nothing is freed one by one.
class BlockArena {
 public:
  // padding: bytes past the end of each block that may be written (never handed out), for
  // copies that write a few bytes beyond the piece they fill.
  explicit BlockArena(size_t firstBlock, size_t maxBlock = kMaxPoolBlock, size_t padding = 0)
      : FFirst(firstBlock), FMax(maxBlock), FPadding(padding) {}
  BlockArena(BlockArena&&) = default;
  BlockArena& operator=(BlockArena&&) = default;

  // bytes must not exceed maxBlock.
  [[gnu::always_inline]] char* Allocate(size_t bytes) {
    if (char* p = Take(FCursor, FRoom, bytes)) return p;
    return AllocateInNextBlock(bytes);
  }

  // The arena's position copied out for a loop that allocates a lot, so that it stays in
  // registers (stores through char pointers would otherwise make the compiler reload the
  // arena's fields after each). Written back when the cursor goes; the arena must not be used
  // directly meanwhile.
  class Cursor {
   public:
    explicit Cursor(BlockArena& arena) : FArena(arena), FCursor(arena.FCursor), FRoom(arena.FRoom) {}
    ~Cursor() {
      FArena.FCursor = FCursor;
      FArena.FRoom = FRoom;
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    [[gnu::always_inline]] char* Allocate(size_t bytes) {
      if (char* p = Take(FCursor, FRoom, bytes)) return p;
      char* p = FArena.AllocateInNextBlock(bytes);
      FCursor = FArena.FCursor;
      FRoom = FArena.FRoom;
      return p;
    }

   private:
    BlockArena& FArena;
    char* FCursor;
    size_t FRoom;
  };

  // Forgets every allocation but keeps the blocks: the allocations that follow reuse them in order.
  void Rewind() {
    FUsed = 0;
    FCursor = nullptr;
    FRoom = 0;
  }

  // For an arena that hands out pieces of one size only: the memory handed out since the last
  // Rewind as [begin, end) ranges, in order, one per block (a block's tail too short for a
  // piece stays unused).
  void UsedRanges(size_t piece, std::vector<std::pair<char*, char*>>* ranges) const {
    ranges->clear();
    for (size_t b = 0; b < FUsed; ++b) {
      char* begin = FBlocks[b].data.get();
      char* end = b + 1 == FUsed ? FCursor : begin + FBlocks[b].size / piece * piece;
      ranges->emplace_back(begin, end);
    }
  }

  // Frees the blocks no allocation since the last Rewind has reached.
  void ReleaseUnused() {
    FBlocks.resize(FUsed);
    FLastSize = FBlocks.empty() ? 0 : FBlocks.back().size;
  }

 private:
  struct Block {
    PoolBlock data;
    size_t size;
  };

  // bytes from cursor when room holds them, else nullptr.
  [[gnu::always_inline]] static char* Take(char*& cursor, size_t& room, size_t bytes) {
    if (bytes > room) return nullptr;
    char* p = cursor;
    cursor += bytes;
    room -= bytes;
    return p;
  }

  [[gnu::noinline]] char* AllocateInNextBlock(size_t bytes) {
    while (FUsed < FBlocks.size() && FBlocks[FUsed].size < bytes) ++FUsed;  // never, for our sizes
    if (FUsed == FBlocks.size()) {
      FLastSize = std::max(NextPoolBlockSize(FLastSize, FFirst, FMax), bytes);
      FBlocks.push_back({AllocatePoolBlock(FLastSize + FPadding), FLastSize});
    }
    Block& block = FBlocks[FUsed++];
    FCursor = block.data.get() + bytes;
    FRoom = block.size - bytes;
    return block.data.get();
  }

  size_t FFirst;
  size_t FMax;
  size_t FPadding;
  std::vector<Block> FBlocks;
  size_t FUsed = 0;  // FBlocks[0, FUsed) have been handed out from since the last Rewind
  size_t FLastSize = 0;
  char* FCursor = nullptr;
  size_t FRoom = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_POOL_BLOCKS_H_
