// Child lists of the in-memory outline (used by outline.cc only).
//
// A child list is one block: a ChildList header, then `capacity` pointers. Most titles have a
// handful of children, and a malloc block costs a header and a 32-byte minimum, which would eat
// the outline's memory budget for outlines of many small lists. So lists of up to
// kMaxPooledCapacity pointers come from slabs, one free list per capacity class; longer ones
// from malloc/realloc. A list's capacity alone tells where its block came from.
#ifndef VELTRANE_LIBRARY_CHILD_LISTS_H_
#define VELTRANE_LIBRARY_CHILD_LISTS_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "library/pool_blocks.h"

namespace veltrane {

struct ChildList {
  int32_t count;
  int32_t capacity;
  // The entries follow the header; the outline reads them as its node pointers.
};
static_assert(sizeof(ChildList) % alignof(void*) == 0);

class ChildListPool {
 public:
  // Each class at most 1.5 times the one before, so growing one class at a time is amortised.
  static constexpr int32_t kClasses[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
  static constexpr int kClassCount = int(std::size(kClasses));
  static constexpr int32_t kMaxPooledCapacity = 64;

  ChildListPool() = default;
  ChildListPool(const ChildListPool&) = delete;
  ChildListPool& operator=(const ChildListPool&) = delete;

  // Pooled blocks go with the slabs; malloc'ed ones must be released with Free first.
  ~ChildListPool() = default;

  // The capacity a list of `wanted` entries gets: the smallest class that holds it.
  static int32_t CapacityFor(int32_t wanted) {
    if (wanted > kMaxPooledCapacity) return wanted;
    return kClasses[ClassOf(wanted)];
  }

  // A new empty list of exactly `capacity` (a class value, or above kMaxPooledCapacity).
  ChildList* Allocate(int32_t capacity) {
    ChildList* list;
    if (capacity > kMaxPooledCapacity) {
      list = static_cast<ChildList*>(std::malloc(BlockBytes(capacity)));
      if (!list) throw std::bad_alloc();
    } else {
      list = static_cast<ChildList*>(TakeBlock(ClassOf(capacity)));
    }
    list->count = 0;
    list->capacity = capacity;
    return list;
  }

  // Moves the entries to a list of `capacity` (>= count) and releases the old one.
  ChildList* Resize(ChildList* list, int32_t capacity) {
    if (list->capacity > kMaxPooledCapacity && capacity > kMaxPooledCapacity) {
      void* block = std::realloc(list, BlockBytes(capacity));
      if (!block) throw std::bad_alloc();
      list = static_cast<ChildList*>(block);
      list->capacity = capacity;
      return list;
    }
    ChildList* moved = Allocate(capacity);
    moved->count = list->count;
    std::memcpy(moved + 1, list + 1, sizeof(void*) * size_t(list->count));
    Free(list);
    return moved;
  }

  void Free(ChildList* list) {
    if (!list) return;
    if (list->capacity > kMaxPooledCapacity) {
      std::free(list);
      return;
    }
    int c = ClassOf(list->capacity);
    std::memcpy(static_cast<void*>(list), &FFree[c], sizeof(void*));  // the free-list link
    FFree[c] = list;
  }

 private:
  // Slabs stay below huge-page size: twelve classes' unused slab tails add up.
  static constexpr size_t kFirstSlabBytes = 4 * 1024;
  static constexpr size_t kMaxSlabBytes = 1024 * 1024;

  static size_t BlockBytes(int32_t capacity) {
    return sizeof(ChildList) + sizeof(void*) * size_t(capacity);
  }

  static int ClassOf(int32_t capacity) {
    int c = 0;
    while (kClasses[c] < capacity) ++c;
    return c;
  }

  void* TakeBlock(int c) {
    if (void* block = FFree[c]) {
      std::memcpy(&FFree[c], block, sizeof(void*));
      return block;
    }
    const size_t bytes = BlockBytes(kClasses[c]);
    if (FRoom[c] < bytes) {
      // Each class's slabs grow on their own, so a class little used stays small.
      FSlabBytes[c] = NextPoolBlockSize(FSlabBytes[c], kFirstSlabBytes, kMaxSlabBytes);
      FSlabs.push_back(AllocatePoolBlock(FSlabBytes[c]));
      FCursor[c] = FSlabs.back().get();
      FRoom[c] = FSlabBytes[c];
    }
    void* block = FCursor[c];
    FCursor[c] += bytes;
    FRoom[c] -= bytes;
    return block;
  }

  std::vector<PoolBlock> FSlabs;
  size_t FSlabBytes[kClassCount] = {};
  char* FCursor[kClassCount] = {};
  size_t FRoom[kClassCount] = {};
  void* FFree[kClassCount] = {};
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_CHILD_LISTS_H_
