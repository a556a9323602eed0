// Every command of the window, as rows of its command table (app/command_table.h), and the
// menus, toolbar and popups built from them. A new command is a row here (or in the part that
// owns it) and its id in a layout below.
#include "app/main_form.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/library_session/library_session.h"
#include "app/reading_view/reading_controller.h"
#include "app/library_search/search_controller.h"
#include "app/window_settings/window_settings.h"

namespace veltrane {

namespace {

constexpr int kToolButtonSize = 23;
constexpr int kToolBarIndent = 4;

}  // namespace

// RichEdit, FMessages and FSession must be set before this runs: the two pointers are copied here
// and the session is dereferenced for its store. The lambdas capture only the form, so FSettings
// and FSearch are read when a command calls back, not now.
void TMainForm::CreateActions() {
  FCommands = new CommandTable(this);
  CommandTable& table = *FCommands;
  FEditor = new EditorCommands(
      {.frame = this, .editor = RichEdit, .messages = FMessages,
       .setStatusPanel = [this](int panel, const QString& text) { SetStatusPanel(panel, text); },
       .showTextLength = [this] { ShowTextLength(); },
       .lineCount = [this] { return FSettings->LineCount(); },
       .followFind = [this](const QString& what, bool found) { return FSearch->FollowFind(what, found); }},
      this);
  FEditor->AddCommands(table);
  // The store's address is taken once and has to stay valid as long as the controller uses it.
  // Places and readability are asked of the session again at each call.
  FReadingView = new ReadingController(
      {.window = this, .store = &FSession->Store(), .editor = RichEdit,
       .places = [this] { return &FSession->Reading(); },
       .readable = [this] { return FSession->LibraryReadable(); },
       .showTitle = [this](Outline::Node* node) { FSession->GoToTitle(node); }},
      this);
  FReadingView->AddCommands(table);
}

void TMainForm::CreateMenus() {
  CommandTable& table = *FCommands;
  // Built without a menu bar, and ahead of the others, because the Edit menu and the editor's
  // popup take it in by name as ">menu.tidy".
  table.BuildMenu("menu.tidy", "文本整理(&T)", nullptr,
                  {"tidy.s2t", "tidy.t2s", "tidy.s2tw", "tidy.tw2s", "-", "tidy.half_width",
                   "tidy.full_width", "-", "tidy.delete_blank_lines", "tidy.collapse_blank_lines",
                   "tidy.reflow", "-", "tidy.indent", "tidy.unindent"});
  QMenuBar* bar = menuBar();
  // The order of these calls is the order of the titles on the bar.
  table.BuildMenu("menu.file", "文件(&F)", bar,
                  {"file.append", "file.import", "file.export", "file.ebook", "-", "file.print", "-",
                   "file.exit"});
  table.BuildMenu("menu.edit", "编辑(&E)", bar,
                  {"edit.undo", "edit.redo", "-", "edit.cut", "edit.copy", "edit.paste",
                   "edit.delete", "edit.select_all", "-", "edit.find", "edit.find_next", "-",
                   "edit.compress_spaces", "edit.join_lines", "edit.split_paragraphs", "-",
                   ">menu.tidy"});
  table.BuildMenu("menu.view", "查看(&V)", bar,
                  {"view.toolbar", "view.status_bar", "view.bigger_font", "view.smaller_font", "-",
                   "view.back", "view.forward", "-", "view.reading", "-", "view.options"});
  table.BuildMenu("menu.operate", "操作(&O)", bar,
                  {"title.add", "title.add_child", "title.edit", "title.delete", "-",
                   "title.move_up", "title.move_down", "title.outdent", "title.indent", "-",
                   "title.expand", "title.expand_all", "title.collapse", "title.collapse_all", "-",
                   "title.chapter_split"});
  table.BuildMenu("menu.library", "数据库(&D)", bar,
                  {"library.open", "library.save", "library.compact", "library.export_html", "-",
                   "library.search", "library.next_result"});
  table.BuildMenu("menu.help", "帮助(&H)", bar,
                  {"help.readme", "-", "help.about", "help.maker"});
}

void TMainForm::CreateToolBar() {
  ToolBar = addToolBar(QStringLiteral("ToolBar"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  // With the button size of 23, a 16 pixel icon leaves 7 pixels to share between its two sides.
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The toggle in the View menu shows and hides the toolbar; no context menu does it behind
  // the check mark's back.
  ToolBar->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::NoContextMenu);

  // Gaps of a fixed width, with an etched line when they separate groups.
  auto gap = [this](int width, bool line) {
    auto* gap = new QFrame(ToolBar);
    // The sunken shadow set next shows only on the line; a gap without a frame stays blank.
    gap->setFrameShape(line ? QFrame::VLine : QFrame::NoFrame);
    gap->setFrameShadow(QFrame::Sunken);
    gap->setFixedWidth(width);
    ToolBar->addWidget(gap);
  };
  auto buttons = [this](std::initializer_list<const char*> ids) {
    FCommands->AddToolButtons(ToolBar, ids, kToolButtonSize);
  };
  // The gaps add up to 4 + 5 * 10 + 8 = 62 pixels and the 17 buttons to 17 * 23 = 391, so the row
  // needs about 453 of the window's initial 540, before the style's own spacing. Count again when
  // adding a button.
  gap(kToolBarIndent, false);
  buttons({"library.save"});
  gap(10, true);
  buttons({"file.print"});
  gap(10, true);
  buttons({"edit.copy", "edit.cut", "edit.paste", "edit.find_next", "library.search"});
  gap(10, true);
  buttons({"title.add", "title.add_child", "title.edit", "title.delete"});
  gap(10, true);
  buttons({"view.bigger_font", "view.smaller_font", "view.reading"});
  gap(10, true);
  buttons({"title.expand_all", "title.collapse_all"});
  gap(8, true);
  buttons({"file.exit"});
  // Nothing to save or print yet (Cut and Copy follow the selection by their rule).
  for (const char* id : {"library.save", "file.print"}) {
    // Only the toolbar's entries are switched off here; the same commands elsewhere keep their
    // state.
    FCommands->Entry(id, CommandPlace::kToolBar)->setEnabled(false);
  }
  // From here on the save command's other entry follows its toolbar button, not the reverse.
  // Connecting after the loop matters: the button's first disabling has already been signalled, so
  // it does not reach that entry.
  connect(FCommands->Entry("library.save", CommandPlace::kToolBar), &QAction::enabledChanged,
          FCommands->Entry("library.save"), &QAction::setEnabled);
}

void TMainForm::CreatePopupMenus() {
  // A shorter Edit menu: undo, redo, the find commands and edit.split_paragraphs are left out.
  FCommands->BuildPopup(
      "popup.editor", {"edit.cut", "edit.copy", "edit.paste", "edit.delete", "edit.select_all",
                       "-", "edit.compress_spaces", "edit.join_lines", "-", ">menu.tidy"});
  FCommands->BuildPopup(
      "popup.title", {"title.add", "title.add_child", "-", "title.delete", "title.edit", "-",
                      "title.chapter_split", "file.ebook", "-", "title.move_up", "title.move_down",
                      "title.outdent", "title.indent"});
}

}  // namespace veltrane
