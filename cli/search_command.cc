// veltrane-lib search: every title and text of a library that holds a pattern, like grep.
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "cli/commands.h"
#include "library/library_paths.h"
#include "library/library_store.h"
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

}  // namespace

int SearchCommand(const std::filesystem::path& library, const std::string& pattern,
                  bool titlesOnly, bool ignoreCase, std::ostream& out, std::ostream& err) {
  // Read-only: no lock and nothing repaired, so it also works beside a running program.
  LibraryStore store(nullptr, LibraryPaths::FromBase(library));
  Status status = store.OpenReadOnly();
  for (const std::string& warning : store.Warnings()) err << "veltrane-lib: warning: " << warning << '\n';
  if (!status.IsOk()) {
    err << "veltrane-lib: " << status.ToString() << '\n';
    if (!store.IsOpen()) return kExitUsage;
  }
  const search::TitleSnapshot titles = search::TitleSnapshot::Of(store.GetOutline());
  search::MatchOptions options;
  options.matchCase = !ignoreCase;
  const search::PatternMatcher matcher(text::EncodeStored(QString::fromUtf8(pattern)), options);
  PrintingSink sink(titles, out, err);
  search::SearchSummary summary;
  status = search::SearchLibrary(
      titles, matcher, titlesOnly ? search::SearchScope::kTitles : search::SearchScope::kTitlesAndTexts,
      store.Paths().data, sink, nullptr, &summary);
  if (!status.IsOk()) {
    err << "veltrane-lib: " << status.ToString() << '\n';
    return kExitUsage;
  }
  return summary.hits > 0 ? kExitOk : kExitFailure;
}

}  // namespace veltrane::cli
