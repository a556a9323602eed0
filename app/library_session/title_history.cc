/*
 * Keeps the visited titles in a list with an index. BackTarget and ForwardTarget only note the
 * wanted entry in FPending; the index moves when Arrived is called with that same title. Glanced
 * holds a title outside the list until Settle passes it to Arrived.
 */
#include "app/library_session/title_history.h"

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

// A long session must not grow without bound; the oldest titles go first.
constexpr size_t kMaxEntries = 1000;

}  // namespace

TitleHistory::Node* TitleHistory::BackTarget() {
  // A glanced title is not in the list, so one step back from it is FIndex itself.
  FPending = !CanGoBack() ? -1 : FGlance != nullptr ? FIndex : FIndex - 1;
  return FPending >= 0 ? FEntries[FPending] : nullptr;
}

TitleHistory::Node* TitleHistory::ForwardTarget() {
  FPending = CanGoForward() ? FIndex + 1 : -1;
  return FPending >= 0 ? FEntries[FPending] : nullptr;
}

void TitleHistory::Glanced(Node* node) {
  FPending = -1;
  FGlance = FIndex >= 0 && FEntries[FIndex] == node ? nullptr : node;
}

void TitleHistory::Settle() {
  if (Node* node = std::exchange(FGlance, nullptr)) Arrived(node);
}

void TitleHistory::Arrived(Node* node) {
  const int pending = FPending;
  FPending = -1;
  FGlance = nullptr;
  if (node == nullptr) return;
  if (pending >= 0 && FEntries[pending] == node) {
    FIndex = pending;
    return;
  }
  if (FIndex >= 0 && FEntries[FIndex] == node) return;
  // With A, B, C and FIndex 0, arriving at D leaves A, D and FIndex 1.
  FEntries.resize(FIndex + 1);
  FEntries.push_back(node);
  if (FEntries.size() > kMaxEntries) FEntries.erase(FEntries.begin());
  FIndex = static_cast<int>(FEntries.size()) - 1;
}

void TitleHistory::Remove(const std::function<bool(const Node*)>& removed) {
  std::vector<Node*> kept;
  int index = -1;
  for (int i = 0; i < static_cast<int>(FEntries.size()); ++i) {
    Node* node = FEntries[i];
    // Two neighbours left equal by a removal between them are one step.
    if (!removed(node) && (kept.empty() || kept.back() != node)) kept.push_back(node);
    // If the current entry is removed, the last one kept before it becomes current, or else the
    // first.
    if (i == FIndex) index = static_cast<int>(kept.size()) - 1;
  }
  FEntries = std::move(kept);
  if (FGlance != nullptr && removed(FGlance)) FGlance = nullptr;
  FIndex = FEntries.empty() ? -1 : std::max(index, 0);
  FPending = -1;
}

}  // namespace veltrane
