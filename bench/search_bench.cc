// The library-wide search over a generated library whose data file is about 1 GiB.
//
// Plain timing with repeats (the median of each figure); every time is also given as a ratio
// against `grep -c -F` for the same pattern's bytes over the same data file, run in the same
// repeat (LC_ALL=C, the fastest grep there is; warm cache for both):
//   core    SearchLibrary over the titles' snapshot and the data file (what veltrane-lib search
//           and the window's worker run): at most 1.5x; time to the first hit; the peak memory
//           the search added (VmHWM reset before it, against the resident size before it).
//   window  the same search started from the search panel of the real window and waited for
//           until the panel shows it finished, rows added as found: at most 2x; time to the
//           first row; the longest stall of the window's event loop meanwhile (a 1 ms timer's
//           longest gap, the snapshot taken on the GUI thread included): under 50 ms.
// Two patterns: a rare two-character word (tens of hits) and a common character (over 100k
// hits, more rows than the panel keeps).
// Then, for a rare Chinese word and a rare Latin word, the options that compare by character,
// each against its own baseline in the same repeat:
//   ignore width   SearchLibrary with 忽略全角半角 against the plain SearchLibrary: at most 1.5x;
//   ignore case    SearchLibrary ignoring case against grep -c -F -i: at most 1.5x;
//   command        veltrane-lib search (outline load included, output to /dev/null) against
//                  grep -c -F, and with --ignore-case against grep -c -F -i: at most 1.5x.
//
//   search_bench [--repeats N] [--titles N]
// Environment: VELTRANE_BENCH_LIBRARY, an existing library's outline file to search instead of
// generating one (the generated one is removed at the end).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include "app/library_search/library_search_panel.h"
#include "app/library_search/library_search_runner.h"
#include "app/library_search/search_controller.h"
#include "app/main_form.h"
#include "app/library_search/search_results_model.h"
#include "bench/library_generator.h"
#include "bench/window_bench.h"
#include "library/outline.h"
#include "search/library_search.h"
#include "search/pattern_matcher.h"
#include "library/library_store.h"
#include "search/title_snapshot.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::Seconds;

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

// Resets VmHWM to the present resident size (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// grep -c -F over the data file for the pattern's bytes, read from a file (no quoting).
double GrepSeconds(const fs::path& data, const fs::path& patternFile, long* count,
                   bool ignoreCase = false) {
  const std::string command = std::string("LC_ALL=C grep -c -F ") + (ignoreCase ? "-i " : "") +
                              "-f '" + patternFile.string() + "' '" + data.string() + "'";
  double seconds = 0;
  std::string out;
  seconds = Seconds([&] {
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[64];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
  });
  *count = std::atol(out.c_str());
  return seconds;
}

class CountingSink : public search::SearchSink {
 public:
  explicit CountingSink(QElapsedTimer* clock) : FClock(clock) {}
  void Hit(search::SearchHit&&) override {
    if (hits++ == 0) first = double(FClock->nsecsElapsed()) / 1e9;
  }
  void Damaged(size_t, const Status&) override { ++damaged; }
  long hits = 0;
  long damaged = 0;
  double first = 0;

 private:
  QElapsedTimer* FClock;
};

struct Figures {
  std::vector<double> grep, core, coreFirst, window, windowFirst, stall, peakMb;
};

void ReadThrough(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(size_t(8) << 20);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
  }
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  using namespace veltrane;
  bench::WindowBenchApp app(argc, argv);
  const int repeats = app.Option("--repeats", 3);
  const int titles = app.Option("--titles", 292000);

  fs::path outline;
  if (const char* given = std::getenv("VELTRANE_BENCH_LIBRARY"); given != nullptr && *given) {
    outline = given;
  } else {
    bench::GeneratorOptions options;
    options.titles = titles;
    options.textBytes = 4096;
    bench::GeneratedLibrary library;
    outline = app.Folder() / "search.tre";
    std::fprintf(stderr, "generating %d titles ...\n", titles);
    bench::ExitOnError(bench::GenerateLibrary(options, outline, &library));
  }
  const LibraryPaths paths = LibraryPaths::FromBase(outline);
  const double dataMiB = double(fs::file_size(paths.data)) / double(1 << 20);
  search::TitleSnapshot snapshot;
  int32_t titleCount = 0;
  {
    LibraryStore reader(nullptr, paths);
    bench::ExitOnError(reader.OpenReadOnly());
    snapshot = search::TitleSnapshot::Of(reader.GetOutline());
    titleCount = reader.GetOutline().Count();
  }
  std::printf("library: %d titles, data file %.0f MiB\n", titleCount, dataMiB);

  bench::FailingMessages messages;
  std::unique_ptr<TMainForm> form = bench::ShowWindow(outline, &messages);

  for (const char* utf8 : {"诸葛", "的"}) {
    const std::string pattern = text::EncodeStored(QString::fromUtf8(utf8));
    const fs::path patternFile = app.Folder() / "pattern";
    std::ofstream(patternFile, std::ios::binary) << pattern << '\n';
    const search::PatternMatcher matcher(pattern, {});
    Figures f;
    long grepLines = 0, coreHits = 0, windowRows = 0, windowHits = 0;
    ReadThrough(paths.data);  // warm cache
    for (int r = 0; r < repeats; ++r) {
      f.grep.push_back(GrepSeconds(paths.data, patternFile, &grepLines));

      const long before = StatusKb("VmRSS:");
      ResetPeak();
      QElapsedTimer clock;
      CountingSink sink(&clock);
      clock.start();
      bench::ExitOnError(search::SearchLibrary(snapshot, matcher, search::SearchScope::kTexts,
                                               paths.data, sink));
      f.core.push_back(double(clock.nsecsElapsed()) / 1e9);
      f.coreFirst.push_back(sink.first);
      f.peakMb.push_back(double(StatusKb("VmHWM:") - before) / 1024);
      coreHits = sink.hits;

      // The window: the panel's search, texts only like the others, rows added as found.
      form->Search().Panel()->SearchEdit->setText(QString::fromUtf8(utf8));
      form->Search().Panel()->ScopeComboBox->setCurrentIndex(2);
      QEventLoop loop;
      QElapsedTimer window;
      double firstRow = 0;
      double longestGap = 0;
      QElapsedTimer tick;
      QTimer ticker;
      ticker.setTimerType(Qt::PreciseTimer);
      ticker.setInterval(1);
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
      });
      auto rows = QObject::connect(form->Search().Panel()->Results(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRow == 0) firstRow = double(window.nsecsElapsed()) / 1e9;
      });
      auto done = QObject::connect(form->Search().Runner(), &LibrarySearchRunner::Finished, &loop, &QEventLoop::quit);
      QTimer::singleShot(0, [&] {
        window.start();
        tick.start();
        ticker.start();
        form->Search().StartLibrarySearch();
      });
      loop.exec();
      f.window.push_back(double(window.nsecsElapsed()) / 1e9);
      ticker.stop();
      QObject::disconnect(rows);
      QObject::disconnect(done);
      f.windowFirst.push_back(firstRow);
      f.stall.push_back(longestGap);
      windowRows = form->Search().Panel()->Results()->rowCount();
      windowHits = long(form->Search().Panel()->Results()->HitCount());
    }
    const double grep = Median(f.grep);
    std::printf("\npattern %s: grep %ld lines, search %ld hits, window %ld hits (%ld rows)\n", utf8,
                grepLines, coreHits, windowHits, windowRows);
    std::printf("  grep -c -F       %8.3f s\n", grep);
    std::printf("  core search      %8.3f s   ratio %.2fx (bound 1.5x)   first hit %.1f ms   peak +%.1f MB\n",
                Median(f.core), Median(f.core) / grep, Median(f.coreFirst) * 1e3, Median(f.peakMb));
    std::printf("  window search    %8.3f s   ratio %.2fx (bound 2x)     first row %.1f ms   longest stall %.1f ms (bound 50 ms)\n",
                Median(f.window), Median(f.window) / grep, Median(f.windowFirst) * 1e3,
                bench::Slowest(f.stall));
    std::printf("  all runs: grep");
    for (double v : f.grep) std::printf(" %.3f", v);
    std::printf(" | core");
    for (double v : f.core) std::printf(" %.3f", v);
    std::printf(" | window");
    for (double v : f.window) std::printf(" %.3f", v);
    std::printf(" | stall");
    for (double v : f.stall) std::printf(" %.1f", v);
    std::printf("\n");
    std::fflush(stdout);
  }
  bench::CloseWindow(std::move(form));

  // The options that compare by character, and the command a user runs.
  for (const char* utf8 : {"诸葛", "Veltrane"}) {
    const std::string pattern = text::EncodeStored(QString::fromUtf8(utf8));
    const fs::path patternFile = app.Folder() / "pattern";
    std::ofstream(patternFile, std::ios::binary) << pattern << '\n';
    const auto core = [&](search::MatchOptions options, long* hits) {
      const search::PatternMatcher matcher(pattern, options);
      QElapsedTimer clock;
      CountingSink sink(&clock);
      clock.start();
      bench::ExitOnError(search::SearchLibrary(snapshot, matcher, search::SearchScope::kTexts,
                                               paths.data, sink));
      *hits = sink.hits;
      return double(clock.nsecsElapsed()) / 1e9;
    };
    std::vector<double> plain, width, grepI, folded, grep, command, grepCommandI, commandI;
    long plainHits = 0, widthHits = 0, foldedHits = 0, grepLines = 0;
    for (int r = 0; r < repeats; ++r) {
      plain.push_back(core({}, &plainHits));
      width.push_back(core({true, false, true}, &widthHits));
      grepI.push_back(GrepSeconds(paths.data, patternFile, &grepLines, true));
      folded.push_back(core({false, false, false}, &foldedHits));
#if defined(VELTRANE_LIB_COMMAND)
      for (const bool ignoreCase : {false, true}) {
        long lines = 0;
        (ignoreCase ? grepCommandI : grep).push_back(GrepSeconds(paths.data, patternFile, &lines, ignoreCase));
        const std::string run = std::string("'") + VELTRANE_LIB_COMMAND + "' search '" +
                                outline.string() + "' '" + utf8 + "'" +
                                (ignoreCase ? " --ignore-case" : "") + " > /dev/null";
        (ignoreCase ? commandI : command).push_back(Seconds([&] {
          if (std::system(run.c_str()) == -1) std::abort();
        }));
      }
#endif
    }
    std::printf("\npattern %s: %ld hits, ignoring width %ld, ignoring case %ld (grep -i %ld lines)\n",
                utf8, plainHits, widthHits, foldedHits, grepLines);
    std::printf("  ignore width     %8.3f s   ratio %.2fx against the plain search %.3f s (bound 1.5x)\n",
                Median(width), Median(width) / Median(plain), Median(plain));
    std::printf("  ignore case      %8.3f s   ratio %.2fx against grep -c -F -i %.3f s (bound 1.5x)\n",
                Median(folded), Median(folded) / Median(grepI), Median(grepI));
    if (!command.empty()) {
      std::printf("  veltrane-lib search               %8.3f s   ratio %.2fx against grep -c -F %.3f s (bound 1.5x)\n",
                  Median(command), Median(command) / Median(grep), Median(grep));
      std::printf("  veltrane-lib search --ignore-case %8.3f s   ratio %.2fx against grep -c -F -i %.3f s (bound 1.5x)\n",
                  Median(commandI), Median(commandI) / Median(grepCommandI), Median(grepCommandI));
    }
    std::fflush(stdout);
  }
  return 0;
}
