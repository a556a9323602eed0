#include "app/reading_view/reading_controller.h"

#include <QPalette>
#include <QScreen>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include "app/command_table.h"
#include "app/library_session/reading_places.h"
#include "app/reading_view/reading_page.h"
#include "app/reading_view/reading_view.h"
#include "app/reading_view/window_reading_source.h"
#include <QSettings>
#include "library/library_store.h"

namespace veltrane {

namespace {

constexpr char kLastTitle[] = "LastTitle";
constexpr char kLastInReading[] = "LastInReading";

}  // namespace

ReadingController::ReadingController(Window window, QObject* parent)
    : QObject(parent), FWindow(std::move(window)) {}

ReadingController::~ReadingController() = default;

WindowReadingSource& ReadingController::Source() {
  if (FSource == nullptr) {
    FSource = std::make_unique<WindowReadingSource>(FWindow.store, FWindow.editor, FWindow.places());
  }
  return *FSource;
}

void ReadingController::AddCommands(CommandTable& table) {
  table.Add({.id = "view.reading", .caption = "阅读模式(&R)", .key = QKeySequence(Qt::Key_F11),
             .icon = "reading", .hint = "阅读模式", .handler = [this] { Enter(); },
             .enabled = [this] { return FWindow.readable() && FWindow.store->CurrentNode() != nullptr; }});
}

bool ReadingController::Reading() const { return FView != nullptr && FView->isVisible(); }

bool ReadingController::Enter() {
  Outline::Node* node = FWindow.store->CurrentNode();
  if (Reading() || node == nullptr || !FWindow.readable()) return false;
  if (FView == nullptr) {
    FView = std::make_unique<ReadingView>(&Source(), &FPreferences);
    connect(FView.get(), &ReadingView::Left, this, &ReadingController::Leave);
  }
  int32_t caret = 0, top = 0;
  if (Source().HasText(node)) {
    CaptureEditorPlace(FWindow.editor, &caret, &top);
    Source().SetPlace(node, top);
  } else {
    // A book's own title, without a text: its first chapter, where the reader left it.
    node = FView->NextWithText(node);
    if (node == nullptr) return false;
    top = Source().Place(node);
  }
  QString error;
  if (!FView->Open(node, top, &error)) return false;
  FWindowState = FWindow.window->windowState();
  // On the window's screen, sized to it first: without a window manager (or with one that
  // ignores the request) full screen and maximized would leave the view at its first size.
  if (QScreen* screen = FWindow.window->screen()) {
    FView->setGeometry(FPreferences.fullScreen ? screen->geometry() : screen->availableGeometry());
  }
  if (FPreferences.fullScreen) {
    FView->showFullScreen();
  } else {
    FView->showMaximized();
  }
  FWindow.window->hide();
  FView->activateWindow();
  FView->setFocus();
  return true;
}

void ReadingController::Leave() {
  Outline::Node* node = FView->Current();
  const int32_t top = FView->Page()->TopOffset();
  FWindow.window->setWindowState(FWindowState);
  FWindow.window->show();
  FView->hide();
  FWindow.window->activateWindow();
  if (FPreferences.editorInReadingColours) ApplyEditorColours();  // the colours chosen while reading
  if (node == FWindow.store->CurrentNode()) {
    RestoreEditorPlace(FWindow.editor, top, top);
  } else if (node != nullptr) {
    // The window's own switch: it stores what is pending and shows the title at the place the
    // view left it (kept in the reading places).
    FWindow.showTitle(node);
  }
}

void ReadingController::ApplyEditorColours() {
  QPalette palette = FWindow.editor->palette();
  if (FPreferences.editorInReadingColours) {
    const ReadingColours colours = ColoursOf(FPreferences.theme);
    palette.setColor(QPalette::Base, colours.background);
    palette.setColor(QPalette::Text, colours.text);
  } else {
    const QPalette standard = FWindow.editor->style()->standardPalette();
    palette.setColor(QPalette::Base, standard.color(QPalette::Base));
    palette.setColor(QPalette::Text, standard.color(QPalette::Text));
  }
  FWindow.editor->setPalette(palette);
}

void ReadingController::LoadSettings() {
  const std::unique_ptr<QSettings> settings = OpenFeatureSettings();
  FPreferences.Load(*settings);
  if (FPreferences.editorInReadingColours) ApplyEditorColours();
  bool ok = false;
  const int last = settings->value(QLatin1String(kLastTitle)).toInt(&ok);
  FLastTitle = ok ? last : -1;
  FLastInReading = settings->value(QLatin1String(kLastInReading)).toInt() != 0;
}

void ReadingController::SaveSettings() {
  const std::unique_ptr<QSettings> settings = OpenFeatureSettings();
  FPreferences.Save(*settings);
  const bool reading = Reading();
  Outline::Node* node = reading ? FView->Current() : FWindow.store->CurrentNode();
  if (reading) {
    // Closed while reading (the session's end): the place reached is kept as on leaving.
    Source().SetPlace(node, FView->Page()->TopOffset());
    FWindow.places()->Flush();
  }
  const int32_t position = node != nullptr && FWindow.store->IsOpen()
                               ? FWindow.store->GetOutline().PositionOf(node)
                               : -1;
  settings->setValue(QLatin1String(kLastTitle), position);
  settings->setValue(QLatin1String(kLastInReading), reading ? 1 : 0);
  // A key that cannot be written costs only these conveniences: nothing is reported.
  settings->sync();
}

void ReadingController::Resume() {
  if (!FPreferences.resumeLastTitle || FLastTitle < 0 || !FWindow.readable()) return;
  Outline::Node* node = FWindow.store->GetOutline().AtPosition(FLastTitle);
  if (node == nullptr) return;
  FWindow.showTitle(node);
  if (FLastInReading) {
    // Once the window is up, as the reader left it.
    QTimer::singleShot(0, this, [this] { Enter(); });
  }
}

}  // namespace veltrane
