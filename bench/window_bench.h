// Helpers of the benchmarks that drive the main window: the application set-up of their main,
// plain timing with repeats (the median of each figure), their libraries in a temporary folder,
// the window opened and closed.
#ifndef VELTRANE_BENCH_WINDOW_BENCH_H_
#define VELTRANE_BENCH_WINDOW_BENCH_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QModelIndex>
#include <QString>
#include <QTemporaryDir>

#include "app/message_boxes.h"
#include "bench/seconds.h"
#include "library/status.h"

namespace veltrane {
class TMainForm;
}

namespace veltrane::bench {

// What every window benchmark's main sets up first: Qt's offscreen platform unless a display is
// given, the application, and the user's folders redirected to a test location (whatever the
// window keeps there stays out of the user's own settings).
class WindowBenchApp {
 public:
  WindowBenchApp(int& argc, char** argv);

  // The number after `name` on the command line (options come in pairs: --repeats 3), at
  // least 1; fallback when the option is not given.
  int Option(const char* name, int fallback) const;
  // A temporary folder for the benchmark's libraries, removed at the end. A folder that cannot
  // be made ends the benchmark with status 1.
  std::filesystem::path Folder();

 private:
  static int& UseOffscreenUnlessDisplayGiven(int& argc);

  int& FArgc;
  char** FArgv;
  QApplication FApp;
  std::unique_ptr<QTemporaryDir> FFolder;
};

// Any message box during a benchmark is a failure of its set-up: the text goes to stderr and
// the benchmark ends with status 1.
class FailingMessages : public MessageBoxes {
 public:
  void ShowError(const QString& message) override;
  Answer Question(const QString&, const QString& text, Icon, Buttons) override;
  void Information(const QString&, const QString& text, Icon) override;
};

// Ends the benchmark with status 1, the error on stderr, unless status is Ok.
void ExitOnError(const Status& status);

double Median(std::vector<double> values);
double Slowest(const std::vector<double>& values);

// A top-level title of a benchmark library: the title and its text, both in the stored code
// page (an empty text: none stored).
struct LibraryTitle {
  std::string title;
  std::string text;
};

// Writes a library of these titles whose outline file is outline (its folder made if need be).
void MakeLibrary(const std::filesystem::path& outline, const std::vector<LibraryTitle>& titles);

// A window on the library, shown, with the events of showing it processed.
std::unique_ptr<TMainForm> ShowWindow(const std::filesystem::path& outline,
                                      MessageBoxes* messages);
void CloseWindow(std::unique_ptr<TMainForm> form);

// The window's model index of the title at a position in the whole outline (pre-order).
QModelIndex TitleAt(const TMainForm& form, int32_t position);

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_WINDOW_BENCH_H_
