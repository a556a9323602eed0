// Settings: loaded at start-up, saved at shutdown, changed in the options dialog; the View
// menu's bar toggles.
//
// Every value is brought into the range the program can use as it is read or typed: the line
// width to what the dialog's field allows, the font sizes to sizes a text can be read in, and the
// window and its left pane to what fits the screen.
#include "app/window_settings/window_settings.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "app/command_table.h"
#include "app/font_points.h"
#include "app/message_boxes.h"
#include "app/reading_view/reading_controller.h"
#include "app/settings_store.h"
#include "dialogs/integer_text.h"
#include "dialogs/option_form.h"
#include "dialogs/spin_edit.h"

namespace veltrane {

namespace {

constexpr char kDefaultValue[] = "Veltrane";
constexpr bool kFirstRunAutoSave = true;
constexpr int kFirstRunLineCount = 70;

// The line width field shows the full length of a split line: the W bytes, the one more after
// which the break falls, and CR LF.
constexpr int kLineExtra = 3;
constexpr int kLineCountMinimum = TOptionForm::kLineCountMinimum - kLineExtra;
constexpr int kLineCountMaximum = TOptionForm::kLineCountMaximum - kLineExtra;

int ClampLineCount(int width) { return std::clamp(width, kLineCountMinimum, kLineCountMaximum); }

int ClampTreeFont(int points) {
  return std::clamp(points, TOptionForm::kTreeFontMinimum, TOptionForm::kTreeFontMaximum);
}

// One status for the values that could not be read: each failure's own text on a line, the
// settings file named once, at the end, as for a single failure.
Status JoinFailures(const std::vector<Status>& failures) {
  if (failures.empty()) return Status::Ok();
  std::string message;
  for (const Status& failure : failures) {
    if (!message.empty()) message += '\n';
    message += failure.Message();
  }
  const Status& first = failures.front();
  return first.IsNotFound() ? Status::NotFound(message, first.Reason())
                            : Status::Corruption(message, first.Reason());
}

}  // namespace

WindowSettings::WindowSettings(Window window, QObject* parent)
    : QObject(parent), FWindow(std::move(window)) {}

void WindowSettings::AddCommands(CommandTable& table) {
  FCommands = &table;
  table.Add({
      {.id = "view.toolbar", .caption = "工具栏(&T)", .handler = [this] { ToolsMenuItemClick(); },
       .checkable = true},
      {.id = "view.status_bar", .caption = "状态栏(&S)", .handler = [this] { StatusMenuItemClick(); },
       .checkable = true},
      {.id = "view.options", .caption = "选项(&O)...", .handler = [this] { OptionsMenuItemClick(); }},
  });
}

int WindowSettings::ClampEditorFont(int points) const {
  return std::clamp(points, FWindow.editorFontMinimum, FWindow.editorFontMaximum);
}

int WindowSettings::LeftPaneWidth() const { return FWindow.splitter->sizes().value(0); }

// The splitter spans the whole client width. The left pane keeps at least its minimum and
// leaves the right pane its own.
void WindowSettings::SetLeftPaneWidth(int width) {
  QSplitter* splitter = FWindow.splitter;
  const int total = FWindow.frame->width();
  const int handle = splitter->handleWidth();
  const int minimum = splitter->widget(0)->minimumWidth();
  const int maximum = std::max(minimum, total - handle - splitter->widget(1)->minimumWidth());
  width = std::clamp(width, minimum, maximum);
  splitter->setSizes({width, std::max(0, total - handle - width)});
}

// A window larger than the screen's usable area is made as large as the area and put at its
// edge; the frame, once the window system has drawn one, has to fit as well.
void WindowSettings::PlaceWindow(WindowSize size) {
  QMainWindow& form = *FWindow.frame;
  const QSize minimum = form.minimumSizeHint();
  size.width = std::max(size.width, minimum.width());
  size.height = std::max(size.height, minimum.height());
  QScreen* screen = form.screen() != nullptr ? form.screen() : QGuiApplication::primaryScreen();
  QPoint at = form.pos();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    const QSize frame = form.frameGeometry().size() - form.geometry().size();
    if (size.width + frame.width() > area.width()) {
      size.width = area.width() - frame.width();
      at.setX(area.x());
    }
    if (size.height + frame.height() > area.height()) {
      size.height = area.height() - frame.height();
      at.setY(area.y());
    }
  }
  form.resize(size.width, size.height);
  form.move(at);
  SetLeftPaneWidth(size.leftWidth);
}

// isHidden, not isVisible: the window itself may not be on screen yet.
void WindowSettings::ToolsMenuItemClick() { ShowToolBar(FWindow.toolBar()->isHidden()); }

void WindowSettings::StatusMenuItemClick() {
  ShowStatusBar(FWindow.frame->statusBar()->isHidden());
}

void WindowSettings::ShowToolBar(bool visible) {
  FWindow.toolBar()->setVisible(visible);
  FCommands->Entry("view.toolbar")->setChecked(visible);
}

void WindowSettings::ShowStatusBar(bool visible) {
  FWindow.frame->statusBar()->setVisible(visible);
  FCommands->Entry("view.status_bar")->setChecked(visible);
}

Status WindowSettings::LoadSettings() {
  SettingsStore settings;
  WindowSize size{FWindow.frame->width(), FWindow.frame->height(), LeftPaneWidth()};
  Status status;
  const std::pair<const char*, std::function<void(int)>> readers[] = {
      {setting::kWidth, [&](int value) { size.width = value; }},
      {setting::kHeight, [&](int value) { size.height = value; }},
      {setting::kLeftWidth, [&](int value) { size.leftWidth = value; }},
      {setting::kToolBar, [&](int value) { ShowToolBar(value != 0); }},
      {setting::kStatusBar, [&](int value) { ShowStatusBar(value != 0); }},
      {setting::kAutoSave, [&](int value) { FAutoSave = value != 0; }},
      {setting::kLineCount, [&](int value) { FLineCount = ClampLineCount(value); }},
      {setting::kTreeFontSize,
       [&](int value) { SetFontPoints(FWindow.outline, ClampTreeFont(value)); }},
      {setting::kFontSize,
       [&](int value) { SetFontPoints(FWindow.editor, ClampEditorFont(value)); }},
  };
  // A first run is a key that holds none of the values; any one of them, whichever, makes the
  // key the user's, and every value is then read on its own.
  const bool firstRun = std::none_of(std::begin(readers), std::end(readers),
                                     [&](const auto& reader) { return settings.Contains(reader.first); });
  if (!firstRun) {
    // A value that is missing (a file from an older program, or edited by hand) or cannot be
    // read keeps its default and the others are read all the same: one bad line must neither
    // keep the library closed nor cost the user the values around it, which the close writes
    // back. Only a value that is there and cannot be read is reported.
    std::vector<Status> failures;
    for (const auto& [name, apply] : readers) {
      if (!settings.Contains(name)) continue;
      int value = 0;
      const Status read = settings.ReadInteger(name, &value);
      if (read.IsOk()) {
        apply(value);
      } else {
        failures.push_back(read);
      }
    }
    status = JoinFailures(failures);
  } else {
    // First run: the designed window, and the key marked as the program's. A key that cannot
    // be written does not hold up the start: the close writes it again and reports a failure.
    FAutoSave = kFirstRunAutoSave;
    FLineCount = kFirstRunLineCount;
    size.leftWidth = FWindow.designedLeftPaneWidth();
    settings.WriteString(setting::kDefault, QString::fromLatin1(kDefaultValue));
    FSettingsDefaultPending = !settings.Flush().IsOk();
  }
  PlaceWindow(size);
  FWindow.reading->LoadSettings();
  return status;
}

Status WindowSettings::SaveSettings() {
  SettingsStore settings;
  settings.WriteInteger(setting::kWidth, FWindow.frame->width());
  settings.WriteInteger(setting::kHeight, FWindow.frame->height());
  settings.WriteInteger(setting::kLeftWidth, LeftPaneWidth());
  settings.WriteBoolean(setting::kToolBar, !FWindow.toolBar()->isHidden());
  settings.WriteBoolean(setting::kStatusBar, !FWindow.frame->statusBar()->isHidden());
  settings.WriteBoolean(setting::kAutoSave, FAutoSave);
  settings.WriteInteger(setting::kLineCount, FLineCount);
  settings.WriteInteger(setting::kFontSize, FontPoints(FWindow.editor));
  settings.WriteInteger(setting::kTreeFontSize, FontPoints(FWindow.outline));
  FWindow.reading->SaveSettings();
  if (FSettingsDefaultPending) {
    settings.WriteString(setting::kDefault, QString::fromLatin1(kDefaultValue));
  }
  const Status status = settings.Flush();
  if (status.IsOk()) FSettingsDefaultPending = false;
  return status;
}

void WindowSettings::OptionsMenuItemClick() {
  TOptionForm dialog(FWindow.frame);
  dialog.ToolBarCheckBox->setChecked(FCommands->Entry("view.toolbar")->isChecked());
  dialog.StatusBarCheckBox->setChecked(FCommands->Entry("view.status_bar")->isChecked());
  dialog.AutoSaveCheckBox->setChecked(FAutoSave);
  dialog.LineCountEdit->SetValue(FLineCount + kLineExtra);
  dialog.TreeFontEdit->SetValue(FontPoints(FWindow.outline));
  ReadingPreferences& reading = FWindow.reading->Preferences();
  dialog.ResumeCheckBox->setChecked(reading.resumeLastTitle);
  dialog.FullScreenCheckBox->setChecked(reading.fullScreen);
  dialog.ReadingColoursCheckBox->setChecked(reading.editorInReadingColours);
  dialog.ReadingColumnEdit->SetValue(reading.columnCharacters);
  if (dialog.exec() != QDialog::Accepted) return;

  reading.resumeLastTitle = dialog.ResumeCheckBox->isChecked();
  reading.fullScreen = dialog.FullScreenCheckBox->isChecked();
  reading.editorInReadingColours = dialog.ReadingColoursCheckBox->isChecked();
  FWindow.reading->ApplyEditorColours();

  // Applied in order; a field that holds no number is reported and ends the applying, the
  // values before it stay changed.
  ShowToolBar(dialog.ToolBarCheckBox->isChecked());
  ShowStatusBar(dialog.StatusBarCheckBox->isChecked());
  FAutoSave = dialog.AutoSaveCheckBox->isChecked();
  auto number = [this](const SpinEdit* field) -> std::optional<int> {
    const std::string text = field->Text().toStdString();
    const std::optional<int> value = ParseInteger(text);
    if (!value) Messages().ShowError(QString::fromStdString(InvalidIntegerMessage(text)));
    return value;
  };
  const std::optional<int> lineLength = number(dialog.LineCountEdit);
  if (!lineLength) return;
  FLineCount = std::clamp(*lineLength, TOptionForm::kLineCountMinimum,
                          TOptionForm::kLineCountMaximum) - kLineExtra;
  const std::optional<int> treeFont = number(dialog.TreeFontEdit);
  if (!treeFont) return;
  SetFontPoints(FWindow.outline, ClampTreeFont(*treeFont));
  const std::optional<int> column = number(dialog.ReadingColumnEdit);
  if (!column) return;
  reading.columnCharacters = std::clamp(*column, TOptionForm::kReadingColumnMinimum,
                                        TOptionForm::kReadingColumnMaximum);
}

}  // namespace veltrane
