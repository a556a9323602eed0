#include "library/outline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "library/child_lists.h"
#include "library/pool_blocks.h"

namespace veltrane {

namespace {

constexpr size_t kFirstNodeBlock = 32 * 1024;
constexpr size_t kFirstTitleBlock = 16 * 1024;
// Titles longer than this get a block of their own instead of wasting a block's tail.
constexpr size_t kLargeTitleBytes = 8 * 1024;

}  // namespace

// 40 bytes on a 64-bit build; the title length sits in front of the title bytes.
struct Outline::Node {
  Node* parent;        // the root for a top-level title; the next free node while unused
  ChildList* children; // nullptr while the title has no children
  char* title;         // varint length + bytes in the title store; nullptr for an empty title
  int32_t offset;      // text offset
  int32_t row;         // index in parent's child list
  int32_t before;      // titles in the subtrees of the earlier siblings
  int32_t size;        // titles in this subtree, this one included
};

namespace {

using Node = Outline::Node;

Node** Items(ChildList* list) { return reinterpret_cast<Node**>(list + 1); }
int32_t CountOf(const Node* n) { return n->children ? n->children->count : 0; }

size_t VarintSize(size_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

char* PutVarint(char* p, size_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

const char* GetVarint(const char* p, size_t* v) {
  size_t result = 0;
  int shift = 0;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p++);
    result |= static_cast<size_t>(c & 0x7F) << shift;
    if (c < 0x80) break;
    shift += 7;
  }
  *v = result;
  return p;
}

std::string_view Decode(const char* stored) {
  if (!stored) return {};
  size_t len;
  const char* bytes = GetVarint(stored, &len);
  return {bytes, len};
}

// Bytes that would end a line or the whole outline file on reading become spaces.
void Sanitize(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '\r' || c == '\n' || c == '\0') p[i] = ' ';
  }
}

}  // namespace

struct Outline::Impl {
  Node root{};
  // Titles without children have no list, so a leaf costs only its node and its slot.
  ChildListPool lists;
  // Node pool: blocks never move, so Node pointers stay valid.
  std::vector<PoolBlock> nodeBlocks;
  size_t lastNodeBlockBytes = 0;
  int32_t lastNodeBlockNodes = 0;
  int32_t nodesUsedInLastBlock = 0;
  Node* freeNodes = nullptr;

  // Title store: blocks that never move; bytes of changed or removed titles are counted as
  // waste and reclaimed by MaybeCompactTitles once they outweigh the live ones.
  std::vector<PoolBlock> titleBlocks;
  size_t lastTitleBlockBytes = 0;
  char* titleCursor = nullptr;
  size_t titleRoom = 0;
  size_t storedBytes = 0;  // every byte handed out
  size_t wastedBytes = 0;  // handed out but no longer referenced
  int64_t titleBytes = 0;  // the bytes of all live titles, without length prefixes
  int64_t depthSum = 0;    // the depths of all titles added up

  // Bulk loading: the last title added at each depth.
  std::vector<Node*> loadPath;

  Impl() { root.size = 0; }
  ~Impl() { FreeLists(); }

  // Pooled lists go with the pool; the long ones are malloc'ed and freed here.
  void FreeLists() {
    lists.Free(root.children);
    root.children = nullptr;
    size_t bytes = 0;
    for (size_t b = 0; b < nodeBlocks.size(); ++b) {
      Node* block = reinterpret_cast<Node*>(nodeBlocks[b].get());
      bytes = NextPoolBlockSize(bytes, kFirstNodeBlock);
      const int32_t used =
          b + 1 == nodeBlocks.size() ? nodesUsedInLastBlock : int32_t(bytes / sizeof(Node));
      for (int32_t i = 0; i < used; ++i) {
        ChildList* list = block[i].children;
        if (list && list->capacity > ChildListPool::kMaxPooledCapacity) lists.Free(list);
        block[i].children = nullptr;
      }
    }
  }

  Node* NewNode() {
    Node* n;
    if (freeNodes) {
      n = freeNodes;
      freeNodes = n->parent;
    } else {
      if (nodesUsedInLastBlock == lastNodeBlockNodes) {
        // Not zeroed: a slot is written when handed out (FreeLists reads used slots only).
        lastNodeBlockBytes = NextPoolBlockSize(lastNodeBlockBytes, kFirstNodeBlock);
        nodeBlocks.push_back(AllocatePoolBlock(lastNodeBlockBytes));
        lastNodeBlockNodes = int32_t(lastNodeBlockBytes / sizeof(Node));
        nodesUsedInLastBlock = 0;
      }
      n = reinterpret_cast<Node*>(nodeBlocks.back().get()) + nodesUsedInLastBlock++;
    }
    *n = Node{};
    return n;
  }

  void FreeNode(Node* n) {
    lists.Free(n->children);
    *n = Node{};
    n->parent = freeNodes;
    freeNodes = n;
  }

  char* AllocTitle(size_t bytes) {
    if (bytes > kLargeTitleBytes) {
      // The current block stays open for small titles; a big one gets a block of its own.
      PoolBlock block = AllocatePoolBlock(bytes);
      char* p = block.get();
      titleBlocks.push_back(std::move(block));
      storedBytes += bytes;
      return p;
    }
    if (titleRoom < bytes) {
      lastTitleBlockBytes = NextPoolBlockSize(lastTitleBlockBytes, kFirstTitleBlock);
      titleBlocks.push_back(AllocatePoolBlock(lastTitleBlockBytes));
      titleCursor = titleBlocks.back().get();
      titleRoom = lastTitleBlockBytes;
    }
    char* p = titleCursor;
    titleCursor += bytes;
    titleRoom -= bytes;
    storedBytes += bytes;
    return p;
  }

  // Copies title into the store. title may point into the store itself: chunks never move.
  char* StoreTitle(std::string_view title, bool sanitize = true) {
    if (title.empty()) return nullptr;
    titleBytes += int64_t(title.size());
    char* p = AllocTitle(VarintSize(title.size()) + title.size());
    char* bytes = PutVarint(p, title.size());
    std::memcpy(bytes, title.data(), title.size());
    if (sanitize) Sanitize(bytes, title.size());
    return p;
  }

  void DropTitle(const char* stored) {
    if (!stored) return;
    size_t len;
    GetVarint(stored, &len);
    wastedBytes += VarintSize(len) + len;
    titleBytes -= int64_t(len);
  }

  void MaybeCompactTitles() {
    if (wastedBytes < (1u << 20) || wastedBytes * 2 < storedBytes) return;
    std::vector<PoolBlock> old;
    old.swap(titleBlocks);
    lastTitleBlockBytes = 0;
    titleCursor = nullptr;
    titleRoom = 0;
    storedBytes = 0;
    wastedBytes = 0;
    titleBytes = 0;
    // Pre-order copy also puts the titles back in file order for FormatOutline.
    for (Node* n = FirstOf(); n; n = NextOf(n)) n->title = StoreTitle(Decode(n->title));
  }

  Node* FirstOf() const { return CountOf(&root) ? Items(root.children)[0] : nullptr; }

  Node* NextOf(const Node* n, int32_t* depth = nullptr) const {
    if (CountOf(n)) {
      if (depth) ++*depth;
      return Items(n->children)[0];
    }
    while (n != &root) {
      Node* p = n->parent;
      if (n->row + 1 < CountOf(p)) return Items(p->children)[n->row + 1];
      n = p;
      if (depth) --*depth;
    }
    return nullptr;
  }

  // Child lists grow by half (by double while loading, then trimmed to fit).
  void Reserve(Node* p, int32_t wanted, bool loading = false) {
    if (!p->children) {
      p->children = lists.Allocate(ChildListPool::CapacityFor(wanted));
      return;
    }
    int32_t cap = p->children->capacity;
    if (wanted <= cap) return;
    // Pooled lists step up one class at a time, so a loaded list already fits.
    int32_t grown = wanted <= ChildListPool::kMaxPooledCapacity ? wanted
                    : loading                                   ? cap * 2
                                                                : cap + cap / 2;
    p->children = lists.Resize(p->children, ChildListPool::CapacityFor(std::max(wanted, grown)));
  }

  // Rows and pre-order offsets of p's children from `from` on.
  static void Renumber(Node* p, int32_t from) {
    if (!p->children) return;
    Node** items = Items(p->children);
    int32_t count = p->children->count;
    int32_t before = from == 0 ? 0 : items[from - 1]->before + items[from - 1]->size;
    for (int32_t i = from; i < count; ++i) {
      Node* c = items[i];
      c->row = i;
      c->before = before;
      before += c->size;
    }
  }

  // The subtree under p grew by delta titles: p and its ancestors grow, and the later siblings
  // of each of them move in pre-order. Returns the depth of p's children.
  int32_t Propagate(Node* p, int32_t delta) {
    int32_t depth = 0;
    while (p != &root) {
      ++depth;
      p->size += delta;
      Node* parent = p->parent;
      Node** items = Items(parent->children);
      int32_t count = parent->children->count;
      for (int32_t i = p->row + 1; i < count; ++i) items[i]->before += delta;
      p = parent;
    }
    root.size += delta;
    return depth;
  }

  // Returns n's depth.
  int32_t Link(Node* p, int32_t row, Node* n) {
    int32_t count = CountOf(p);
    Reserve(p, count + 1);
    Node** items = Items(p->children);
    std::memmove(items + row + 1, items + row, sizeof(Node*) * size_t(count - row));
    items[row] = n;
    p->children->count = count + 1;
    n->parent = p;
    Renumber(p, row);
    return Propagate(p, n->size);
  }

  void Unlink(Node* n) {
    Node* p = n->parent;
    Node** items = Items(p->children);
    int32_t count = p->children->count;
    std::memmove(items + n->row, items + n->row + 1, sizeof(Node*) * size_t(count - n->row - 1));
    if (--p->children->count == 0) {
      lists.Free(p->children);
      p->children = nullptr;
    } else {
      Renumber(p, n->row);
    }
    Propagate(p, -n->size);
  }

  void Trim(Node* n) {
    ChildList* list = n->children;
    if (!list) return;
    int32_t fit = ChildListPool::CapacityFor(list->count);
    if (fit != list->capacity) n->children = lists.Resize(list, fit);
  }

  // While loading, a title's subtree is complete once a title at its depth or above follows.
  void FinishLoaded(Node* n) {
    n->parent->size += n->size;
    Trim(n);
  }

  Node* Of(const Node* parentOrNull) {
    return parentOrNull ? const_cast<Node*>(parentOrNull) : &root;
  }
};

Outline::Outline() : FImpl(std::make_unique<Impl>()) {}
Outline::~Outline() = default;

int32_t Outline::Count() const { return FImpl->root.size; }

void Outline::Clear() {
  FImpl = std::make_unique<Impl>();
  ++FChanges;
}

int64_t Outline::TitleBytes() const { return FImpl->titleBytes; }

int64_t Outline::DepthSum() const { return FImpl->depthSum; }

int32_t Outline::ChildCount(const Node* parent) const { return CountOf(FImpl->Of(parent)); }

Outline::Node* Outline::ChildAt(const Node* parent, int32_t row) const {
  const Node* p = FImpl->Of(parent);
  if (row < 0 || row >= CountOf(p)) return nullptr;
  return Items(p->children)[row];
}

Outline::Node* Outline::Parent(const Node* node) const {
  return node->parent == &FImpl->root ? nullptr : node->parent;
}

int32_t Outline::Row(const Node* node) const { return node->row; }

int32_t Outline::Depth(const Node* node) const {
  int32_t depth = -1;
  for (; node != &FImpl->root; node = node->parent) ++depth;
  return depth;
}

int32_t Outline::SubtreeSize(const Node* node) const { return FImpl->Of(node)->size; }

bool Outline::Contains(const Node* ancestor, const Node* node) const {
  if (!ancestor) return true;
  for (; node && node != &FImpl->root; node = node->parent) {
    if (node == ancestor) return true;
  }
  return false;
}

Outline::Node* Outline::First() const { return FImpl->FirstOf(); }

Outline::Node* Outline::Next(const Node* node) const { return FImpl->NextOf(node); }

Outline::Node* Outline::Next(const Node* node, int32_t* depth) const {
  return FImpl->NextOf(node, depth);
}

void Outline::ForEach(const std::function<void(Node*, int32_t)>& visit) const {
  // One frame per open child list: each list is read front to back, never looked up again.
  struct Frame {
    Node* const* items;
    int32_t count;
    int32_t next;
  };
  std::vector<Frame> stack;
  if (!FImpl->root.children) return;
  stack.push_back({Items(FImpl->root.children), FImpl->root.children->count, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.count) {
      stack.pop_back();
      continue;
    }
    Node* n = top.items[top.next++];
    visit(n, int32_t(stack.size()) - 1);
    if (n->children) stack.push_back({Items(n->children), n->children->count, 0});
  }
}

int32_t Outline::PositionOf(const Node* node) const {
  // position = position of the parent + 1 + titles in the earlier siblings' subtrees.
  int32_t position = -1;
  for (; node != &FImpl->root; node = node->parent) position += node->before + 1;
  return position;
}

Outline::Node* Outline::AtPosition(int32_t position) const {
  if (position < 0 || position >= Count()) return nullptr;
  const Node* p = &FImpl->root;
  int32_t rest = position;  // titles to skip inside p's subtree, p excluded
  for (;;) {
    Node** items = Items(p->children);
    Node** end = items + p->children->count;
    // The last child whose subtree starts at or before `rest`.
    Node** it = std::upper_bound(items, end, rest,
                                 [](int32_t value, const Node* c) { return value < c->before; });
    Node* child = *(it - 1);
    rest -= child->before;
    if (rest == 0) return child;
    rest -= 1;
    p = child;
  }
}

std::string_view Outline::Title(const Node* node) const { return Decode(node->title); }

void Outline::SetTitle(Node* node, std::string_view title) {
  ++FChanges;
  char* old = node->title;
  std::string_view current = Decode(old);
  if (old && !title.empty() && title.size() <= current.size() &&
      VarintSize(title.size()) == VarintSize(current.size())) {
    // Fits where the old one was: overwrite (memmove: title may be this very title's bytes).
    char* bytes = PutVarint(old, title.size());
    std::memmove(bytes, title.data(), title.size());
    Sanitize(bytes, title.size());
    FImpl->wastedBytes += current.size() - title.size();
    FImpl->titleBytes -= int64_t(current.size() - title.size());
  } else {
    node->title = FImpl->StoreTitle(title);
    FImpl->DropTitle(old);
  }
  FImpl->MaybeCompactTitles();
}

int32_t Outline::TextOffset(const Node* node) const { return node->offset; }

void Outline::SetTextOffset(Node* node, int32_t offset) { node->offset = offset; }

Outline::Node* Outline::Insert(Node* parent, int32_t row, std::string_view title, int32_t offset) {
  Node* p = FImpl->Of(parent);
  row = std::clamp(row, 0, CountOf(p));
  char* stored = FImpl->StoreTitle(title);
  Node* n = FImpl->NewNode();
  n->title = stored;
  n->offset = offset;
  n->size = 1;
  FImpl->depthSum += FImpl->Link(p, row, n);
  ++FChanges;
  return n;
}

Outline::Node* Outline::InsertBefore(Node* target, std::string_view title, int32_t offset) {
  return Insert(Parent(target), target->row, title, offset);
}

Outline::Node* Outline::Append(Node* parent, std::string_view title, int32_t offset) {
  return Insert(parent, ChildCount(parent), title, offset);
}

int32_t Outline::Remove(Node* node) {
  ++FChanges;
  int32_t removed = node->size;
  const int32_t depth = Depth(node);
  FImpl->Unlink(node);
  // Iterative: outlines may nest far deeper than the call stack allows.
  std::vector<std::pair<Node*, int32_t>> pending{{node, depth}};
  while (!pending.empty()) {
    auto [n, d] = pending.back();
    pending.pop_back();
    FImpl->depthSum -= d;
    if (n->children) {
      Node** items = Items(n->children);
      for (int32_t i = 0; i < n->children->count; ++i) pending.emplace_back(items[i], d + 1);
    }
    FImpl->DropTitle(n->title);
    FImpl->FreeNode(n);
  }
  FImpl->MaybeCompactTitles();
  return removed;
}

bool Outline::MoveBefore(Node* source, Node* target) {
  if (!source || !target || Contains(source, target)) return false;
  const int32_t oldDepth = Depth(source);
  FImpl->Unlink(source);
  // target's row is read after unlinking: it shifts when source was an earlier sibling.
  const int32_t newDepth = FImpl->Link(target->parent, target->row, source);
  FImpl->depthSum += int64_t(newDepth - oldDepth) * source->size;
  ++FChanges;
  return true;
}

void Outline::ShrinkToFit() {
  FImpl->Trim(&FImpl->root);
  for (Node* n = FImpl->FirstOf(); n; n = FImpl->NextOf(n)) FImpl->Trim(n);
}

void Outline::BeginLoad() {
  Clear();
  FImpl->loadPath.reserve(16);
}

Outline::Node* Outline::LoadNext(int32_t depth, std::string_view title, int32_t offset) {
  std::vector<Node*>& path = FImpl->loadPath;
  if (depth < 0 || size_t(depth) > path.size()) return nullptr;
  while (path.size() > size_t(depth)) {
    FImpl->FinishLoaded(path.back());
    path.pop_back();
  }
  Node* p = depth == 0 ? &FImpl->root : path.back();
  Node* n = FImpl->NewNode();
  n->parent = p;
  n->title = FImpl->StoreTitle(title, false);
  n->offset = offset;
  n->size = 1;
  // Every earlier child's subtree is complete and counted in p's size (p itself excluded).
  n->before = p == &FImpl->root ? p->size : p->size - 1;
  int32_t count = CountOf(p);
  FImpl->Reserve(p, count + 1, true);
  Items(p->children)[count] = n;
  p->children->count = count + 1;
  n->row = count;
  path.push_back(n);
  FImpl->depthSum += depth;
  return n;
}

void Outline::EndLoad() {
  std::vector<Node*>& path = FImpl->loadPath;
  while (!path.empty()) {
    FImpl->FinishLoaded(path.back());
    path.pop_back();
  }
  path.shrink_to_fit();
  FImpl->Trim(&FImpl->root);
  ++FChanges;
}

}  // namespace veltrane
