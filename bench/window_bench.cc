/*
 * Gives a window benchmark its Qt application, temporary folder, library on disk and main window.
 * WindowBenchApp has to be constructed first and outlive the window, which needs its QApplication.
 * Errors are not handed back to the caller: a bad Status, an unusable folder or a message box ends
 * in Fail, which exits the process.
 */
#include "bench/window_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QStandardPaths>

#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/outline.h"
#include "outline/title_model.h"

namespace veltrane::bench {

namespace {

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::exit(1);
}

[[noreturn]] void FailOnMessage(const QString& text) {
  Fail("unexpected message: " + text.toLocal8Bit().toStdString());
}

}  // namespace

// QApplication keeps the reference to argc and takes out the arguments it knows, so Option reads
// what is left.
WindowBenchApp::WindowBenchApp(int& argc, char** argv)
    : FArgc(argc), FArgv(argv), FApp(UseOffscreenUnlessDisplayGiven(argc), argv) {
  QStandardPaths::setTestModeEnabled(true);
}

// Runs before the application is made, which picks its platform from the environment.
int& WindowBenchApp::UseOffscreenUnlessDisplayGiven(int& argc) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

int WindowBenchApp::Option(const char* name, int fallback) const {
  // Steps over pairs: in "--repeats 3 --titles 500" only positions 1 and 3 are compared with name.
  // atoi gives 0 for text that is no number, which max raises to 1.
  for (int i = 1; i + 1 < FArgc; i += 2) {
    if (std::string(FArgv[i]) == name) return std::max(1, std::atoi(FArgv[i + 1]));
  }
  return fallback;
}

std::filesystem::path WindowBenchApp::Folder() {
  if (!FFolder) {
    FFolder = std::make_unique<QTemporaryDir>();
    if (!FFolder->isValid()) {
      Fail("Cannot create a temporary folder: " + FFolder->errorString().toStdString());
    }
  }
  return FFolder->path().toStdString();
}

void FailingMessages::ShowError(const QString& message) { FailOnMessage(message); }

MessageBoxes::Answer FailingMessages::Question(const QString&, const QString& text, Icon,
                                               Buttons) {
  FailOnMessage(text);
}

void FailingMessages::Information(const QString&, const QString& text, Icon) {
  FailOnMessage(text);
}

void ExitOnError(const Status& status) {
  if (!status.IsOk()) Fail(status.ToString());
}

// Sorts its own copy, so the caller's runs keep their order. The list must not be empty; an even
// count gives the upper middle, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Slowest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

void MakeLibrary(const std::filesystem::path& outline, const std::vector<LibraryTitle>& titles) {
  std::filesystem::create_directories(outline.parent_path());
  LibraryStore store(nullptr, LibraryPaths::FromBase(outline));
  ExitOnError(store.Open());
  for (const LibraryTitle& title : titles) {
    Outline::Node* node = store.GetOutline().Append(nullptr, title.title);
    if (title.text.empty()) continue;
    // SaveTitleText is given no node, so the title must be made current first.
    store.SetCurrentNode(node);
    ExitOnError(store.SaveTitleText(title.text));
  }
  ExitOnError(store.SaveOutline());
}

std::unique_ptr<TMainForm> ShowWindow(const std::filesystem::path& outline,
                                      MessageBoxes* messages) {
  auto form = std::make_unique<TMainForm>(outline, messages);
  form->show();
  QCoreApplication::processEvents();
  return form;
}

// Takes ownership, so the window is destroyed here, before the application; the last call handles
// events that closing left queued.
void CloseWindow(std::unique_ptr<TMainForm> form) {
  form->close();
  form.reset();
  QCoreApplication::processEvents();
}

QModelIndex TitleAt(const TMainForm& form, int32_t position) {
  TitleModel* model = form.Session().Model();
  return model->IndexOf(model->GetOutline().AtPosition(position));
}

}  // namespace veltrane::bench
