// Benchmarks of the library store against plain file operations on the same bytes, measured in
// the same run (see ratio_timer.h). The libraries come from library_generator.h and live in a
// temporary folder that is removed at the end (and on Ctrl-C).
//
// Environment: VELTRANE_BENCH_DIR picks the folder (default: $TMPDIR/veltrane-bench-PID).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_platform.h"
#include "bench/library_generator.h"
#include "bench/ratio_timer.h"
#include "library/data_file.h"
#include "library/env.h"
#include "library/index_file.h"
#include "library/library_check.h"
#include "library/library_store.h"
#include "library/little_endian.h"
#include "library/outline.h"
#include "library/outline_file.h"
#include "library/pool_blocks.h"
#include "library/reading_positions.h"

namespace veltrane::bench {
namespace {

// --- The folder and the generated libraries ----------------------------------------------

std::filesystem::path& FolderPath() {
  static std::filesystem::path folder;
  return folder;
}

const std::filesystem::path& Folder() {
  std::filesystem::path& folder = FolderPath();
  if (folder.empty()) {
    const char* chosen = std::getenv("VELTRANE_BENCH_DIR");
    folder = chosen != nullptr && *chosen != '\0'
                 ? std::filesystem::path(chosen)
                 : std::filesystem::temp_directory_path() /
                       ("veltrane-bench-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(folder);
  }
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!FolderPath().empty()) std::filesystem::remove_all(FolderPath(), ignored);
}

// One generated library per (titles, text bytes), made on first use and kept for the run.
const GeneratedLibrary* Library(benchmark::State& state, int32_t titles, int64_t textBytes) {
  static std::map<std::pair<int32_t, int64_t>, std::unique_ptr<GeneratedLibrary>> libraries;
  auto& slot = libraries[{titles, textBytes}];
  if (slot == nullptr) {
    GeneratorOptions options;
    options.titles = titles;
    options.textBytes = textBytes;
    auto library = std::make_unique<GeneratedLibrary>();
    const std::string name = "lib-" + std::to_string(titles) + "-" + std::to_string(textBytes) + ".tre";
    const Status s = GenerateLibrary(options, Folder() / name, library.get());
    if (!s.IsOk()) {
      state.SkipWithError(s.ToString().c_str());
      return nullptr;
    }
    slot = std::move(library);
  }
  return slot.get();
}

bool Check(benchmark::State& state, const Status& s) {
  if (!s.IsOk()) state.SkipWithError(s.ToString().c_str());
  return s.IsOk();
}

// --- Plain file operations: the baselines ----------------------------------------------------

std::string RecordBytes(std::string_view text) {
  std::string record(4, '\0');
  EncodeInt32LE(int32_t(text.size() + 1), record.data());
  record.append(text).push_back('\0');
  return record;
}

// --- An Env whose syncs do nothing, to time the work without the disk's flush ----------------

class NoSyncWritableFile final : public WritableFile {
 public:
  explicit NoSyncWritableFile(std::unique_ptr<WritableFile> file) : FFile(std::move(file)) {}
  Status Append(std::string_view data) override { return FFile->Append(data); }
  Status Sync() override { return Status::Ok(); }
  Status Close() override { return FFile->Close(); }

 private:
  std::unique_ptr<WritableFile> FFile;
};

class NoSyncRandomRWFile final : public RandomRWFile {
 public:
  explicit NoSyncRandomRWFile(std::unique_ptr<RandomRWFile> file) : FFile(std::move(file)) {}
  Status Read(uint64_t offset, size_t n, char* scratch, size_t* got) const override {
    return FFile->Read(offset, n, scratch, got);
  }
  Status Write(uint64_t offset, std::span<const std::string_view> pieces) override {
    return FFile->Write(offset, pieces);
  }
  Status Sync() override { return Status::Ok(); }
  Status Truncate(uint64_t size) override { return FFile->Truncate(size); }
  Status Size(uint64_t* size) const override { return FFile->Size(size); }

 private:
  std::unique_ptr<RandomRWFile> FFile;
};

class NoSyncEnv final : public EnvWrapper {
 public:
  NoSyncEnv() : EnvWrapper(Env::Default()) {}
  Status NewWritableFile(const std::filesystem::path& file,
                         std::unique_ptr<WritableFile>* result) override {
    std::unique_ptr<WritableFile> real;
    Status s = Target()->NewWritableFile(file, &real);
    if (s.IsOk()) *result = std::make_unique<NoSyncWritableFile>(std::move(real));
    return s;
  }
  Status NewRandomRWFile(const std::filesystem::path& file,
                         std::unique_ptr<RandomRWFile>* result) override {
    std::unique_ptr<RandomRWFile> real;
    Status s = Target()->NewRandomRWFile(file, &real);
    if (s.IsOk()) *result = std::make_unique<NoSyncRandomRWFile>(std::move(real));
    return s;
  }
  Status SyncDir(const std::filesystem::path&) override { return Status::Ok(); }
};

// Env::Default() when sync, else a process-wide NoSyncEnv.
Env* EnvFor(bool sync) {
  static NoSyncEnv noSync;
  return sync ? Env::Default() : &noSync;
}

// --- The benchmarks -------------------------------------------------------------------------

constexpr int32_t kMillion = 1000000;
// Texts hardly matter for outline load and save; short ones keep the data file small.
constexpr int64_t kOutlineTextBytes = 64;

// The baseline of the load cases: the outline and index files read into memory.
void ReadOutlineAndIndex(const GeneratedLibrary& library, std::string* outline, std::string* index) {
  ReadRaw(library.paths.outline, outline);
  ReadRaw(library.paths.index, index);
}

// LoadOutline of 1M titles against reading the outline and index files into memory; also the
// heap the loaded outline keeps per title beyond the title bytes.
void BM_LoadOutline(benchmark::State& state) {
  const GeneratedLibrary* library = Library(state, int32_t(state.range(0)), kOutlineTextBytes);
  if (library == nullptr) return;
  LibraryStore store(nullptr, library->paths);
  if (!Check(state, store.Open())) return;
  RatioTimer timer;
  for (auto _ : state) {
    std::string outline, index;
    timer.Baseline([&] { ReadOutlineAndIndex(*library, &outline, &index); });
    benchmark::DoNotOptimize(outline.data());
    Status s;
    state.SetIterationTime(timer.Measured([&] { s = store.LoadOutline(); }));
    if (!Check(state, s)) return;
  }
  timer.Report(state);

  store.GetOutline().Clear();
  ReleaseFreeMemory();
  const std::optional<int64_t> before = HeapInUse();
  if (!Check(state, store.LoadOutline())) return;
  const std::optional<int64_t> after = HeapInUse();
  state.counters["titles"] = double(store.GetOutline().Count());
  // Left out where the allocator cannot tell (Windows).
  if (before && after) {
    state.counters["heap_bytes_per_title"] =
        double(*after - *before - library->titleBytes) / double(library->titles);
  }
}
BENCHMARK(BM_LoadOutline)->Arg(kMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Reads every byte of the file through one 128 KiB buffer, as `cat` does.
Status CatFile(const std::filesystem::path& file, std::string& buffer) {
  std::unique_ptr<SequentialFile> in;
  Status s = Env::Default()->NewSequentialFile(file, &in);
  size_t got = 1;
  while (s.IsOk() && got > 0) {
    s = in->Read(buffer.size(), buffer.data(), &got);
    benchmark::DoNotOptimize(buffer.data());
  }
  return s;
}

// veltrane-lib check's work (every rule of the three files, every named record read for NULs)
// against `cat` of the three files. Arguments: titles, text bytes.
void BM_CheckLibrary(benchmark::State& state) {
  const GeneratedLibrary* library = Library(state, int32_t(state.range(0)), state.range(1));
  if (library == nullptr) return;
  RatioTimer timer;
  std::string buffer(128 << 10, '\0');
  for (auto _ : state) {
    Status cat;
    timer.Baseline([&] {
      for (const auto* file : {&library->paths.outline, &library->paths.index, &library->paths.data}) {
        if (cat.IsOk()) cat = CatFile(*file, buffer);
      }
    });
    if (!Check(state, cat)) return;
    LibraryCheckResult result;
    state.SetIterationTime(timer.Measured([&] { result = CheckLibrary(library->paths); }));
    if (!result.Sound()) {
      state.SkipWithError("the generated library is not sound");
      return;
    }
  }
  timer.Report(state);
  state.counters["data_MiB"] = double(library->dataBytes) / double(1 << 20);
}
BENCHMARK(BM_CheckLibrary)
    ->Args({100000, 4096})
    ->Args({kMillion, 1024})
    ->ArgNames({"titles", "text_bytes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// LoadOutline as on opening a library: into memory the process has not touched before (the
// outline is cleared and the freed memory given back to the system first), against reading the
// files into fresh memory too. Beside it, first_touch_ms: writing as much fresh memory as the
// loaded outline keeps, which is what such a load cannot avoid.
void BM_LoadOutline_FreshMemory(benchmark::State& state) {
  const GeneratedLibrary* library = Library(state, int32_t(state.range(0)), kOutlineTextBytes);
  if (library == nullptr) return;
  LibraryStore store(nullptr, library->paths);
  if (!Check(state, store.Open())) return;
  RatioTimer timer;
  std::optional<int64_t> kept;
  for (auto _ : state) {
    {
      std::string outline, index;
      ReleaseFreeMemory();
      timer.Baseline([&] { ReadOutlineAndIndex(*library, &outline, &index); });
      benchmark::DoNotOptimize(outline.data());
    }
    store.GetOutline().Clear();
    ReleaseFreeMemory();
    const std::optional<int64_t> before = HeapInUse();
    Status s;
    state.SetIterationTime(timer.Measured([&] { s = store.LoadOutline(); }));
    if (!Check(state, s)) return;
    const std::optional<int64_t> after = HeapInUse();
    if (before && after) kept = *after - *before;
  }
  timer.Report(state);
  if (!kept) return;  // the allocator cannot tell what the outline keeps (Windows)
  double touch = 0;
  for (int i = 0; i < 3; ++i) touch += FirstTouchMs(size_t(*kept)) / 3;
  state.counters["kept_MB"] = double(*kept) / 1e6;
  state.counters["first_touch_ms"] = touch;
}
BENCHMARK(BM_LoadOutline_FreshMemory)
    ->Arg(kMillion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// SaveOutline of 1M titles against writing the same two files' bytes with one write each.
// Arg 1: 0 = syncs left out of both (the store through NoSyncEnv), 1 = with every sync.
void BM_SaveOutline(benchmark::State& state) {
  const bool sync = state.range(1) != 0;
  const GeneratedLibrary* library = Library(state, int32_t(state.range(0)), kOutlineTextBytes);
  if (library == nullptr) return;
  LibraryStore store(EnvFor(sync), library->paths);
  if (!Check(state, store.Open())) return;
  const std::string outline = FormatOutline(store.GetOutline());
  const std::string index = FormatIndex(store.GetOutline());
  const std::filesystem::path plainOutline = Folder() / "plain.tre";
  const std::filesystem::path plainIndex = Folder() / "plain.idx";
  RatioTimer timer;
  for (auto _ : state) {
    WriteBackAll();  // as in BM_CompactLibrary: no write-back of the run before inside a timing
    timer.Baseline([&] {
      WriteRaw(plainOutline, outline, sync);
      WriteRaw(plainIndex, index, sync);
    });
    WriteBackAll();
    Status s;
    state.SetIterationTime(timer.Measured([&] { s = store.SaveOutline(); }));
    if (!Check(state, s)) return;
  }
  timer.Report(state);
  std::filesystem::remove(plainOutline);
  std::filesystem::remove(plainIndex);
}
BENCHMARK(BM_SaveOutline)
    ->Args({kMillion, 0})
    ->Args({kMillion, 1})
    ->ArgNames({"titles", "fsync"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// CompactLibrary of a 1 GiB data file against a plain copy of that file. Arg: 0 = syncs left out
// of both, 1 = with them. Needs 4 GB free (data file, compacted file, copy).
void BM_CompactLibrary(benchmark::State& state) {
  const bool sync = state.range(0) != 0;
  constexpr int64_t kTextBytes = 4096;
  constexpr int64_t kDataBytes = int64_t(1) << 30;
  if (FreeBytes(Folder()) < (int64_t(4) << 30)) {
    state.SkipWithError(("only " + std::to_string(FreeBytes(Folder()) >> 20) + " MiB free in " +
                         Folder().string() + "; compacting 1 GiB needs 4 GB")
                            .c_str());
    return;
  }
  // 10% of the titles have no text; the rest average kTextBytes + 5 bytes a record.
  const auto titles = int32_t(double(kDataBytes) / (0.9 * double(kTextBytes + 5)));
  const GeneratedLibrary* library = Library(state, titles, kTextBytes);
  if (library == nullptr) return;
  LibraryStore store(EnvFor(sync), library->paths);
  if (!Check(state, store.Open())) return;
  const std::filesystem::path copy = Folder() / "plain-copy.dat";
  RatioTimer timer;
  for (auto _ : state) {
    // Dirty pages of the run before would be written back during the next one: flush them
    // first, untimed, so that each side starts alike.
    WriteBackAll();
    timer.Baseline([&] { CopyRaw(library->paths.data, copy, sync); });
    std::filesystem::remove(copy);
    WriteBackAll();
    Status s;
    state.SetIterationTime(timer.Measured([&] { s = store.CompactLibrary(); }));
    if (!Check(state, s)) return;
  }
  timer.Report(state);
  state.counters["data_MiB"] = double(store.DataFileSize()) / double(1 << 20);
}
BENCHMARK(BM_CompactLibrary)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("fsync")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A fresh small library for the append benchmarks, so their growth stays their own.
const GeneratedLibrary* SmallLibrary(benchmark::State& state, const char* name,
                                     GeneratedLibrary* library) {
  GeneratorOptions options;
  options.titles = 10;
  const Status s = GenerateLibrary(options, Folder() / name, library);
  return Check(state, s) ? library : nullptr;
}

constexpr int64_t kLargeText = 1 << 20;

// The append of SaveTitleText on its own (one record written and synced, through the same code
// the store uses) against a raw append of the same bytes with fdatasync.
void BM_AppendRecord_1MB(benchmark::State& state) {
  GeneratedLibrary storage;
  const GeneratedLibrary* library = SmallLibrary(state, "append.tre", &storage);
  if (library == nullptr) return;
  TextGenerator texts(7);
  const std::string text = texts.Text(kLargeText);
  const std::string record = RecordBytes(text);
  std::unique_ptr<RandomRWFile> data;
  if (!Check(state, Env::Default()->NewRandomRWFile(library->paths.data, &data))) return;
  uint64_t size = 0;
  if (!Check(state, data->Size(&size))) return;
  const std::filesystem::path plain = Folder() / "plain-append.dat";
  RatioTimer timer;
  for (auto _ : state) {
    timer.Baseline([&] { AppendRaw(plain, record); });
    Status s;
    state.SetIterationTime(timer.Measured([&] {
      int32_t offset = 0;
      s = AppendRecord(data.get(), library->paths.data, &size, text, &offset);
      if (s.IsOk()) s = data->Sync();
    }));
    if (!Check(state, s)) return;
  }
  timer.Report(state);
  data.reset();
  std::filesystem::remove(plain);
  RemoveLibrary(library->paths);
}
BENCHMARK(BM_AppendRecord_1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// SaveTitleText of a text of Arg(1) bytes in a library of Arg(0) titles, everything included
// (append, sync, commit of the index). Two baselines: "ratio" against a raw append of the same
// record with fdatasync; "files_ratio" against the raw work on the same files, the append and
// the index written with one write, each followed by fdatasync.
void BM_SaveTitleText(benchmark::State& state) {
  const auto titles = int32_t(state.range(0));
  const int64_t textBytes = state.range(1);
  GeneratedLibrary storage;
  const GeneratedLibrary* library = nullptr;
  if (titles <= 10) {
    library = SmallLibrary(state, "save.tre", &storage);
  } else {
    library = Library(state, titles, titles >= kMillion ? kOutlineTextBytes : 4096);
  }
  if (library == nullptr) return;
  LibraryStore store(nullptr, library->paths);
  if (!Check(state, store.Open())) return;
  Outline::Node* node = store.GetOutline().AtPosition(store.GetOutline().Count() / 2);
  const int32_t oldOffset = store.GetOutline().TextOffset(node);
  const uint64_t oldSize = uint64_t(store.DataFileSize());
  store.SetCurrentNode(node);
  TextGenerator texts(11);
  const std::string text = texts.Text(textBytes);
  const std::string record = RecordBytes(text);
  const std::string index = FormatIndex(store.GetOutline());
  const std::filesystem::path plainData = Folder() / "plain-save.dat";
  const std::filesystem::path plainIndex = Folder() / "plain-save.idx";
  RatioTimer appendTimer;
  RatioTimer filesTimer("files_");
  for (auto _ : state) {
    const double append = Seconds([&] { AppendRaw(plainData, record); });
    const double indexWrite = Seconds([&] { WriteRaw(plainIndex, index, true); });
    Status s;
    const double measured = Seconds([&] { s = store.SaveTitleText(text); });
    if (!Check(state, s)) return;
    appendTimer.AddBaseline(append);
    appendTimer.AddMeasured(measured);
    filesTimer.AddBaseline(append + indexWrite);
    filesTimer.AddMeasured(measured);
    state.SetIterationTime(measured);
  }
  appendTimer.Report(state);
  filesTimer.Report(state);
  // Put the shared library back as it was, so that other cases see the same bytes.
  store.GetOutline().SetTextOffset(node, oldOffset);
  if (!Check(state, store.SaveOutline())) return;
  store.Close();
  std::filesystem::resize_file(library->paths.data, oldSize);
  std::filesystem::remove(plainData);
  std::filesystem::remove(plainIndex);
  if (titles <= 10) RemoveLibrary(library->paths);
}
BENCHMARK(BM_SaveTitleText)
    ->Args({10, kLargeText})
    ->Args({10000, 4096})
    ->Args({kMillion, 4096})
    ->ArgNames({"titles", "text"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void OnSignal(int signal) {
  RemoveFolder();
  std::_Exit(128 + signal);
}

// The reading places' side file with an entry for every one of 1M titles, against LoadOutline of
// the same 1M-title library (bound 0.2x); also the time to make its bytes, which the window
// spends on its own thread before a write (the write itself runs on another).
void BM_ReadingPositions_Load(benchmark::State& state) {
  const GeneratedLibrary* library = Library(state, int32_t(state.range(0)), kOutlineTextBytes);
  if (library == nullptr) return;
  LibraryStore store(nullptr, library->paths);
  if (!Check(state, store.Open())) return;
  ReadingPositions positions;
  const Outline& outline = store.GetOutline();
  std::vector<ReadingPosition> entries;
  for (Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
    const int32_t offset = outline.TextOffset(node);
    if (offset != Outline::kNoText) entries.push_back({offset, 64, 10, 5});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ReadingPosition& a, const ReadingPosition& b) { return a.offset < b.offset; });
  for (const ReadingPosition& entry : entries) positions.Set(entry);  // in order: appends
  const std::filesystem::path file = ReadingPositions::FileFor(library->paths.outline);
  std::string bytes;
  const double encode = Seconds([&] { bytes = positions.Encode(); });
  if (!Check(state, ReadingPositions::Write(Env::Default(), file, bytes))) return;
  RatioTimer timer;
  ReadingPositions loaded;  // loaded again into the same memory, as the outline is
  for (auto _ : state) {
    Status s;
    timer.Baseline([&] { s = store.LoadOutline(); });
    if (!Check(state, s)) return;
    state.SetIterationTime(timer.Measured([&] { loaded.Load(Env::Default(), file); }));
    if (loaded.Size() != positions.Size()) {
      state.SkipWithError("the side file did not read back");
      return;
    }
  }
  timer.Report(state);
  // What reading the file's bytes alone costs, into reused memory as above.
  std::string raw;
  double read = 0;
  for (int i = 0; i < 5; ++i) read += Seconds([&] { (void)Env::Default()->ReadFile(file, &raw); }) / 5;
  state.counters["read_only_ms"] = read * 1e3;
  state.counters["entries"] = double(positions.Size());
  state.counters["encode_ms"] = encode * 1e3;
}
BENCHMARK(BM_ReadingPositions_Load)
    ->Arg(kMillion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace veltrane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::signal(SIGINT, veltrane::bench::OnSignal);
  std::signal(SIGTERM, veltrane::bench::OnSignal);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  veltrane::bench::RemoveFolder();
  return 0;
}
