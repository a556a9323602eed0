// Appending text files through the main window (Qt's offscreen platform unless a display is
// given). Plain timing with repeats, the median of each; every figure against a baseline timed in
// the same run:
//   append_1000  Append of 1,000 files of 100 KB of Chinese text (GB18030) through
//                AppendMenuItemClick, the open dialog answered with the 1,000 paths, auto-save on
//                (each file's text stored by the switch to the next title: append, sync, index
//                commit); per file, against reading the same files (raw read + decode to the
//                editor's form, LoadTextFileForEditor).
//                A second baseline reads each file into a bare QPlainTextEdit (setPlainText):
//                what the editor widget itself costs.
//   append_1000 with auto-save off: the same without storing, to show what the store adds.
//
//   append_bench [--repeats N] [--files N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>

#include "app/file_commands/file_commands.h"
#include "app/file_commands/file_dialogs.h"
#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/window_settings/window_settings.h"
#include "bench/library_generator.h"
#include "bench/window_bench.h"
#include "library/library_paths.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/window_probe.h"
#include "text/text_file.h"

namespace veltrane {
namespace {
using namespace veltrane::testing;

namespace fs = std::filesystem;
using bench::ExitOnError;
using bench::Median;
using bench::Seconds;

constexpr int64_t kFileBytes = 100 * 1024;

class ListedFiles : public FileDialogs {
 public:
  explicit ListedFiles(QStringList files) : FFiles(std::move(files)) {}
  QStringList GetOpenFileNames(const QString&) override { return FFiles; }
  QString GetSaveFileName(const QString&) override { return {}; }

 private:
  QStringList FFiles;
};

QStringList WriteFiles(const fs::path& dir, int count) {
  fs::create_directories(dir);
  bench::TextGenerator generator(7);
  QStringList files;
  for (int i = 0; i < count; ++i) {
    const fs::path file = dir / ("第" + std::to_string(i + 1) + "卷.txt");
    std::ofstream out(file, std::ios::binary);
    const std::string text = generator.Text(kFileBytes);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) ExitOnError(Status::IOError("Cannot create file " + file.string()));
    files << QString::fromStdString(file.string());
  }
  return files;
}

// A library with one title, "T", to append above.
fs::path MakeLibrary(const fs::path& dir) {
  const fs::path outline = dir / "lib.tre";
  bench::MakeLibrary(outline, {{"T", ""}});
  return outline;
}

// Seconds AppendMenuItemClick takes for files, on a fresh library.
double TimeAppend(const fs::path& dir, const QStringList& files, bool autoSave,
                  MessageBoxes* messages) {
  const fs::path outline = MakeLibrary(dir);
  ListedFiles dialogs(files);
  double seconds = 0;
  {
    TMainForm form(outline, messages);
    form.Files().SetFileDialogs(&dialogs);
    form.Settings().SetAutoSave(autoSave);
    form.show();
    QCoreApplication::processEvents();
    TitleModel* model = form.Session().Model();
    OutlineOf(form)->SelectTitle(bench::TitleAt(form, 0));
    seconds = Seconds([&] {
      form.Files().AppendMenuItemClick();
      QCoreApplication::processEvents();
    });
    if (model->TitleCount() != files.size() + 1) {
      std::fprintf(stderr, "appended %d titles, not %lld\n", model->TitleCount() - 1,
                   static_cast<long long>(files.size()));
      std::exit(1);
    }
    // The last file's text is still pending; it is not part of the measurement.
    EditorOf(form)->document()->setModified(false);
    form.close();
  }
  QCoreApplication::processEvents();
  bench::RemoveLibrary(LibraryPaths::FromBase(outline));
  return seconds;
}

double TimeReading(const QStringList& files) {
  return Seconds([&] {
    QString text;
    for (const QString& file : files) ExitOnError(text::LoadTextFileForEditor(file, &text));
  });
}

// Reading each file into a bare editor of the window's editor's size and font: what the editor
// widget itself costs on top of reading.
double TimeReadingIntoEditor(const QStringList& files) {
  QPlainTextEdit editor;
  editor.resize(640, 480);
  editor.show();
  QCoreApplication::processEvents();
  return Seconds([&] {
    QString text;
    for (const QString& file : files) {
      ExitOnError(text::LoadTextFileForEditor(file, &text));
      editor.setPlainText(text);
      QCoreApplication::processEvents();
    }
  });
}

void AppendBench(const fs::path& root, int repeats, int count, MessageBoxes* messages) {
  const QStringList files = WriteFiles(root / "files", count);
  TimeReading(files);  // the files are in the page cache for every run
  for (const bool autoSave : {true, false}) {
    std::vector<double> measured, baseline, editor;
    for (int i = 0; i < repeats; ++i) {
      measured.push_back(TimeAppend(root / ("run" + std::to_string(i)), files, autoSave, messages));
      baseline.push_back(TimeReading(files));
      editor.push_back(TimeReadingIntoEditor(files));
    }
    const double m = Median(measured) / count, b = Median(baseline) / count,
                 e = Median(editor) / count;
    std::printf("append_%d   auto-save %s: %.3f ms per file (%.2f s in all); reading the file "
                "(raw read + decode) %.3f ms, ratio %.1f; reading it into a bare editor %.3f ms, "
                "ratio %.2f\n",
                count, autoSave ? "on " : "off", m * 1e3, m * count, b * 1e3, m / b, e * 1e3,
                m / e);
  }
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  veltrane::bench::WindowBenchApp app(argc, argv);
  const int repeats = app.Option("--repeats", 3);
  const int files = app.Option("--files", 1000);
  veltrane::bench::FailingMessages messages;
  veltrane::AppendBench(app.Folder(), repeats, files, &messages);
  return 0;
}
