/*
 * Runs one library search at a time on a worker thread and delivers its results as signals on the
 * runner's own thread. The worker's sink puts hits and damaged records into Shared under its
 * mutex; Drain(), called by a timer and by posted calls, takes them out in batches and emits them.
 * Finished comes last, after the queue is empty and the thread is joined. Start() first cancels
 * and waits for a search still running.
 */
#include "app/library_search/library_search_runner.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "search/title_snapshot.h"

namespace veltrane {

namespace {
constexpr int kDrainMs = 40;
}

// What the worker and the GUI thread share for one search.
struct LibrarySearchRunner::Shared {
  // Handed to SearchLibrary by pointer and also read by Drain(), which then ignores its time
  // budget.
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::deque<search::SearchHit> hits;  // guarded by mutex
  std::vector<std::pair<size_t, std::string>> damaged;  // guarded by mutex
  std::atomic<size_t> done{0};
  std::atomic<size_t> total{0};
  bool finished = false;  // guarded by mutex
  // Written by the worker under mutex with finished; read on the GUI thread after Join.
  bool cancelled = false;
  std::string error;
};

class LibrarySearchRunner::QueueSink : public search::SearchSink {
 public:
  QueueSink(Shared* shared, LibrarySearchRunner* runner) : FShared(shared), FRunner(runner) {}

  void Hit(search::SearchHit&& hit) override {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(FShared->mutex);
      FShared->hits.push_back(std::move(hit));
      first = !FWoken;
    }
    if (first) {
      // The first result should show at once, not at the next drain.
      FWoken = true;
      // Later hits post nothing and wait for the timer, so a flood of hits does not flood the
      // event queue.
      QMetaObject::invokeMethod(FRunner, &LibrarySearchRunner::Drain, Qt::QueuedConnection);
    }
  }

  void Damaged(size_t title, const Status& status) override {
    std::lock_guard<std::mutex> lock(FShared->mutex);
    FShared->damaged.emplace_back(title, status.ToString());
  }

  void Progress(size_t done, size_t total) override {
    // Relaxed order is enough: the counters only feed the progress display and guard no other
    // data.
    FShared->total.store(total, std::memory_order_relaxed);
    FShared->done.store(done, std::memory_order_relaxed);
  }

 private:
  Shared* FShared;
  LibrarySearchRunner* FRunner;  // only used to post to its thread
  bool FWoken = false;
};

LibrarySearchRunner::LibrarySearchRunner(QObject* parent) : QObject(parent) {
  FTimer = new QTimer(this);
  FTimer->setInterval(kDrainMs);
  connect(FTimer, &QTimer::timeout, this, &LibrarySearchRunner::Drain);
}

LibrarySearchRunner::~LibrarySearchRunner() {
  // The worker holds a plain pointer to this object, so it must end before the object goes. No
  // Drain() follows, so results still queued are dropped without a signal.
  if (FShared) FShared->cancel = true;
  Join();
}

void LibrarySearchRunner::Join() {
  if (FThread.joinable()) FThread.join();
}

void LibrarySearchRunner::Start(std::shared_ptr<const search::TitleSnapshot> titles,
                                search::PatternMatcher matcher, search::SearchScope scope,
                                std::filesystem::path dataFile) {
  // Assigning to a thread that is still joinable would terminate the program. This also makes the
  // former search report its end before the new one begins.
  Cancel();
  auto shared = std::make_shared<Shared>();
  FShared = shared;
  FRunning = true;
  FThread = std::thread([shared, titles = std::move(titles), matcher = std::move(matcher), scope,
                         dataFile = std::move(dataFile), this] {
    QueueSink sink(shared.get(), this);
    search::SearchSummary summary;
    const Status status =
        search::SearchLibrary(*titles, matcher, scope, dataFile, sink, &shared->cancel, &summary);
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->finished = true;
      shared->cancelled = summary.cancelled;
      if (!status.IsOk()) shared->error = status.ToString();
    }
    QMetaObject::invokeMethod(this, &LibrarySearchRunner::Drain, Qt::QueuedConnection);
  });
  FTimer->start();
}

void LibrarySearchRunner::Cancel() {
  if (!FShared) return;
  FShared->cancel = true;
  // Joining first means the worker has set finished, so the one Drain() below empties the queue
  // and emits Finished.
  Join();
  if (FRunning) {
    Drain();  // hands out what was found before the cancel and reports the end
  }
}

void LibrarySearchRunner::Drain() {
  // A posted call can arrive after the search has ended; it must not report the end twice.
  if (!FShared || !FRunning) return;
  std::shared_ptr<Shared> shared = FShared;
  QElapsedTimer budget;
  budget.start();
  bool finished = false;
  bool more = false;
  do {
    std::vector<search::SearchHit> hits;
    std::vector<std::pair<size_t, std::string>> damaged;
    {
      // The lock covers only the moving of data; signals go out after its release, so slots do not
      // hold up the worker.
      std::lock_guard<std::mutex> lock(shared->mutex);
      const size_t take = std::min(kBatch, shared->hits.size());
      hits.assign(std::make_move_iterator(shared->hits.begin()),
                  std::make_move_iterator(shared->hits.begin() + ptrdiff_t(take)));
      shared->hits.erase(shared->hits.begin(), shared->hits.begin() + ptrdiff_t(take));
      more = !shared->hits.empty();
      damaged.swap(shared->damaged);
      // The end counts only once no hit is left: if the worker is done but hits remain after this
      // batch, another round follows.
      finished = shared->finished && !more;
    }
    if (!hits.empty()) emit HitsFound(hits);
    for (const auto& [title, message] : damaged) {
      emit RecordDamaged(title, QString::fromStdString(message));
    }
    // A cancelled search hands out the rest at once: no later drain comes for it.
  } while (more && (shared->cancel || budget.elapsed() < kDrainBudgetMs));
  emit ProgressChanged(shared->done.load(), shared->total.load());
  if (more) {
    // Posting instead of looping on lets the event loop handle input between two rounds.
    QMetaObject::invokeMethod(this, &LibrarySearchRunner::Drain, Qt::QueuedConnection);
    return;
  }
  if (!finished) return;
  FTimer->stop();
  // Cleared before Finished is emitted, so a slot may start the next search from there.
  FRunning = false;
  Join();
  // A cancel that came after the worker had completed still counts as cancelled.
  emit Finished(shared->cancelled || shared->cancel, QString::fromStdString(shared->error));
}

}  // namespace veltrane
