// The in-memory outline of titles.
//
// A tree of titles under an invisible root. Each title holds its title bytes (one line in the
// stored code page, never containing CR or LF) and its text offset (-1 for no text, otherwise the
// position of its record in the data file). Titles are numbered by a depth-first pre-order walk
// of the whole outline: the first top-level title is position 0, a title comes before its
// children, children in their order.
//
// Node pointers are stable: they stay valid until that title (or an ancestor) is removed, or the
// outline is cleared. The item model and the store keep them. A null Node* stands for the
// invisible root wherever a parent is expected.
//
// Costs (N titles, d depth, s siblings at a level): insert, remove and move cost one memmove of a
// sibling list plus O(s) per ancestor level (rows and pre-order offsets of the later siblings are
// renumbered), plus the size of the removed subtree; Count, Row and SubtreeSize are O(1);
// PositionOf is O(d); AtPosition is O(d log s). Whole-outline work (file I/O, index arrays) uses
// Walker, ForEach or Next, which are O(N) in total.
//
// Title bytes: a title never contains CR, LF or NUL (they would break the outline file's lines);
// such bytes in a title given to Insert or SetTitle are stored as spaces. Nor does it begin
// with a TAB or SPACE (the outline file reads them as its level): Insert and SetTitle drop them. A Title() view stays
// valid until the next SetTitle, Remove or Clear on this outline (the title store may compact).
//
// Memory: a title costs a 40-byte node, 8 bytes for its slot in its parent's child list (lists
// come from size-class pools, so a short list has no malloc overhead and at most a third unused)
// and a 1-2 byte length prefix, besides its title bytes: 52-57 bytes a title for 1M titles.
//
// Not thread-safe; one thread owns an outline.
#ifndef VELTRANE_LIBRARY_OUTLINE_H_
#define VELTRANE_LIBRARY_OUTLINE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace veltrane {

class Outline {
 public:
  struct Node;  // opaque; defined in outline.cc

  static constexpr int32_t kNoText = -1;

  Outline();
  ~Outline();
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;

  // Number of titles at all levels.
  int32_t Count() const;
  bool Empty() const { return Count() == 0; }
  // Sum of the lengths of all titles.
  int64_t TitleBytes() const;
  // Sum of the depths of all titles (the indentation bytes of the outline file).
  int64_t DepthSum() const;

  // Removes every title. Every Node* becomes invalid.
  void Clear();

  // --- Structure -------------------------------------------------------------------------
  // parent == nullptr means the root (top-level titles).
  int32_t ChildCount(const Node* parent) const;
  Node* ChildAt(const Node* parent, int32_t row) const;  // nullptr when row is out of range
  Node* Parent(const Node* node) const;                  // nullptr for a top-level title
  int32_t Row(const Node* node) const;                   // index among its parent's children
  int32_t Depth(const Node* node) const;                 // 0 for a top-level title
  // Number of titles in node's subtree, node included.
  int32_t SubtreeSize(const Node* node) const;
  // True when node is ancestor itself or lies inside ancestor's subtree.
  bool Contains(const Node* ancestor, const Node* node) const;

  // --- Pre-order ---------------------------------------------------------------------------
  Node* First() const;                      // position 0, nullptr when empty
  Node* Next(const Node* node) const;       // next title in pre-order, nullptr after the last
  // Next, also keeping *depth (node's depth on entry) up to date for the returned title.
  Node* Next(const Node* node, int32_t* depth) const;
  // Calls visit(node, depth) for every title in pre-order; faster than a loop over Next. visit
  // may change titles and offsets but not the structure.
  void ForEach(const std::function<void(Node*, int32_t depth)>& visit) const;

  // One title as a Walker hands it out.
  struct Line {
    Node* node;
    std::string_view title;
    int32_t depth;
    int32_t offset;
  };
  // A pre-order walk over every title that hands them out in batches with their title, depth and
  // offset: the cheapest way through the whole outline (the file writers use it). The outline's
  // structure must not change during the walk, nor its titles while a batch is in use.
  class Walker {
   public:
    explicit Walker(const Outline& outline);
    // Fills lines with the next titles; returns how many (less than lines.size() at the end,
    // 0 once every title was handed out).
    size_t Next(std::span<Line> lines);

   private:
    struct Frame {
      Node* const* items;
      int32_t count;
      int32_t next;
    };
    std::vector<Frame> FStack;
  };
  int32_t PositionOf(const Node* node) const;
  Node* AtPosition(int32_t position) const;  // nullptr when out of range

  // --- Title data --------------------------------------------------------------------------
  std::string_view Title(const Node* node) const;
  void SetTitle(Node* node, std::string_view title);
  int32_t TextOffset(const Node* node) const;
  void SetTextOffset(Node* node, int32_t offset);

  // --- Changes -----------------------------------------------------------------------------
  // Inserts a new title as child number `row` of parent (0 <= row <= ChildCount(parent)).
  Node* Insert(Node* parent, int32_t row, std::string_view title, int32_t offset = kNoText);
  // Inserts a new title immediately before target, as its sibling.
  Node* InsertBefore(Node* target, std::string_view title, int32_t offset = kNoText);
  // Appends a new title as the last child of parent (nullptr: last top-level title).
  Node* Append(Node* parent, std::string_view title, int32_t offset = kNoText);
  // Removes node with its whole subtree; returns the number of titles removed.
  int32_t Remove(Node* node);
  // Moves source with its subtree so that it stands immediately before target, as target's
  // sibling. Returns false and changes nothing when target is source or lies inside source's
  // subtree. Every moved title keeps its text offset.
  bool MoveBefore(Node* source, Node* target);

  // Moves source with its subtree to be child number `row` of parent (nullptr: the top level),
  // row counted as the list stands once source has left it and clamped to it. Returns false and
  // changes nothing when parent is source or lies inside source's subtree. Every moved title
  // keeps its text offset.
  bool MoveTo(Node* source, Node* parent, int32_t row);

  // --- Detached subtrees (removals that can be taken back) ---------------------------------
  // Detach takes node with its subtree out of the outline as Remove does, but keeps its nodes,
  // titles and text offsets: counts, walks and the files no longer see them, every Node* into
  // the subtree stays valid, and Attach puts the same nodes back. A detached subtree costs what
  // it did in the outline until Discard frees it. Clear and BeginLoad free detached subtrees
  // too; IsDetached of such a node is then false and Discard of it does nothing. Detach costs
  // the size of the subtree, Attach and MoveTo what MoveBefore does.
  void Detach(Node* node);
  // Puts a detached subtree back as child number `row` of parent (clamped to the list).
  void Attach(Node* node, Node* parent, int32_t row);
  // Frees a detached subtree; does nothing for a node that is not a detached subtree's top.
  void Discard(Node* node);
  bool IsDetached(const Node* node) const;

  // Gives back the unused capacity of the child lists.
  void ShrinkToFit();

  // Goes up with every change of titles or nesting: Insert (and its forms), Remove, MoveBefore,
  // SetTitle, Clear and every bulk load; never with text offsets or ShrinkToFit. Whoever writes
  // the outline file keeps the value of its last write to tell whether the file is out of date.
  uint64_t Changes() const { return FChanges; }

  // --- Bulk loading (the outline file reader) ----------------------------------------------
  // Empties the outline and starts adding titles in pre-order, much faster than Append. The
  // memory of the titles there were is kept for the titles to come (reading an outline again
  // then writes to memory already touched); EndLoad gives back what the new ones do not use.
  // Until EndLoad only LoadNext and LoadLines may be called.
  void BeginLoad();
  // Adds a title as the last title at `depth`: 0 for a top-level title, at most one more than the
  // depth of the title added before. Returns nullptr and adds nothing when depth is out of range.
  // Title bytes are taken as they are (a caller that split lines has no CR, LF or NUL in them).
  Node* LoadNext(int32_t depth, std::string_view title, int32_t offset);
  // One title for LoadLines.
  struct LoadLine {
    std::string_view title;
    int32_t depth;
    int32_t offset;
  };
  // LoadNext for each line in turn, much cheaper per title. With padded, the bytes of every
  // title may be read up to kLoadPadding bytes past its end (the caller's buffer has that
  // room), which spares a branch per title. Returns how many were added: all, or up to the
  // first whose depth is out of range.
  static constexpr size_t kLoadPadding = 32;
  size_t LoadLines(std::span<const LoadLine> lines, bool padded = false);
  // Completes the child lists and sizes; the outline is then complete.
  void EndLoad();

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  uint64_t FChanges = 0;  // outside Impl: Clear replaces that
};

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_OUTLINE_H_
