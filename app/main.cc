// The program veltrane: opens the library beside the executable (or the one named on the command
// line) in the main window.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include "app/context_menu_key.h"
#include "app/error_display.h"
#include "app/help/help_controller.h"
#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/message_boxes.h"
#include "app/qt_texts.h"
#include "app/help/startup_splash.h"
#include "app/termination_close.h"
#include "app/termination_signals.h"
#include "app/unattended_messages.h"
#include "dialogs/program_images.h"
#include "library/library_paths.h"
#include "text/local_path.h"

namespace {

using veltrane::LocalPath;

// The optional argument names another library by its outline file; otherwise the library lives
// beside the executable, or in the user's data folder when that folder cannot take one.
std::filesystem::path LibraryBase(const QStringList& arguments) {
  if (arguments.size() > 1) return LocalPath(arguments.at(1));
  const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return veltrane::ChooseLibraryBase(LocalPath(QCoreApplication::applicationFilePath()),
                                     LocalPath(dataDir));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
  veltrane::InstallChineseQtTexts(app);
  app.installEventFilter(new veltrane::ContextMenuKey(&app));
  // Every window of the program, the help window too, carries the program's icon.
  QApplication::setWindowIcon(veltrane::ProgramIcon());
  // Installed before the library opens: a signal that comes meanwhile waits for the window.
  veltrane::TerminationSignals terminationSignals;
  QString signalError;
  if (!terminationSignals.Install(&signalError)) {
    std::fprintf(stderr, "%s\n", qPrintable(signalError));
  }
  try {
    // The splash is up while the main window is created and opens its library; the window
    // takes it down at the end of its first show.
    std::unique_ptr<veltrane::StartupSplash> splash = veltrane::StartupSplash::Show();
    const std::filesystem::path base = LibraryBase(QCoreApplication::arguments());
    veltrane::UnattendedMessages messages;
    veltrane::TMainForm form(base, &messages);
    veltrane::QtMessageBoxes boxes(&form);
    messages.SetAttended(&boxes);
    form.Session().SetLibraryFallbackNotice(
        QCoreApplication::arguments().size() <= 1 &&
        veltrane::LibraryMovedFromExeFolder(LocalPath(QCoreApplication::applicationFilePath()),
                                            base));
    // SIGTERM, SIGHUP, SIGINT and the end of the session close the window as the user would.
    veltrane::TerminationClose termination(&form, &messages,
                                           [](int code) { QCoreApplication::exit(code); });
    QObject::connect(&terminationSignals, &veltrane::TerminationSignals::Requested, &termination,
                     &veltrane::TerminationClose::Request);
    termination.FollowSession();
    form.HelpPart().SetSplash(std::move(splash));
    form.show();
    termination.Arm();
    return termination.Result(QApplication::exec());
  } catch (const std::exception& error) {
    veltrane::QtMessageBoxes(nullptr).ShowError(veltrane::MessageText(error.what()));
  }
  return 1;
}
