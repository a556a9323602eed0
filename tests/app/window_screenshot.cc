// Saves a picture of the main window on a library, for the README:
//   window_screenshot LIBRARY.tre OUT.png [TITLE_POSITION]
// Selects the title at that pre-order position (default 1) so that its text shows, then grabs
// the window. Run it on a real display or under Xvfb so that fonts render as they do for users.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/main_form.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY.tre OUT.png [TITLE_POSITION]\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  const int position = argc > 3 ? std::atoi(argv[3]) : 1;
  veltrane::TMainForm form{std::filesystem::path(argv[1])};
  form.show();
  QTimer::singleShot(300, [&] {
    veltrane::TitleModel* model = form.Model();
    form.TreeView->ExpandAllTitles();
    form.TreeView->SelectTitle(model->IndexOf(model->GetOutline().AtPosition(position)));
    form.RichEdit->setFocus();
  });
  int status = 1;
  QTimer::singleShot(900, [&] {
    status = form.grab().save(out) ? 0 : 1;
    form.close();
    app.quit();
  });
  app.exec();
  return status;
}
