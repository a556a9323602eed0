#include "library/outline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/child_lists.h"
#include "library/copy_short.h"
#include "library/pool_blocks.h"

namespace veltrane {

namespace {

constexpr size_t kFirstNodeBlock = 32 * 1024;
constexpr size_t kFirstTitleBlock = 16 * 1024;
// Titles longer than this get a block of their own instead of wasting a block's tail.
constexpr size_t kLargeTitleBytes = 8 * 1024;
// How far ahead of the node or title at hand whole-outline loops fetch memory.
constexpr size_t kPrefetchAhead = 512;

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
  const auto first = static_cast<unsigned char>(*stored);
  if (first < 0x80) return {stored + 1, first};  // a one-byte length: almost every title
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

// The outline file reads leading TABs and SPACEs as the title's level, so a title cannot start
// with either: they are dropped, with the bytes Sanitize would turn into spaces. Any other
// leading character (a full-width space U+3000 among them) is part of the title.
std::string_view WithoutLeadingBlanks(std::string_view title) {
  size_t i = 0;
  while (i < title.size() && (title[i] == ' ' || title[i] == '\t' || title[i] == '\r' ||
                              title[i] == '\n' || title[i] == '\0')) {
    ++i;
  }
  return title.substr(i);
}

}  // namespace

struct Outline::Impl {
  Node root{};
  // Titles without children have no list, so a leaf costs only its node and its slot.
  ChildListPool lists;
  // Node pool: blocks never move, so Node pointers stay valid. Not zeroed: a node is written
  // whole when it is handed out.
  BlockArena nodes{kFirstNodeBlock};
  Node* freeNodes = nullptr;

  // Title store: blocks that never move; bytes of changed or removed titles are counted as
  // waste and reclaimed by MaybeCompactTitles once they outweigh the live ones.
  BlockArena titles{kFirstTitleBlock, kMaxPoolBlock, kCopyPadding};  // room for CopyPadded
  std::vector<PoolBlock> largeTitles;  // titles too long to share a block
  size_t storedBytes = 0;  // every byte handed out
  size_t wastedBytes = 0;  // handed out but no longer referenced
  int64_t titleBytes = 0;  // the bytes of all live titles, without length prefixes
  int64_t depthSum = 0;    // the depths of all titles added up
  // Detached subtrees by their top title: the depths below the top added up (each title's
  // depth less the top's) and the bytes of their titles, given back to the counts on Attach.
  struct Detached {
    int64_t depthsBelow;
    int64_t titleBytes;
  };
  std::unordered_map<Node*, Detached> detached;

  // Bulk loading: each title is made with its parent, row and pre-order offset; the child lists
  // (at their final size) and the subtree sizes follow in passes backwards over the nodes of
  // complete top-level titles, while those nodes are still in the cache (FinishNodes).
  // loadLevels[d] is what a title at depth d needs: the title it goes under (the root for 0),
  // the children that title has so far, and its position (-1 for the root). loadOpen is the
  // deepest depth the next title may have.
  struct LoadLevel {
    Node* parent;
    int32_t rows;
    int32_t position;
  };
  std::vector<LoadLevel> loadLevels;
  size_t loadOpen = 0;
  int32_t loadCount = 0;  // titles read
  std::vector<Node*> loadTopLevel;  // the root's children, for its list
  Node* loadUnfinished = nullptr;  // the first node not yet finished; nullptr: the pool's first
  std::vector<std::pair<char*, char*>> loadRanges;  // scratch for FinishNodes

  // Empties the outline for a bulk load, keeping the memory of the pools: reading an outline
  // again then writes to memory already touched.
  void Rewind() {
    root = Node{};
    lists.Reset();
    nodes.Rewind();
    freeNodes = nullptr;
    titles.Rewind();
    largeTitles.clear();
    storedBytes = wastedBytes = 0;
    titleBytes = depthSum = 0;
    detached.clear();
    loadOpen = 0;
    loadCount = 0;
    loadTopLevel.clear();
    loadUnfinished = nullptr;
    if (loadLevels.empty()) loadLevels.resize(16);
    loadLevels[0] = {&root, 0, -1};
  }

  Node* AllocateNode() {
    if (Node* n = freeNodes) {
      freeNodes = n->parent;
      return n;
    }
    return reinterpret_cast<Node*>(nodes.Allocate(sizeof(Node)));
  }

  Node* NewNode() {
    Node* n = AllocateNode();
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
    storedBytes += bytes;
    if (bytes > kLargeTitleBytes) [[unlikely]] {
      // The current block stays open for small titles; a big one gets a block of its own.
      largeTitles.push_back(AllocatePoolBlock(bytes));
      return largeTitles.back().get();
    }
    return titles.Allocate(bytes);
  }

  // Copies title into the store. title may point into the store itself: chunks never move
  // (and a copy from a store block into the same block never overlaps).
  char* StoreTitle(std::string_view title, bool sanitize = true) {
    const size_t n = title.size();
    if (n == 0) return nullptr;
    titleBytes += int64_t(n);
    char* p = AllocTitle(VarintSize(n) + n);
    char* bytes = PutVarint(p, n);
    std::memcpy(bytes, title.data(), n);
    if (sanitize) Sanitize(bytes, n);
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
    // The old blocks live until every title is copied out of them.
    BlockArena old = std::exchange(titles, BlockArena(kFirstTitleBlock, kMaxPoolBlock, kCopyPadding));
    std::vector<PoolBlock> oldLarge = std::exchange(largeTitles, {});
    storedBytes = 0;
    wastedBytes = 0;
    const int64_t live = titleBytes;  // detached titles are copied too but not counted
    titleBytes = 0;
    // Pre-order copy also puts the titles back in file order for FormatOutline.
    for (Node* n = FirstOf(); n; n = NextOf(n)) n->title = StoreTitle(Decode(n->title));
    for (auto& [top, info] : detached) {
      ForSubtree(top, [this](Node* n, int32_t) { n->title = StoreTitle(Decode(n->title)); });
    }
    titleBytes = live;
  }

  // visit(node, depth below top) for top and every title under it, top first; iterative, as
  // outlines may nest deeper than the call stack allows. Works on detached subtrees too.
  template <typename Visit>
  static void ForSubtree(Node* top, Visit visit) {
    std::vector<std::pair<Node*, int32_t>> pending{{top, 0}};
    while (!pending.empty()) {
      auto [n, d] = pending.back();
      pending.pop_back();
      visit(n, d);
      if (n->children) {
        Node** items = Items(n->children);
        for (int32_t i = n->children->count; i-- > 0;) pending.emplace_back(items[i], d + 1);
      }
    }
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

  // Room in loadLevels for `more` titles, so that loading them checks nothing.
  void ReserveLoad(size_t more) {
    if (loadLevels.size() < loadOpen + more + 2) {
      loadLevels.resize(std::max(loadOpen + more + 2, 2 * loadLevels.size()));
    }
  }

  // Completes the loaded nodes from loadUnfinished up to `to` (nullptr: all): each adds its
  // subtree's size to its parent and takes its place in the parent's list. Nodes lie in the
  // pool in pre-order and are visited from the last one back, so a title's size is complete
  // when it is reached, and the first child of a parent met is its last one, whose row gives
  // the list's size. Every title before `to` must be complete (to is a top-level title).
  void FinishNodes(Node* to) {
    nodes.UsedRanges(sizeof(Node), &loadRanges);
    const std::less<const Node*> below;
    bool started = to == nullptr;
    for (auto range = loadRanges.rbegin(); range != loadRanges.rend(); ++range) {
      Node* first = reinterpret_cast<Node*>(range->first);
      Node* last = reinterpret_cast<Node*>(range->second);
      if (!started) {
        if (below(to, first) || !below(to, last)) continue;  // `to` lies in an earlier block
        last = to;
        started = true;
      }
      const bool here = loadUnfinished != nullptr && !below(loadUnfinished, first) &&
                        below(loadUnfinished, reinterpret_cast<Node*>(range->second));
      if (here) first = loadUnfinished;
      for (Node* n = last; n-- != first;) {
        __builtin_prefetch(reinterpret_cast<const char*>(n) - kPrefetchAhead);
        Node* p = n->parent;
        p->size += n->size;
        if (p == &root) continue;  // its list is made from loadTopLevel
        if (!p->children) {
          p->children = lists.Allocate(ChildListPool::CapacityFor(n->row + 1));
          p->children->count = n->row + 1;
        }
        Items(p->children)[n->row] = n;
      }
      if (here) break;
    }
    loadUnfinished = to;
  }

  Node* Of(const Node* parentOrNull) {
    return parentOrNull ? const_cast<Node*>(parentOrNull) : &root;
  }
};

Outline::Outline() : FImpl(std::make_unique<Impl>()) {}
Outline::~Outline() = default;

int32_t Outline::Count() const { return FImpl->root.size; }

void Outline::Clear() {
  FImpl = std::make_unique<Impl>();  // gives all memory back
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
  Walker walk(*this);
  Line lines[256];
  while (const size_t n = walk.Next(lines)) {
    for (size_t i = 0; i < n; ++i) visit(lines[i].node, lines[i].depth);
  }
}

Outline::Walker::Walker(const Outline& outline) {
  // One frame per open child list: each list is read front to back, never looked up again.
  if (const ChildList* top = outline.FImpl->root.children) {
    FStack.reserve(16);
    FStack.push_back({Items(const_cast<ChildList*>(top)), top->count, 0});
  }
}

size_t Outline::Walker::Next(std::span<Line> lines) {
  size_t n = 0;
  while (n < lines.size() && !FStack.empty()) {
    Frame& top = FStack.back();
    if (top.next == top.count) {
      FStack.pop_back();
      continue;
    }
    // The later siblings, and the nodes and titles that lie after this one in memory (in the
    // order a load made them, mostly pre-order): asked for a few titles ahead, so that the walk
    // does not wait for each in turn.
    if (top.next + 4 < top.count) __builtin_prefetch(top.items[top.next + 4]);
    Node* node = top.items[top.next++];
    __builtin_prefetch(reinterpret_cast<const char*>(node) + kPrefetchAhead);
    if (node->title) __builtin_prefetch(node->title + kPrefetchAhead);
    lines[n++] = Line{node, Decode(node->title), int32_t(FStack.size()) - 1, node->offset};
    if (node->children) FStack.push_back({Items(node->children), node->children->count, 0});
  }
  return n;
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
  title = WithoutLeadingBlanks(title);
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
  char* stored = FImpl->StoreTitle(WithoutLeadingBlanks(title));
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

bool Outline::MoveTo(Node* source, Node* parent, int32_t row) {
  if (!source || Contains(source, parent)) return false;
  Node* p = FImpl->Of(parent);
  const int32_t oldDepth = Depth(source);
  FImpl->Unlink(source);
  const int32_t newDepth = FImpl->Link(p, std::clamp(row, 0, CountOf(p)), source);
  FImpl->depthSum += int64_t(newDepth - oldDepth) * source->size;
  ++FChanges;
  return true;
}

void Outline::Detach(Node* node) {
  ++FChanges;
  const int32_t depth = Depth(node);
  Impl::Detached info{0, 0};
  Impl::ForSubtree(node, [&info](Node* n, int32_t below) {
    info.depthsBelow += below;
    info.titleBytes += int64_t(Decode(n->title).size());
  });
  FImpl->Unlink(node);
  FImpl->depthSum -= info.depthsBelow + int64_t(depth) * node->size;
  FImpl->titleBytes -= info.titleBytes;
  FImpl->detached.emplace(node, info);
}

void Outline::Attach(Node* node, Node* parent, int32_t row) {
  auto it = FImpl->detached.find(node);
  if (it == FImpl->detached.end()) return;
  const Impl::Detached info = it->second;
  FImpl->detached.erase(it);
  Node* p = FImpl->Of(parent);
  const int32_t depth = FImpl->Link(p, std::clamp(row, 0, CountOf(p)), node);
  FImpl->depthSum += info.depthsBelow + int64_t(depth) * node->size;
  FImpl->titleBytes += info.titleBytes;
  ++FChanges;
}

void Outline::Discard(Node* node) {
  auto it = FImpl->detached.find(node);
  if (it == FImpl->detached.end()) return;
  FImpl->titleBytes += it->second.titleBytes;  // DropTitle takes them off again
  FImpl->detached.erase(it);
  std::vector<Node*> nodes;
  Impl::ForSubtree(node, [&nodes](Node* n, int32_t) { nodes.push_back(n); });
  for (Node* n : nodes) {
    FImpl->DropTitle(n->title);
    FImpl->FreeNode(n);
  }
  FImpl->MaybeCompactTitles();
}

bool Outline::IsDetached(const Node* node) const {
  return FImpl->detached.count(const_cast<Node*>(node)) != 0;
}

void Outline::ShrinkToFit() {
  FImpl->Trim(&FImpl->root);
  for (Node* n = FImpl->FirstOf(); n; n = FImpl->NextOf(n)) FImpl->Trim(n);
}

void Outline::BeginLoad() {
  FImpl->Rewind();
  ++FChanges;
}

Outline::Node* Outline::LoadNext(int32_t depth, std::string_view title, int32_t offset) {
  const LoadLine line{title, depth, offset};
  return LoadLines({&line, 1}) == 1 ? FImpl->loadLevels[size_t(depth) + 1].parent : nullptr;
}

size_t Outline::LoadLines(std::span<const LoadLine> lines, bool padded) {
  static_assert(kLoadPadding == kCopyPadding);
  Impl& d = *FImpl;
  // Every title before the last top-level one is complete.
  if (!d.loadTopLevel.empty() && d.loadTopLevel.back() != d.loadUnfinished) {
    d.FinishNodes(d.loadTopLevel.back());
  }
  d.ReserveLoad(lines.size());
  // The loading state in locals: the title copies below may alias any memory, so fields would
  // be read again after each.
  Impl::LoadLevel* const levels = d.loadLevels.data();
  size_t open = d.loadOpen;
  int32_t count = d.loadCount;
  int64_t depthSum = 0;
  size_t titleBytes = 0;
  size_t storedBytes = 0;
  BlockArena::Cursor nodes(d.nodes);  // no free nodes while loading: the pool fills in order
  BlockArena::Cursor titles(d.titles);
  size_t done = 0;
  for (; done < lines.size(); ++done) {
    const LoadLine& line = lines[done];
    const auto level = size_t(line.depth);
    if (line.depth < 0 || level > open) break;

    // The title as StoreTitle stores it (the reader leaves no CR, LF or NUL in it).
    const size_t length = line.title.size();
    char* stored = nullptr;
    if (length != 0) {
      const size_t bytes = length < 0x80 ? 1 + length : VarintSize(length) + length;
      bool roomAfter = true;  // the title store's blocks have the padding
      if (bytes <= kLargeTitleBytes) [[likely]] {
        stored = titles.Allocate(bytes);
      } else {
        d.largeTitles.push_back(AllocatePoolBlock(bytes));
        stored = d.largeTitles.back().get();
        roomAfter = false;
      }
      char* text = length < 0x80 ? (*stored = static_cast<char>(length), stored + 1)
                                 : PutVarint(stored, length);
      if (padded && roomAfter) {
        CopyPadded(text, line.title.data(), length);
      } else {
        CopyShort(text, line.title.data(), length);
      }
      titleBytes += length;
      storedBytes += bytes;
      __builtin_prefetch(stored + kPrefetchAhead, 1);  // the titles that follow go there
    }

    // Under the last title read at the depth above; after the titles read since that one.
    Impl::LoadLevel& at = levels[level];
    Node* n = reinterpret_cast<Node*>(nodes.Allocate(sizeof(Node)));
    *n = Node{at.parent, nullptr, stored, line.offset, at.rows++, count - at.position - 1, 1};
    __builtin_prefetch(reinterpret_cast<const char*>(n) + kPrefetchAhead, 1);
    levels[level + 1] = {n, 0, count};
    if (level == 0) d.loadTopLevel.push_back(n);
    ++count;
    open = level + 1;
    depthSum += line.depth;
  }
  d.loadOpen = open;
  d.loadCount = count;
  d.depthSum += depthSum;
  d.titleBytes += int64_t(titleBytes);
  d.storedBytes += storedBytes;
  return done;
}

void Outline::EndLoad() {
  Impl& d = *FImpl;
  d.FinishNodes(nullptr);
  d.root.children = nullptr;
  if (!d.loadTopLevel.empty()) {
    const auto count = int32_t(d.loadTopLevel.size());
    d.root.children = d.lists.Allocate(ChildListPool::CapacityFor(count));
    d.root.children->count = count;
    std::memcpy(Items(d.root.children), d.loadTopLevel.data(), sizeof(Node*) * size_t(count));
  }
  if (d.loadTopLevel.capacity() > (size_t(1) << 16)) std::vector<Node*>().swap(d.loadTopLevel);
  // Kept for the next load, unless a very deep outline made it large.
  if (d.loadLevels.size() > (size_t(1) << 16)) std::vector<Impl::LoadLevel>().swap(d.loadLevels);
  d.lists.ReleaseUnused();
  d.nodes.ReleaseUnused();
  d.titles.ReleaseUnused();
  ++FChanges;
}

}  // namespace veltrane
