// Runs one library search at a time on a worker thread and hands its results to the GUI thread
// in batches, so the window stays responsive while a large data file is read.
//
// The worker reads only its TitleSnapshot (shared, read-only) and the data file through a handle
// of its own; it never touches the outline, the store or a widget. Hits wait in a queue that the
// GUI thread drains: at once for the first hit of a search, then every few tens of
// milliseconds; a drain hands out batches of kBatch for at most kDrainBudgetMs and leaves the
// rest to a drain queued behind the events that came meanwhile, so none stalls the event loop.
//
// Start cancels and joins the search before it; so do Cancel and the destructor. Signals come
// only for the current search.
#ifndef VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_RUNNER_H_
#define VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_RUNNER_H_

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "search/library_search.h"
#include "search/pattern_matcher.h"

class QTimer;

namespace veltrane {

namespace search {
class TitleSnapshot;
}

class LibrarySearchRunner : public QObject {
  Q_OBJECT

 public:
  static constexpr size_t kBatch = 1000;
  static constexpr int kDrainBudgetMs = 12;

  explicit LibrarySearchRunner(QObject* parent = nullptr);
  ~LibrarySearchRunner() override;
  LibrarySearchRunner(const LibrarySearchRunner&) = delete;
  LibrarySearchRunner& operator=(const LibrarySearchRunner&) = delete;

  void Start(std::shared_ptr<const search::TitleSnapshot> titles, search::PatternMatcher matcher,
             search::SearchScope scope, std::filesystem::path dataFile);
  // Stops the running search (if any) and waits for its thread; emits Finished(cancelled).
  void Cancel();
  bool Running() const { return FRunning; }

 signals:
  void HitsFound(const std::vector<search::SearchHit>& hits);
  // A title's record could not be searched (message names file and offset).
  void RecordDamaged(size_t title, const QString& message);
  void ProgressChanged(size_t done, size_t total);
  // The search ended: all hits were handed out before this. error: a failure that stopped it.
  void Finished(bool cancelled, const QString& error);

 private:
  struct Shared;
  class QueueSink;
  void Drain();
  void Join();

  std::shared_ptr<Shared> FShared;
  std::thread FThread;
  QTimer* FTimer = nullptr;
  bool FRunning = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SEARCH_LIBRARY_SEARCH_RUNNER_H_
