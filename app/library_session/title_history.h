// The titles shown in this session, walked back and forward as a browser walks its pages.
//
// Arrived(node) after every title switch that chose a title (a click, Enter, a search result, a
// command): a switch that Back or Forward asked for moves along the history, any other one cuts
// off what lay ahead and adds the title. A title only passed on the way (the arrow keys) is
// Glanced: it joins the history once it has been shown long enough (Settle) and is forgotten
// when another title follows first. Removed titles drop out.
#ifndef VELTRANE_APP_LIBRARY_SESSION_TITLE_HISTORY_H_
#define VELTRANE_APP_LIBRARY_SESSION_TITLE_HISTORY_H_

#include <functional>
#include <vector>

#include "library/outline.h"

namespace veltrane {

class TitleHistory {
 public:
  using Node = Outline::Node;

  // The title Back or Forward would go to; nullptr when there is none. Asking for one makes the
  // next Arrived at that title a step along the history.
  Node* BackTarget();
  Node* ForwardTarget();
  // From a glanced title, Back goes to the last title of the history.
  bool CanGoBack() const { return FIndex > 0 || (FGlance != nullptr && FIndex >= 0); }
  bool CanGoForward() const { return FIndex + 1 < static_cast<int>(FEntries.size()); }

  void Arrived(Node* node);
  void Glanced(Node* node);
  // The glanced title has been shown long enough, or was chosen after all: it is added.
  void Settle();
  // Drops every entry for which removed(node) is true (titles being deleted).
  void Remove(const std::function<bool(const Node*)>& removed);
  const std::vector<Node*>& Entries() const { return FEntries; }
  int Index() const { return FIndex; }

 private:
  std::vector<Node*> FEntries;
  int FIndex = -1;    // the entry shown now
  int FPending = -1;  // the entry Back or Forward asked for
  Node* FGlance = nullptr;  // shown now, passed with the arrow keys, not in the history yet
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SESSION_TITLE_HISTORY_H_
