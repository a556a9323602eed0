// veltrane-lib search: every title and text of a library that holds a pattern, like grep. The
// texts are searched while the outline loads (EarlyTextSearch).
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "cli/commands.h"
#include "library/env.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/little_endian.h"
#include "search/library_search.h"
#include "search/pattern_matcher.h"
#include "search/title_snapshot.h"
#include "text/codepage.h"

namespace veltrane::cli {
namespace {

std::string Utf8(std::string_view stored) {
  const QByteArray utf8 = text::DecodeStored(stored).toUtf8();
  return std::string(utf8.constData(), size_t(utf8.size()));
}

// Writes each hit as it comes: position, title path, line (0 for the title), the line's text.
class PrintingSink : public search::SearchSink {
 public:
  PrintingSink(const search::TitleSnapshot& titles, std::ostream& out, std::ostream& err)
      : FTitles(titles), FOut(out), FErr(err) {}

  void Hit(search::SearchHit&& hit) override {
    FOut << hit.title << '\t';
    bool first = true;
    for (const size_t at : FTitles.Path(hit.title)) {
      if (!first) FOut << " \u203A ";
      FOut << Utf8(FTitles.Title(at));
      first = false;
    }
    FOut << '\t' << hit.line << '\t' << (hit.cutBefore ? "\u2026" : "") << Utf8(hit.context)
         << (hit.cutAfter ? "\u2026" : "") << '\n';
  }

  void Damaged(size_t title, const Status& status) override {
    FErr << "veltrane-lib: title " << title << ": " << status.ToString() << '\n';
  }

 private:
  const search::TitleSnapshot& FTitles;
  std::ostream& FOut;
  std::ostream& FErr;
};

// Keeps what a search reports until it can be printed.
class HeldSink : public search::SearchSink {
 public:
  void Hit(search::SearchHit&& hit) override { FHits.push_back(std::move(hit)); }
  void Damaged(size_t title, const Status& status) override { FDamaged.emplace_back(title, status); }
  // Hands everything to sink, damaged records first as they came (they went to the error
  // stream before any hit anyway).
  void Replay(search::SearchSink& sink) {
    for (auto& [title, status] : FDamaged) sink.Damaged(title, status);
    for (search::SearchHit& hit : FHits) sink.Hit(std::move(hit));
  }

 private:
  std::vector<search::SearchHit> FHits;
  std::vector<std::pair<size_t, Status>> FDamaged;
};

// The texts searched from the index file alone, on a thread of its own, while the outline loads:
// the index names every title's record, the outline is only needed to print them.
class EarlyTextSearch {
 public:
  EarlyTextSearch(const LibraryPaths& paths, const search::PatternMatcher& matcher)
      : FThread([this, paths, &matcher] {
          std::string index;
          if (!Env::Default()->ReadFile(paths.index, &index).IsOk()) return;
          FOffsets.resize(index.size() / 4);
          for (size_t i = 0; i < FOffsets.size(); ++i) FOffsets[i] = DecodeInt32LE(index.data() + 4 * i);
          FStatus = search::SearchRecords(FOffsets, matcher, paths.data, FHeld, nullptr, &FSummary);
          FDone = true;
        }) {}
  ~EarlyTextSearch() {
    if (FThread.joinable()) FThread.join();
  }

  // Waits for the search; whether it searched exactly the records titles name (else nothing
  // of it may be used: the store read a different index, or repaired it).
  bool FitsTitles(const search::TitleSnapshot& titles) {
    FThread.join();
    if (!FDone || !FStatus.IsOk() || FOffsets.size() != titles.Count()) return false;
    for (size_t i = 0; i < titles.Count(); ++i) {
      if (FOffsets[i] != titles.Offset(i)) return false;
    }
    return true;
  }
  void Replay(search::SearchSink& sink, search::SearchSummary* summary) {
    FHeld.Replay(sink);
    summary->hits += FSummary.hits;
  }

 private:
  std::vector<int32_t> FOffsets;  // the index file's record offsets, title by title
  HeldSink FHeld;
  search::SearchSummary FSummary;
  Status FStatus;
  bool FDone = false;
  std::thread FThread;  // last: starts when everything above is there
};

}  // namespace

int SearchCommand(const std::filesystem::path& library, const std::string& pattern,
                  bool titlesOnly, bool ignoreCase, std::ostream& out, std::ostream& err) {
  search::MatchOptions options;
  options.matchCase = !ignoreCase;
  const search::PatternMatcher matcher(text::EncodeStored(QString::fromUtf8(pattern)), options);
  const LibraryPaths paths = LibraryPaths::FromBase(library);
  std::optional<EarlyTextSearch> early;
  if (!titlesOnly && !matcher.Empty()) early.emplace(paths, matcher);

  // Read-only: no lock and nothing repaired, so it also works beside a running program.
  LibraryStore store(nullptr, paths);
  Status status = store.OpenReadOnly();
  for (const std::string& warning : store.Warnings()) err << "veltrane-lib: warning: " << warning << '\n';
  if (!status.IsOk()) {
    err << "veltrane-lib: " << status.ToString() << '\n';
    if (!store.IsOpen()) return kExitUsage;
  }
  const search::TitleSnapshot titles = search::TitleSnapshot::Of(store.GetOutline());
  PrintingSink sink(titles, out, err);
  search::SearchSummary summary;
  status = search::SearchLibrary(titles, matcher, search::SearchScope::kTitles, store.Paths().data,
                                 sink, nullptr, &summary);
  if (status.IsOk() && !titlesOnly) {
    if (early && early->FitsTitles(titles)) {
      early->Replay(sink, &summary);
    } else {
      search::SearchSummary texts;
      status = search::SearchLibrary(titles, matcher, search::SearchScope::kTexts, store.Paths().data,
                                     sink, nullptr, &texts);
      summary.hits += texts.hits;
    }
  }
  if (!status.IsOk()) {
    err << "veltrane-lib: " << status.ToString() << '\n';
    return kExitUsage;
  }
  return summary.hits > 0 ? kExitOk : kExitFailure;
}

}  // namespace veltrane::cli
