// The session's commands: the Database menu's rows (Save, Compact), back and forward.
#include "app/library_session/library_session.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include "app/command_table.h"
#include "app/error_display.h"
#include "app/library_session/reading_places.h"
#include "app/library_session/title_history.h"
#include "dialogs/busy_cursor.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

// Compaction shows its progress once it has run this long.
constexpr int kProgressDelayMs = 400;

using Key = QKeySequence;

}  // namespace

void LibrarySession::AddCommands(CommandTable& table) {
  FCommands = &table;
  table.SetWritable([this] { return !LibraryReadOnly(); });
  auto run = [this](void (LibrarySession::*handler)()) {
    return [this, handler] { (this->*handler)(); };
  };
  const char* view = "menu.view";
  table.Add({
      {.id = "view.back", .caption = "后退", .key = Key(Qt::ALT | Qt::Key_Left),
       .handler = run(&LibrarySession::BackMenuItemClick), .keyScope = view,
       .enabled = [this] { return CanWalkHistory(/*forward=*/false); }},
      {.id = "view.forward", .caption = "前进", .key = Key(Qt::ALT | Qt::Key_Right),
       .handler = run(&LibrarySession::ForwardMenuItemClick), .keyScope = view,
       .enabled = [this] { return CanWalkHistory(/*forward=*/true); }},
      {.id = "library.open", .caption = "打开(&O)", .key = Key(Qt::CTRL | Qt::Key_O),
       .shown = false},
      // The Save entry, and Ctrl+S with it, is the Save button's twin at all times (the window
      // links the two when it makes the toolbar): an entry left off by an earlier menu opening
      // would keep the key from storing new work.
      {.id = "library.save", .caption = "保存(&S)", .key = Key(Qt::CTRL | Qt::Key_S), .icon = "save",
       .hint = "保存数据库", .handler = run(&LibrarySession::SaveMenuItemClick), .writes = true,
       .startsEnabled = false},
      {.id = "library.compact", .caption = "压缩(&C)",
       .handler = run(&LibrarySession::CompressMenuItemClick), .writes = true},
      {.id = "library.export_html", .caption = "导出成HTML...", .startsEnabled = false},
  });
}

void LibrarySession::SaveMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;
  if (EditorModified() && !SaveEditorText()) return;
  if (FStore->OutlineChanged()) StoreOk(FStore->SaveOutline());
}

void LibrarySession::CompressMenuItemClick() {
  if (!LibraryOpen()) return;
  // The data file is replaced: nothing may hold it open meanwhile.
  FWindow.beforeCompaction();
  QProgressDialog progress(QString::fromUtf8("正在压缩数据文件……"), QString(), 0, 1, FWindow.frame);
  progress.setWindowTitle(ApplicationTitle());
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.reset();
  progress.hide();
  QElapsedTimer clock;
  clock.start();
  // Until the progress shows, and under it: the window takes no input meanwhile.
  BusyCursor busy;
  FCompacting = true;
  FReading->BeforeCompaction();
  const Status status = FStore->CompactLibrary([&](int32_t done, int32_t total) {
    if (clock.elapsed() < kProgressDelayMs) return;
    if (progress.isHidden()) progress.show();
    progress.setMaximum(std::max(total, 1));
    progress.setValue(std::min(done, std::max(total, 1)));
    // Paint the dialog; user input waits until the compaction is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  FCompacting = false;
  FReading->AfterCompaction();
  progress.hide();
  StoreOk(status);
}

void LibrarySession::BackMenuItemClick() { GoToTitle(FReading->History().BackTarget()); }

void LibrarySession::ForwardMenuItemClick() { GoToTitle(FReading->History().ForwardTarget()); }

void LibrarySession::GoToTitle(Outline::Node* node) {
  if (node == nullptr || !LibraryReadable()) return;
  // An ordinary title switch: the text is stored as on any switch, and the title is shown at
  // the place where the reader left it.
  FWindow.outline->SelectTitle(FModel->IndexOf(node));
}

bool LibrarySession::CanWalkHistory(bool forward) const {
  const TitleHistory& history = FReading->History();
  return LibraryReadable() && (forward ? history.CanGoForward() : history.CanGoBack());
}

}  // namespace veltrane
