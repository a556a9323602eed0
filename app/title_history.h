// The titles shown in this session, walked back and forward as a browser walks its pages.
//
// Arrived(node) after every title switch: a switch that Back or Forward asked for moves along the
// history, any other one cuts off what lay ahead and adds the title. Removed titles drop out.
#ifndef VELTRANE_APP_TITLE_HISTORY_H_
#define VELTRANE_APP_TITLE_HISTORY_H_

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
  bool CanGoBack() const { return FIndex > 0; }
  bool CanGoForward() const { return FIndex + 1 < static_cast<int>(FEntries.size()); }

  void Arrived(Node* node);
  // Drops every entry for which removed(node) is true (titles being deleted).
  void Remove(const std::function<bool(const Node*)>& removed);
  const std::vector<Node*>& Entries() const { return FEntries; }
  int Index() const { return FIndex; }

 private:
  std::vector<Node*> FEntries;
  int FIndex = -1;    // the entry shown now
  int FPending = -1;  // the entry Back or Forward asked for
};

}  // namespace veltrane

#endif  // VELTRANE_APP_TITLE_HISTORY_H_
