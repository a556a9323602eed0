#include "search/library_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "library/data_file.h"
#include "library/env.h"
#include "library/little_endian.h"
#include "search/gb18030_chars.h"
#include "search/pattern_matcher.h"
#include "search/title_snapshot.h"

namespace veltrane::search {

SearchSink::~SearchSink() = default;

namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Line breaks in text[from, to): CR LF, a lone CR and a lone LF each count one. A CR at to-1
// followed by LF at to counts here; the LF is then skipped by the caller's next range, which
// always starts after a whole break.
int64_t CountLineBreaks(std::string_view text, size_t from, size_t to) {
  const char* p = text.data();
  int64_t lf = std::count(p + from, p + to, '\n');
  // Every CR not followed by LF is a break of its own.
  for (const char* cr = p + from; (cr = static_cast<const char*>(
                                       std::memchr(cr, '\r', size_t(p + to - cr)))) != nullptr;
       ++cr) {
    if (size_t(cr - p) + 1 >= text.size() || cr[1] != '\n') ++lf;
  }
  return lf;
}

// Skips spaces, tabs and ideographic spaces at the start of [at, limit).
size_t SkipBlanks(std::string_view text, size_t at, size_t limit) {
  while (at < limit) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
    } else if (at + 1 < limit && static_cast<unsigned char>(text[at]) == 0xA1 &&
               static_cast<unsigned char>(text[at + 1]) == 0xA1) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

// Makes the hit for a match on the line [lineStart, lineEnd).
SearchHit MakeHit(std::string_view text, size_t title, int32_t line, size_t lineStart,
                  size_t lineEnd, const Match& match) {
  SearchHit hit;
  hit.title = title;
  hit.line = line;
  hit.lineStart = int64_t(lineStart);
  hit.matchStart = int64_t(match.start);
  hit.matchLength = int64_t(match.length);
  const size_t matchEnd = match.start + match.length;
  size_t begin = SkipBlanks(text, lineStart, match.start);
  if (match.start - begin > kContextBefore) {
    const size_t want = match.start - kContextBefore;
    // The line's start is a boundary; the quick test looks back only over lead bytes.
    size_t start = 0;
    begin = IsCharBoundary(text, want, lineStart, &start) ? want : start + CharLength(text, start);
    hit.cutBefore = true;
  }
  size_t end = lineEnd;
  if (end - matchEnd > kContextAfter) {
    end = CharStartAtOrBefore(text, matchEnd + kContextAfter, matchEnd);
    hit.cutAfter = true;
  }
  hit.context.assign(text.substr(begin, end - begin));
  hit.contextMatch = match.start - begin;
  return hit;
}

// A view of records of the data file through one block buffer: records that lie in the block
// are searched where they are; one is read on its own only when it is longer than a block.
class RecordReader {
 public:
  static constexpr size_t kBlock = size_t{4} << 20;

  RecordReader(Env* env, std::filesystem::path name) : FEnv(env), FName(std::move(name)) {}

  Status Open() {
    Status s = FEnv->NewReadOnlyRandomFile(FName, &FFile);
    if (s.IsOk()) s = FFile->Size(&FSize);
    return s;
  }

  // The bytes of the record at offset before its closing NUL (its text is what stands before
  // the first NUL: see SearchRecord).
  Status Record(int64_t offset, std::string_view* bytes) {
    if (!RecordCanStartAt(offset, FSize)) {
      return DamagedRecord(offset, FName, "no record can start there (the file has " +
                                              std::to_string(FSize) + " bytes)");
    }
    std::string_view header;
    Status s = Bytes(uint64_t(offset), kRecordHeaderSize, &header);
    if (!s.IsOk()) return s;
    const int32_t length = DecodeInt32LE(header.data());
    s = CheckRecordLength(length, offset, FSize, FName);
    if (!s.IsOk()) return s;
    std::string_view record;
    s = Bytes(uint64_t(offset) + kRecordHeaderSize, size_t(length), &record);
    if (!s.IsOk()) return s;
    if (record.back() != '\0') {
      return DamagedRecord(offset, FName, "the record does not end with NUL");
    }
    *bytes = record.substr(0, record.size() - 1);
    return Status::Ok();
  }

 private:
  Status Bytes(uint64_t at, size_t n, std::string_view* out) {
    if (at >= FBlockStart && at + n <= FBlockStart + FBlockLength) {
      *out = std::string_view(FBlock.data() + (at - FBlockStart), n);
      return Status::Ok();
    }
    if (n <= kBlock) {
      if (FBlock.size() < kBlock) FBlock.resize(kBlock);
      FBlockLength = 0;
      const size_t want = size_t(std::min<uint64_t>(kBlock, FSize - at));
      Status s = ReadAt(at, want, FBlock.data());
      if (!s.IsOk()) return s;
      FBlockStart = at;
      FBlockLength = want;
      *out = std::string_view(FBlock.data(), n);
      return Status::Ok();
    }
    FLarge.resize(n);
    FLarge.shrink_to_fit();
    Status s = ReadAt(at, n, FLarge.data());
    if (!s.IsOk()) return s;
    *out = FLarge;
    return Status::Ok();
  }

  // A failed read keeps the system's reason; a file that got shorter meanwhile is a damaged
  // record at that place.
  Status ReadAt(uint64_t at, size_t n, char* out) {
    size_t got = 0;
    Status s = FFile->Read(at, n, out, &got);
    if (!s.IsOk()) return s;
    if (got != n) return DamagedRecord(int64_t(at), FName, "the file ends before the record does");
    return Status::Ok();
  }

  Env* FEnv;
  std::filesystem::path FName;
  std::unique_ptr<RandomRWFile> FFile;
  uint64_t FSize = 0;
  std::string FBlock;
  uint64_t FBlockStart = 0;
  uint64_t FBlockLength = 0;
  std::string FLarge;
};

}  // namespace

bool SearchText(std::string_view text, size_t title, const PatternMatcher& matcher,
                SearchSink& sink, const std::atomic<bool>* cancel, SearchSummary* summary) {
  size_t from = 0;
  size_t counted = 0;  // line breaks are counted up to here
  int64_t line = 1;
  int found = 0;
  while (auto match = matcher.Find(text, from)) {
    size_t lineStart = match->start;
    while (lineStart > from && !IsLineBreak(text[lineStart - 1])) --lineStart;
    const char* brk = std::find_if(text.data() + match->start + match->length,
                                   text.data() + text.size(), IsLineBreak);
    const size_t lineEnd = size_t(brk - text.data());
    line += CountLineBreaks(text, counted, lineStart);
    counted = lineStart;
    sink.Hit(MakeHit(text, title, int32_t(line), lineStart, lineEnd, *match));
    if (summary != nullptr) ++summary->hits;
    // The next line starts after this one's break (CR LF is one break).
    from = lineEnd;
    if (from < text.size() && text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') {
      from += 2;
    } else if (from < text.size()) {
      from += 1;
    }
    line += 1;
    counted = from;
    if ((++found & 63) == 0 && Cancelled(cancel)) return false;
  }
  if (summary != nullptr) summary->bytesSearched += int64_t(text.size());
  return true;
}

namespace {

// A record's text is its bytes before the first NUL. Almost every record holds no NUL but its
// closing one, so the matcher first looks at the whole record, and the first NUL is looked for
// only when it found something: a match in the text is a match in the record too (a NUL is no
// part of any character, and no word character), so a record without a match has a text
// without one.
bool SearchRecord(std::string_view record, size_t title, const PatternMatcher& matcher,
                  SearchSink& sink, const std::atomic<bool>* cancel, SearchSummary* summary) {
  if (!matcher.Find(record)) {
    if (summary != nullptr) summary->bytesSearched += int64_t(record.size());
    return true;
  }
  const void* nul = std::memchr(record.data(), '\0', record.size());
  const size_t length = nul != nullptr ? size_t(static_cast<const char*>(nul) - record.data()) : record.size();
  return SearchText(record.substr(0, length), title, matcher, sink, cancel, summary);
}

// The texts of titles 0 to count - 1 (title i's record at offsetOf(i), none where negative), in
// the data file's order, so the file is read front to back; the title textTitle, if any, in
// text instead of its record, first.
template <typename OffsetOf>
Status SearchRecordsInFileOrder(size_t count, OffsetOf offsetOf, std::optional<size_t> textTitle,
                                const std::string* text, const PatternMatcher& matcher,
                                const std::filesystem::path& dataFile, SearchSink& sink,
                                const std::atomic<bool>* cancel, SearchSummary* summary, Env* env) {
  std::vector<size_t> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (offsetOf(i) >= 0 && i != textTitle) order.push_back(i);
  }
  const auto byOffset = [&offsetOf](size_t a, size_t b) { return offsetOf(a) < offsetOf(b); };
  // A compacted or freshly made library has its records in title order already.
  if (!std::is_sorted(order.begin(), order.end(), byOffset)) {
    std::stable_sort(order.begin(), order.end(), byOffset);
  }
  const size_t total = order.size() + (textTitle ? 1 : 0);
  size_t done = 0;

  if (textTitle) {
    if (!SearchText(*text, *textTitle, matcher, sink, cancel, summary)) {
      summary->cancelled = true;
      return Status::Ok();
    }
    sink.Progress(++done, total);
  }
  if (order.empty()) {
    sink.Progress(done, total);
    return Status::Ok();
  }

  RecordReader reader(env != nullptr ? env : Env::Default(), dataFile);
  Status s = reader.Open();
  if (!s.IsOk()) return s;
  size_t reported = 0;
  for (const size_t i : order) {
    if (Cancelled(cancel)) {
      summary->cancelled = true;
      return Status::Ok();
    }
    std::string_view record;
    s = reader.Record(offsetOf(i), &record);
    if (!s.IsOk()) {
      ++summary->damaged;
      sink.Damaged(i, s);
    } else if (!SearchRecord(record, i, matcher, sink, cancel, summary)) {
      summary->cancelled = true;
      return Status::Ok();
    }
    ++done;
    if (done - reported >= 256 || done == total) {
      sink.Progress(done, total);
      reported = done;
    }
  }
  return Status::Ok();
}

}  // namespace

Status SearchLibrary(const TitleSnapshot& titles, const PatternMatcher& matcher,
                     SearchScope scope, const std::filesystem::path& dataFile, SearchSink& sink,
                     const std::atomic<bool>* cancel, SearchSummary* summary, Env* env) {
  SearchSummary local;
  if (summary == nullptr) summary = &local;
  *summary = {};
  if (matcher.Empty()) return Status::Ok();

  if (scope != SearchScope::kTexts) {
    for (size_t i = 0; i < titles.Count(); ++i) {
      const std::string_view title = titles.Title(i);
      if (auto match = matcher.Find(title)) {
        sink.Hit(MakeHit(title, i, 0, 0, title.size(), *match));
        ++summary->hits;
      }
      if ((i & 4095) == 0 && Cancelled(cancel)) {
        summary->cancelled = true;
        return Status::Ok();
      }
    }
  }
  if (scope == SearchScope::kTitles) return Status::Ok();

  return SearchRecordsInFileOrder(
      titles.Count(), [&titles](size_t i) { return titles.Offset(i); }, titles.TextTitle(),
      titles.TextTitle() ? titles.Text(*titles.TextTitle()) : nullptr, matcher, dataFile, sink,
      cancel, summary, env);
}

Status SearchRecords(const std::vector<int32_t>& offsets, const PatternMatcher& matcher,
                     const std::filesystem::path& dataFile, SearchSink& sink,
                     const std::atomic<bool>* cancel, SearchSummary* summary, Env* env) {
  SearchSummary local;
  if (summary == nullptr) summary = &local;
  *summary = {};
  if (matcher.Empty()) return Status::Ok();
  return SearchRecordsInFileOrder(
      offsets.size(), [&offsets](size_t i) { return offsets[i]; }, std::nullopt, nullptr, matcher,
      dataFile, sink, cancel, summary, env);
}

}  // namespace veltrane::search
