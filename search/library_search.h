// Searches every title and every text of a library for a pattern.
//
// Input is a TitleSnapshot (titles, text offsets, maybe the editor's unsaved text for one title)
// and the data file, read through the Env on its own read-only handle: the search can run on a worker thread
// while the window goes on using the store. Only the record each title names is read, in file
// order through a block buffer (one record is held whole only when it is longer than a block),
// never the whole data file. A title with the editor's text is searched in that text instead.
//
// Hits are reported one per matching line (the first match of the line), title hits first in
// outline order, then text hits in the data file's order. A damaged record (a length that is
// not positive or runs past the end of the file, a missing closing NUL, a read error) is
// reported for its title and the search goes on.
//
// Lines end at CR LF, a lone CR or a lone LF, as the editor counts them; line 1 is the first.
#ifndef VELTRANE_SEARCH_LIBRARY_SEARCH_H_
#define VELTRANE_SEARCH_LIBRARY_SEARCH_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/status.h"

namespace veltrane {
class Env;
}

namespace veltrane::search {

class PatternMatcher;
class TitleSnapshot;

enum class SearchScope { kTitlesAndTexts, kTitles, kTexts };

struct SearchHit {
  size_t title = 0;          // position in the snapshot (the title's pre-order position)
  int32_t line = 0;          // 1-based line of the text; 0 for a match in the title itself
  int64_t lineStart = 0;     // byte offset of the line in the text (0 for a title)
  int64_t matchStart = 0;    // byte offset of the match in the text (or in the title)
  int64_t matchLength = 0;   // bytes
  std::string context;       // the line's bytes around the match, whole characters
  size_t contextMatch = 0;   // where the match begins in context
  bool cutBefore = false;    // context starts after the line's start
  bool cutAfter = false;     // context ends before the line's end
};

class SearchSink {
 public:
  virtual ~SearchSink();
  virtual void Hit(SearchHit&& hit) = 0;
  // Title `title`'s record could not be searched; status names the file and offset.
  virtual void Damaged(size_t title, const Status& status) = 0;
  // done of total texts searched; called now and then, and last with done == total.
  virtual void Progress(size_t done, size_t total) {}
};

struct SearchSummary {
  int64_t hits = 0;
  int64_t damaged = 0;
  int64_t bytesSearched = 0;  // text bytes the matcher looked at
  bool cancelled = false;
};

// Bytes of context kept before and after a match (whole characters, at most this many).
inline constexpr size_t kContextBefore = 40;
inline constexpr size_t kContextAfter = 100;

// Runs the search. cancel (may be null) is checked between records and blocks: once set the
// search stops soon and summary->cancelled is true. An error that stops the whole search (the
// data file cannot be opened) is returned; damaged records and failed reads (with the system's
// reason) only go to the sink. The data file is opened through env (null: Env::Default()).
Status SearchLibrary(const TitleSnapshot& titles, const PatternMatcher& matcher,
                     SearchScope scope, const std::filesystem::path& dataFile, SearchSink& sink,
                     const std::atomic<bool>* cancel = nullptr, SearchSummary* summary = nullptr,
                     Env* env = nullptr);

// The texts of records alone, without an outline: offsets[i] is the record of title i (negative
// for none), as the index file lists them; hits and damaged records name positions in offsets.
// The same as SearchLibrary's texts with a snapshot of those offsets, at a sixth of its memory.
Status SearchRecords(const std::vector<int32_t>& offsets, const PatternMatcher& matcher,
                     const std::filesystem::path& dataFile, SearchSink& sink,
                     const std::atomic<bool>* cancel = nullptr, SearchSummary* summary = nullptr,
                     Env* env = nullptr);

// Every matching line of one text, as SearchLibrary reports them (title set to `title`).
// Returns false when cancel was set meanwhile.
bool SearchText(std::string_view text, size_t title, const PatternMatcher& matcher,
                SearchSink& sink, const std::atomic<bool>* cancel, SearchSummary* summary);

}  // namespace veltrane::search

#endif  // VELTRANE_SEARCH_LIBRARY_SEARCH_H_
