// E-books of a 10 MB novel in 1,000 chapters (the generator's Chinese text, one title with a
// child per chapter, in a library on disk):
//   - export (the titles' texts loaded and written as an EPUB) against writing the very same
//     XHTML documents into a zip with the same zip writer and compression level;
//   - import (the EPUB read back into titles and texts) against unzipping every part and
//     running the tokenizer over every document;
//   - the peak of memory each takes, from a counting allocator, against the novel's size
//     (export to a sink that keeps nothing, as a file would; import with the book's bytes in
//     memory, counted too).
// Folder: $VELTRANE_BENCH_DIR or $TMPDIR/veltrane-ebook-bench-PID, removed at the end.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/library_generator.h"
#include "bench/ratio_timer.h"
#include "ebook/book_reader.h"
#include "ebook/html_tokenizer.h"
#include "ebook/library_books.h"
#include "ebook/zip_reader.h"
#include "ebook/zip_writer.h"
#include "library/library_store.h"

namespace {

std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void Count(int64_t delta) {
  const int64_t now = gLive.fetch_add(delta) + delta;
  int64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  Count(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace veltrane::bench {
namespace {

constexpr int32_t kChapters = 1000;
constexpr int64_t kChapterBytes = (10 << 20) / kChapters;

// Peak heap above what was live when the measurement started.
template <typename F>
int64_t PeakDuring(F&& f) {
  const int64_t start = gLive.load();
  gPeak.store(start);
  f();
  return gPeak.load() - start;
}

class NullSink : public ebook::ZipSink {
 public:
  Status Append(std::string_view bytes) override {
    FSize += bytes.size();
    return Status::Ok();
  }
  Status WriteAt(uint64_t, std::string_view) override { return Status::Ok(); }
  uint64_t FSize = 0;
};

struct Novel {
  std::filesystem::path folder;
  std::unique_ptr<LibraryStore> store;
  Outline::Node* book = nullptr;
  int64_t bytes = 0;  // stored text of all titles
  ebook::EpubBook meta;
};

Novel& TheNovel() {
  static Novel novel = [] {
    Novel n;
    const char* chosen = std::getenv("VELTRANE_BENCH_DIR");
    n.folder = chosen != nullptr && *chosen != '\0'
                   ? std::filesystem::path(chosen)
                   : std::filesystem::temp_directory_path() /
                         ("veltrane-ebook-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(n.folder);
    TextGenerator generator(11);
    ebook::BookTitle book{generator.Title(0, 1), generator.Text(2000), {}};
    for (int32_t i = 1; i <= kChapters; ++i) {
      book.children.push_back({generator.Title(1, i), generator.Text(kChapterBytes), {}});
    }
    std::vector<std::string_view> texts;
    ebook::CollectBookTexts(book, &texts);
    for (std::string_view t : texts) n.bytes += static_cast<int64_t>(t.size());
    n.store = std::make_unique<LibraryStore>(nullptr, LibraryPaths::FromBase(n.folder / "novel.tre"));
    if (!n.store->Open().IsOk() ||
        !ebook::AddBookToLibrary(*n.store, nullptr, 0, book, &n.book).IsOk()) {
      std::abort();
    }
    n.meta.title = u"小说";
    n.meta.identifier = "urn:uuid:00000000-0000-4000-8000-000000000000";
    n.meta.modified = "2026-12-21T19:00:00Z";
    return n;
  }();
  return novel;
}

std::string ExportToMemory() {
  Novel& n = TheNovel();
  ebook::StringZipSink sink;
  if (!ebook::WriteTitleAsEpub(*n.store, n.book, n.meta, &sink).IsOk()) std::abort();
  return sink.Take();
}

void BM_ExportNovel(benchmark::State& state) {
  Novel& n = TheNovel();
  // The baseline's input: the book's own documents, as the export wrote them.
  const std::string epub = ExportToMemory();
  ebook::ZipReader reader;
  if (!reader.Open(epub, "novel.epub").IsOk()) std::abort();
  std::vector<std::pair<std::string, std::string>> parts;
  for (const ebook::ZipEntry& e : reader.Entries()) {
    std::string data;
    if (!reader.Read(e, &data).IsOk()) std::abort();
    parts.emplace_back(e.name, std::move(data));
  }
  RatioTimer timer;
  for (auto _ : state) {
    timer.Baseline([&] {
      ebook::StringZipSink sink;
      ebook::ZipWriter zip(&sink);
      for (const auto& [name, data] : parts) {
        if (!zip.Add(name, data).IsOk()) std::abort();
      }
      if (!zip.Finish().IsOk()) std::abort();
      benchmark::DoNotOptimize(sink.Bytes().data());
    });
    state.SetIterationTime(timer.Measured([&] { benchmark::DoNotOptimize(ExportToMemory()); }));
  }
  timer.Report(state);
  NullSink sink;
  const int64_t peak = PeakDuring([&] {
    if (!ebook::WriteTitleAsEpub(*n.store, n.book, n.meta, &sink).IsOk()) std::abort();
  });
  state.counters["novel_MB"] = static_cast<double>(n.bytes) / (1 << 20);
  state.counters["epub_MB"] = static_cast<double>(epub.size()) / (1 << 20);
  state.counters["memory_ratio"] = static_cast<double>(peak) / static_cast<double>(n.bytes);
}
BENCHMARK(BM_ExportNovel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportNovel(benchmark::State& state) {
  Novel& n = TheNovel();
  const std::string epub = ExportToMemory();
  RatioTimer timer;
  size_t titles = 0;
  for (auto _ : state) {
    timer.Baseline([&] {
      ebook::ZipReader reader;
      if (!reader.Open(epub, "novel.epub").IsOk()) std::abort();
      size_t tokens = 0;
      for (const ebook::ZipEntry& e : reader.Entries()) {
        std::string data;
        if (!reader.Read(e, &data).IsOk()) std::abort();
        const std::u16string text = ebook::Utf8ToUtf16(data);
        ebook::HtmlTokenizer tokenizer(text);
        ebook::HtmlToken token;
        while (tokenizer.Next(&token)) ++tokens;
      }
      benchmark::DoNotOptimize(tokens);
    });
    state.SetIterationTime(timer.Measured([&] {
      ebook::BookTitle book;
      if (!ebook::ReadEpub(epub, "novel.epub", &book, nullptr).IsOk()) std::abort();
      titles = book.children.size();
    }));
  }
  timer.Report(state);
  if (titles != size_t(kChapters)) state.SkipWithError("the book came back with other chapters");
  const int64_t peak = PeakDuring([&] {
    ebook::BookTitle book;
    if (!ebook::ReadEpub(epub, "novel.epub", &book, nullptr).IsOk()) std::abort();
  });
  state.counters["memory_ratio"] =
      static_cast<double>(peak + static_cast<int64_t>(epub.size())) / static_cast<double>(n.bytes);
}
BENCHMARK(BM_ImportNovel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace veltrane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(veltrane::bench::TheNovel().folder, ec);
  return 0;
}
