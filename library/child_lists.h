// Child lists of the in-memory outline (used by outline.cc only).
//
// A child list is one block: a ChildList header, then `capacity` pointers. Most titles have a
// handful of children, and a malloc block costs a header and a 32-byte minimum, which would eat
// the outline's memory budget for outlines of many small lists. So lists of up to
// kMaxPooledCapacity pointers are carved from one arena, with one free list per capacity class;
// longer ones come from malloc/realloc and are chained, so that all of them can be freed without
// visiting every title. A list's capacity alone tells where its block came from.
#ifndef VELTRANE_LIBRARY_CHILD_LISTS_H_
#define VELTRANE_LIBRARY_CHILD_LISTS_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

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
  ~ChildListPool() { FreeLongLists(); }

  // The capacity a list of `wanted` entries gets: the smallest class that holds it.
  static int32_t CapacityFor(int32_t wanted) {
    if (wanted > kMaxPooledCapacity) return wanted;
    return kClasses[ClassOf(wanted)];
  }

  // A new empty list of exactly `capacity` (a class value, or above kMaxPooledCapacity).
  ChildList* Allocate(int32_t capacity) {
    ChildList* list = capacity > kMaxPooledCapacity
                          ? AllocateLong(capacity)
                          : static_cast<ChildList*>(TakeBlock(ClassOf(capacity)));
    list->count = 0;
    list->capacity = capacity;
    return list;
  }

  // Moves the entries to a list of `capacity` (>= count) and releases the old one.
  ChildList* Resize(ChildList* list, int32_t capacity) {
    if (list->capacity > kMaxPooledCapacity && capacity > kMaxPooledCapacity) {
      void* block = std::realloc(LinkOf(list), sizeof(Link) + BlockBytes(capacity));
      if (!block) throw std::bad_alloc();
      auto* link = static_cast<Link*>(block);
      (link->prev ? link->prev->next : FLong) = link;  // the block may have moved
      if (link->next) link->next->prev = link;
      list = ListOf(link);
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
      Link* link = LinkOf(list);
      (link->prev ? link->prev->next : FLong) = link->next;
      if (link->next) link->next->prev = link->prev;
      std::free(link);
      return;
    }
    int c = ClassOf(list->capacity);
    std::memcpy(static_cast<void*>(list), &FFree[c], sizeof(void*));  // the free-list link
    FFree[c] = list;
  }

  // Drops every list at once. The arena keeps its memory for the lists that follow.
  void Reset() {
    FreeLongLists();
    for (void*& head : FFree) head = nullptr;
    FArena.Rewind();
  }
  // After the lists that follow a Reset are made: frees the arena blocks they did not need.
  void ReleaseUnused() { FArena.ReleaseUnused(); }

 private:
  static constexpr size_t kFirstArenaBlock = 4 * 1024;

  // In front of each long list: the chain of all of them.
  struct Link {
    Link* prev;
    Link* next;
  };
  static_assert(sizeof(Link) % alignof(void*) == 0);
  static Link* LinkOf(ChildList* list) { return reinterpret_cast<Link*>(list) - 1; }
  static ChildList* ListOf(Link* link) { return reinterpret_cast<ChildList*>(link + 1); }

  static size_t BlockBytes(int32_t capacity) {
    return sizeof(ChildList) + sizeof(void*) * size_t(capacity);
  }

  // The smallest class that holds capacity (1 .. kMaxPooledCapacity), from a table.
  static int ClassOf(int32_t capacity) { return kClassOf.entries[capacity]; }

  struct ClassTable {
    uint8_t entries[kMaxPooledCapacity + 1];
  };
  static constexpr ClassTable kClassOf = [] {
    ClassTable table{};
    int c = 0;
    for (int32_t capacity = 1; capacity <= kMaxPooledCapacity; ++capacity) {
      while (kClasses[c] < capacity) ++c;
      table.entries[capacity] = uint8_t(c);
    }
    return table;
  }();

  ChildList* AllocateLong(int32_t capacity) {
    auto* link = static_cast<Link*>(std::malloc(sizeof(Link) + BlockBytes(capacity)));
    if (!link) throw std::bad_alloc();
    link->prev = nullptr;
    link->next = FLong;
    if (FLong) FLong->prev = link;
    FLong = link;
    return ListOf(link);
  }

  void FreeLongLists() {
    while (FLong) {
      Link* next = FLong->next;
      std::free(FLong);
      FLong = next;
    }
  }

  void* TakeBlock(int c) {
    if (void* block = FFree[c]) {
      std::memcpy(&FFree[c], block, sizeof(void*));
      return block;
    }
    return FArena.Allocate(BlockBytes(kClasses[c]));  // every size a multiple of 8: aligned
  }

  BlockArena FArena{kFirstArenaBlock};
  Link* FLong = nullptr;
  void* FFree[kClassCount] = {};
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_CHILD_LISTS_H_
