// The main window on large libraries (Qt's offscreen platform unless a display is given).
//
// Plain timing with repeats; every figure is a ratio against a baseline measured in the same run:
//   open_100k   opening a generated library of 100k titles to a usable (painted) window, against
//               opening an empty library the same way plus reading the outline and index files
//               of the big one; at most 2x.
//   open_1m     opening 1M titles at all, in a child process, with its peak memory (RSS).
//   switch_5mb  selecting a title whose text is 5 MB, against the editor's own setPlainText of
//               the same, already decoded, text (both painted); at most 1.3x.
//   type_5mb    typing one character into that text, key press and release with the status bar
//               read-out, painted; against the same keys in a bare QPlainTextEdit, and against
//               one frame (16 ms).
//
//   gui_bench [--repeats N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>

#include "app/library_session/library_session.h"
#include "app/library_session/reading_places.h"
#include "app/main_form.h"
#include "app/message_boxes.h"
#include "bench/library_generator.h"
#include "bench/window_bench.h"
#include "library/library_store.h"
#include "library/reading_positions.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

namespace veltrane {
namespace {
using namespace veltrane::testing;

namespace fs = std::filesystem;
using bench::CloseWindow;
using bench::Median;
using bench::Seconds;
using bench::Slowest;

// Peak resident memory of this process image, in KB (VmHWM: unlike getrusage's maximum it
// does not carry over the parent's peak across fork and exec).
long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path Generate(const fs::path& dir, const char* name, int32_t titles, int64_t textBytes) {
  bench::GeneratorOptions options;
  options.titles = titles;
  options.textBytes = textBytes;
  bench::GeneratedLibrary library;
  const fs::path outline = dir / name;
  bench::ExitOnError(bench::GenerateLibrary(options, outline, &library));
  return outline;
}

// A window shown on the library and painted once: what the user can work with.
std::unique_ptr<TMainForm> OpenWindow(const fs::path& outline, MessageBoxes* messages) {
  std::unique_ptr<TMainForm> form = bench::ShowWindow(outline, messages);
  form->repaint();
  return form;
}

void OpenBench(const fs::path& dir, int repeats, MessageBoxes* messages) {
  const fs::path big = Generate(dir, "big.tre", 100000, 512);
  const fs::path empty = dir / "empty.tre";
  CloseWindow(OpenWindow(empty, messages));  // creates the empty library, warms up
  CloseWindow(OpenWindow(big, messages));
  const LibraryPaths paths = LibraryPaths::FromBase(big);
  std::vector<double> measured, baseline;
  for (int i = 0; i < repeats; ++i) {
    std::unique_ptr<TMainForm> form;
    measured.push_back(Seconds([&] { form = OpenWindow(big, messages); }));
    CloseWindow(std::move(form));
    size_t bytes = 0;
    baseline.push_back(Seconds([&] {
      form = OpenWindow(empty, messages);
      bytes += ReadWhole(paths.outline).size() + ReadWhole(paths.index).size();
    }));
    CloseWindow(std::move(form));
  }
  const double m = Median(measured), b = Median(baseline);
  std::printf("open_100k   window %.1f ms, empty window + reading outline and index %.1f ms, "
              "ratio %.2f (limit 2)\n",
              m * 1e3, b * 1e3, m / b);
}

// Child process: open the library once, print seconds and peak RSS.
int OpenOnce(const fs::path& outline) {
  bench::FailingMessages messages;
  const long before = PeakRssKb();
  std::unique_ptr<TMainForm> form;
  const double s = Seconds([&] { form = OpenWindow(outline, &messages); });
  const int32_t titles = form->Session().Model()->TitleCount();
  const long peak = PeakRssKb();
  CloseWindow(std::move(form));
  std::printf("%.3f %ld %ld %d\n", s, before, peak, titles);
  return 0;
}

void MillionBench(const fs::path& dir, const QString& self) {
  const fs::path outline = Generate(dir, "million.tre", 1000000, 64);
  QProcess child;
  child.start(self,
              {QStringLiteral("--open"), QString::fromStdString(outline.string())});
  child.waitForFinished(-1);
  double seconds = 0;
  long before = 0, peak = 0;
  int titles = 0;
  if (child.exitCode() != 0 ||
      std::sscanf(child.readAllStandardOutput().constData(), "%lf %ld %ld %d", &seconds, &before,
                  &peak, &titles) != 4) {
    std::printf("open_1m     FAILED: %s\n", child.readAllStandardError().constData());
    return;
  }
  std::printf("open_1m     %d titles open in %.2f s; peak RSS %.0f MB (%.0f MB before opening, "
              "%.0f bytes per title)\n",
              titles, seconds, peak / 1024.0, before / 1024.0,
              double(peak - before) * 1024 / titles);
  bench::RemoveLibrary(LibraryPaths::FromBase(outline));
}

void SendKey(QWidget* widget, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

void TextBench(const fs::path& dir, int repeats, MessageBoxes* messages) {
  // Title 0: a 5 MB text; title 1: a short one to switch away to; title 2: the 5 MB text with
  // lone LFs for line ends.
  const fs::path outline = dir / "text.tre";
  bench::TextGenerator generator(3);
  const std::string big = generator.Text(5 * 1024 * 1024);
  std::string bigLf;
  for (size_t i = 0; i < big.size(); ++i) {
    if (big.compare(i, 2, "\r\n") != 0) bigLf += big[i];
  }
  // Each call draws from the generator; a braced list is evaluated left to right.
  bench::MakeLibrary(outline, {{generator.Title(0, 1), big},
                               {generator.Title(0, 2), generator.Text(200)},
                               {generator.Title(0, 3), bigLf}});
  std::unique_ptr<TMainForm> form = OpenWindow(outline, messages);
  const QModelIndex bigTitle = bench::TitleAt(*form, 0);
  const QModelIndex smallTitle = bench::TitleAt(*form, 1);
  const QModelIndex lfTitle = bench::TitleAt(*form, 2);
  std::string bytes;
  const Status loaded =
      form->Session().Store().LoadTitleText(form->Session().Model()->NodeOf(bigTitle), &bytes);
  const QString decoded = text::StoredToEditor(bytes);

  std::vector<double> measured, baseline;
  for (int i = 0; i < repeats; ++i) {
    OutlineOf(*form)->SelectTitle(smallTitle);
    QCoreApplication::processEvents();
    measured.push_back(Seconds([&] {
      OutlineOf(*form)->SelectTitle(bigTitle);
      form->repaint();
    }));
    EditorOf(*form)->clear();
    QCoreApplication::processEvents();
    baseline.push_back(Seconds([&] {
      EditorOf(*form)->setPlainText(decoded);
      form->repaint();
    }));
  }
  const double m = Median(measured), b = Median(baseline);
  std::printf("switch_5mb  title switch %.1f ms, setPlainText of the decoded text %.1f ms, "
              "ratio %.2f (limit 1.3)%s\n",
              m * 1e3, b * 1e3, m / b, loaded.IsOk() ? "" : " LOAD FAILED");

  // Every line of the LF text keeps its own end: the switch sets them all.
  const QString decodedLf = text::StoredToEditor(bigLf);
  measured.clear();
  baseline.clear();
  for (int i = 0; i < repeats; ++i) {
    OutlineOf(*form)->SelectTitle(smallTitle);
    QCoreApplication::processEvents();
    measured.push_back(Seconds([&] {
      OutlineOf(*form)->SelectTitle(lfTitle);
      form->repaint();
    }));
    EditorOf(*form)->clear();
    QCoreApplication::processEvents();
    baseline.push_back(Seconds([&] {
      EditorOf(*form)->setPlainText(decodedLf);
      form->repaint();
    }));
  }
  const double lm = Median(measured), lb = Median(baseline);
  std::printf("switch_lf   title switch to the text with lone LFs %.1f ms, setPlainText of it "
              "%.1f ms, ratio %.2f\n",
              lm * 1e3, lb * 1e3, lm / lb);

  // Typing into the middle of the text, the window painted after every key.
  OutlineOf(*form)->SelectTitle(smallTitle);
  OutlineOf(*form)->SelectTitle(bigTitle);
  QPlainTextEdit bare;
  bare.resize(EditorOf(*form)->size());
  // The same face and size as the window's editor: the fonts' own costs differ several-fold.
  bare.setFont(EditorOf(*form)->font());
  bare.setPlainText(decoded);
  bare.show();
  QCoreApplication::processEvents();
  // Each key is followed by the event processing that paints what it changed (the editor's
  // lines and, in the window, the status bar).
  auto typing = [](QPlainTextEdit* edit, std::vector<double>* times) {
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(cursor);
    edit->centerCursor();
    QCoreApplication::processEvents();
    for (int k = 0; k < 200; ++k) {
      times->push_back(Seconds([&] {
        if (k % 10 == 9) {
          SendKey(edit, Qt::Key_Return, QStringLiteral("\r"));
        } else {
          SendKey(edit, 0, QString::fromUtf8("字"));
        }
        QCoreApplication::processEvents();
      }));
    }
  };
  std::vector<double> window, editor;
  typing(EditorOf(*form), &window);
  typing(&bare, &editor);
  const double wm = Median(window), em = Median(editor);
  std::printf("type_5mb    one key in the window %.2f ms (slowest %.2f ms), in a bare editor "
              "%.2f ms (slowest %.2f ms), ratio %.2f; %.0f%% of a 16 ms frame; status shows %s\n",
              wm * 1e3, Slowest(window) * 1e3, em * 1e3, Slowest(editor) * 1e3, wm / em,
              wm * 1e3 / 16 * 100, form->StatusPanelText(2).toLocal8Bit().constData());
  EditorOf(*form)->document()->setModified(false);  // do not store the typing
  CloseWindow(std::move(form));
}

// Switching to a 5 MB title whose reader had stopped in the middle (the view and the caret put
// back there) against the same switch with no place kept (opens at the start); bound 1.1x.
void ReadingBench(const fs::path& dir, int repeats, MessageBoxes* messages) {
  const fs::path outline = dir / "reading.tre";
  bench::TextGenerator generator(5);
  bench::MakeLibrary(outline, {{generator.Title(0, 1), generator.Text(5 * 1024 * 1024)},
                               {generator.Title(0, 2), generator.Text(200)}});
  std::unique_ptr<TMainForm> form = OpenWindow(outline, messages);
  const QModelIndex bigTitle = bench::TitleAt(*form, 0);
  const QModelIndex smallTitle = bench::TitleAt(*form, 1);
  ReadingPositions& places = form->Session().Reading().Positions();
  OutlineOf(*form)->SelectTitle(bigTitle);
  QCoreApplication::processEvents();
  // The reader's place: the middle of the text, on screen.
  QTextCursor middle = EditorOf(*form)->textCursor();
  middle.setPosition(EditorOf(*form)->document()->characterCount() / 2);
  EditorOf(*form)->setTextCursor(middle);
  EditorOf(*form)->centerCursor();
  const int place = middle.position();
  OutlineOf(*form)->SelectTitle(smallTitle);
  const std::vector<ReadingPosition> kept = places.TakeAll();
  std::vector<double> measured, baseline;
  for (int i = 0; i < repeats; ++i) {
    for (const ReadingPosition& place : kept) places.Set(place);
    measured.push_back(Seconds([&] {
      OutlineOf(*form)->SelectTitle(bigTitle);
      form->repaint();
    }));
    const int caret = EditorOf(*form)->textCursor().position();
    OutlineOf(*form)->SelectTitle(smallTitle);
    (void)places.TakeAll();
    QCoreApplication::processEvents();
    baseline.push_back(Seconds([&] {
      OutlineOf(*form)->SelectTitle(bigTitle);
      form->repaint();
    }));
    OutlineOf(*form)->SelectTitle(smallTitle);
    (void)places.TakeAll();
    QCoreApplication::processEvents();
    if (caret != place) std::printf("reading_5mb PLACE NOT RESTORED\n");
  }
  const double m = Median(measured), b = Median(baseline);
  std::printf("reading_5mb title switch with the place restored %.1f ms, without %.1f ms, "
              "ratio %.2f (limit 1.1)\n",
              m * 1e3, b * 1e3, m / b);
  CloseWindow(std::move(form));
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  veltrane::bench::WindowBenchApp app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--open") return veltrane::OpenOnce(argv[2]);
  const int repeats = app.Option("--repeats", 5);
  const std::filesystem::path root = app.Folder();
  veltrane::bench::FailingMessages messages;
  veltrane::OpenBench(root, repeats, &messages);
  veltrane::TextBench(root, repeats, &messages);
  veltrane::ReadingBench(root, repeats, &messages);
  veltrane::MillionBench(root, QCoreApplication::applicationFilePath());
  return 0;
}
