// Splitting a 10 MB novel into 1,000 chapter titles, through the store as the window does it
// (headings found, parts cut, texts stored with one sync, the titles committed in one change),
// against storing the same 1,000 texts as SaveTitleText-sized appends (one write per record, to
// a data file of its own) with one sync, plus one commit of an outline with 1,000 new titles.
//
// Each iteration takes its split back afterwards (untimed), so every one starts from the same
// library; the data file grows by the stored texts each time. Folder: $VELTRANE_BENCH_DIR or
// $TMPDIR/veltrane-split-bench-PID, removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/novel.h"
#include "bench/ratio_timer.h"
#include "library/data_file.h"
#include "library/library_store.h"
#include "library/title_split.h"
#include "text/chapter_headings.h"

namespace veltrane::bench {
namespace {

constexpr int64_t kNovelBytes = 10 << 20;
constexpr int32_t kChapters = 1000;

std::filesystem::path MakeFolder() {
  const char* chosen = std::getenv("VELTRANE_BENCH_DIR");
  std::filesystem::path folder =
      chosen != nullptr && *chosen != '\0'
          ? std::filesystem::path(chosen)
          : std::filesystem::temp_directory_path() /
                ("veltrane-split-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The split as the window makes it, on the novel's stored text.
Status SplitNovel(LibraryStore& store, Outline::Node* book, const std::string& novel,
                  TitleSplit* split) {
  const std::vector<text::ChapterHeading> headings = text::FindChapterHeadings(novel);
  std::vector<TitlePart> parts;
  parts.reserve(headings.size());
  for (size_t k = 0; k < headings.size(); ++k) {
    const size_t end = k + 1 < headings.size() ? headings[k + 1].offset : novel.size();
    parts.push_back({headings[k].title,
                     std::string_view(novel).substr(headings[k].offset, end - headings[k].offset)});
  }
  const std::string_view kept = std::string_view(novel).substr(0, headings.front().offset);
  Status s = StoreSplitTexts(store, book, kept, parts, SplitPlacement::kChildren, split);
  return s.IsOk() ? SplitTitle(store, *split) : s;
}

void BM_SplitNovel(benchmark::State& state) {
  const std::filesystem::path folder = MakeFolder();
  const std::string novel = Novel(kNovelBytes, kChapters);
  const LibraryPaths paths = LibraryPaths::FromBase(folder / "split.exe");
  LibraryStore store(nullptr, paths);
  if (!store.Open().IsOk()) {
    state.SkipWithError("cannot open the library");
    return;
  }
  Outline& outline = store.GetOutline();
  Outline::Node* book = outline.Append(nullptr, "book");
  store.SetCurrentNode(book);
  if (!store.SaveTitleText(novel).IsOk()) {
    state.SkipWithError("cannot store the novel");
    return;
  }
  // The parts the baseline stores: the same bytes the split stores.
  const std::vector<text::ChapterHeading> headings = text::FindChapterHeadings(novel);
  if (headings.size() != size_t(kChapters)) {
    state.SkipWithError("the novel's headings were not all found");
    return;
  }
  const std::filesystem::path rawData = folder / "raw.dat";
  RatioTimer timer;
  for (auto _ : state) {
    timer.Baseline([&] {
      const int fd = ::open(rawData.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      for (size_t k = 0; k < headings.size(); ++k) {
        const size_t end = k + 1 < headings.size() ? headings[k + 1].offset : novel.size();
        const std::string_view text =
            std::string_view(novel).substr(headings[k].offset, end - headings[k].offset);
        char header[kRecordHeaderSize];
        EncodeRecordHeader(int64_t(text.size()), header);
        std::string record(header, sizeof header);
        record.append(text);
        record.push_back('\0');
        if (::write(fd, record.data(), record.size()) != ssize_t(record.size())) std::abort();
      }
      ::fdatasync(fd);
      ::close(fd);
      for (size_t k = 0; k < headings.size(); ++k) outline.Append(book, headings[k].title, 0);
      store.MarkOutlineChanged();
      if (!store.SaveOutline().IsOk()) std::abort();
    });
    // Untimed: the baseline's titles go again.
    while (outline.ChildCount(book) > 0) outline.Remove(outline.ChildAt(book, 0));
    TitleSplit split;
    state.SetIterationTime(timer.Measured([&] {
      if (!SplitNovel(store, book, novel, &split).IsOk()) std::abort();
    }));
    if (split.parts.size() != size_t(kChapters) || !UnsplitTitle(store, split).IsOk()) {
      state.SkipWithError("the split did not come out as 1,000 chapters");
      break;
    }
  }
  timer.Report(state);
  state.counters["chapters"] = double(headings.size());
  store.Close();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SplitNovel)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Finding the headings alone, against memchr over the same bytes for every line end (the
// least any line-based scan does).
void BM_FindChapterHeadings(benchmark::State& state) {
  const std::string novel = Novel(kNovelBytes, kChapters);
  RatioTimer timer;
  timer.Run(
      state,
      [&] {
        size_t lines = 0;
        for (const char* p = novel.data(); p != nullptr;) {
          p = static_cast<const char*>(std::memchr(p, '\n', size_t(novel.data() + novel.size() - p)));
          if (p != nullptr) ++p, ++lines;
        }
        benchmark::DoNotOptimize(lines);
      },
      [&] { benchmark::DoNotOptimize(text::FindChapterHeadings(novel).size()); });
}
BENCHMARK(BM_FindChapterHeadings)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrane::bench

BENCHMARK_MAIN();
