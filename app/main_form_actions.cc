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
#include "app/search_controller.h"
#include "outline/outline_undo.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

constexpr int kToolButtonSize = 23;
constexpr int kToolBarIndent = 4;

using Key = QKeySequence;

}  // namespace

void TMainForm::CreateActions() {
  FCommands = new CommandTable(this);
  CommandTable& table = *FCommands;
  auto run = [this](void (TMainForm::*handler)()) { return [this, handler] { (this->*handler)(); }; };
  // A toolbar button's state, as the editor's changes left it.
  auto button = [this](const char* id) {
    return [this, id] { return FCommands->Entry(id, CommandPlace::kToolBar)->isEnabled(); };
  };
  const char* file = "menu.file";
  const char* edit = "menu.edit";

  table.SetWritable([this] { return !LibraryReadOnly(); });
  table.Add({
      {.id = "file.append", .caption = "添加(&A)", .handler = run(&TMainForm::AppendMenuItemClick),
       .writes = true},
      {.id = "file.import", .caption = "引入(&I)...", .key = Key(Qt::CTRL | Qt::Key_I),
       .handler = run(&TMainForm::ImportMenuItemClick), .keyScope = file, .writes = true},
      {.id = "file.export", .caption = "导出(&E)...", .handler = run(&TMainForm::ExportMenuItemClick),
       .enabled = [this] { return EditorHasText(); }},
      {.id = "file.ebook", .caption = "导出为电子书(&B)...", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
       .popupCaption = "导出为电子书...", .handler = run(&TMainForm::ExportEbookMenuItemClick),
       .enabled = [this] { return LibraryOpen() && FStore->CurrentNode() != nullptr; }},
      {.id = "file.print", .caption = "打印(&P)", .icon = "print", .hint = "打印",
       .handler = run(&TMainForm::PrintMenuItemClick), .enabled = button("file.print")},
      {.id = "file.exit", .caption = "退出(&X)", .key = Key(Qt::ALT | Qt::Key_F4), .icon = "exit",
       .hint = "退出", .handler = run(&TMainForm::ExitMenuItemClick), .keyScope = file},

      // Undo and Redo act on the side that has the focus (UndoActsOnEditor, as of the Edit
      // menu's opening); on the outline they name the step.
      {.id = "edit.undo", .caption = "撤消(&U)", .key = Key(Qt::CTRL | Qt::Key_Z),
       .handler = run(&TMainForm::UndoMenuItemClick), .keyScope = edit,
       .enabled = [this] { return UndoEntryEnabled(/*redo=*/false); },
       .label = [this] { return UndoEntryCaption(/*redo=*/false); }},
      {.id = "edit.redo", .caption = "重做(&R)", .key = Key(Qt::CTRL | Qt::Key_Y),
       .otherKey = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
       .handler = run(&TMainForm::RedoMenuItemClick), .keyScope = edit,
       .enabled = [this] { return UndoEntryEnabled(/*redo=*/true); },
       .label = [this] { return UndoEntryCaption(/*redo=*/true); }},
      {.id = "view.toolbar", .caption = "工具栏(&T)", .handler = run(&TMainForm::ToolsMenuItemClick),
       .checkable = true},
      {.id = "view.status_bar", .caption = "状态栏(&S)",
       .handler = run(&TMainForm::StatusMenuItemClick), .checkable = true},
      {.id = "view.options", .caption = "选项(&O)...", .handler = run(&TMainForm::OptionsMenuItemClick)},

      {.id = "title.add", .caption = "新增标题", .key = Key(Qt::Key_F4), .icon = "add_title",
       .hint = "添加标题", .popupCaption = "新增标题", .handler = run(&TMainForm::AddNodeMenuItemClick),
       .writes = true},
      {.id = "title.add_child", .caption = "新增子标题", .key = Key(Qt::Key_F5),
       .icon = "add_child_title", .hint = "添加子标题", .popupCaption = "新增子标题",
       .handler = run(&TMainForm::AddSubNodeMenuItemClick), .writes = true},
      {.id = "title.edit", .caption = "编辑当前标题", .key = Key(Qt::Key_F6), .icon = "edit_title",
       .hint = "编辑标题", .popupCaption = "编辑标题", .handler = run(&TMainForm::EditNodeMenuItemClick),
       .writes = true},
      {.id = "title.delete", .caption = "删除当前标题", .key = Key(Qt::Key_F7), .icon = "delete_title",
       .hint = "删除标题", .popupCaption = "删除标题", .handler = run(&TMainForm::DelNodeMenuItemClick),
       .writes = true},
      // The moves' keys belong to the outline: in the editor they move by words and lines.
      {.id = "title.move_up", .caption = "上移标题", .key = Key(Qt::CTRL | Qt::Key_Up),
       .handler = [this] { MoveCurrentTitle(TitleView::Move::kUp); }, .keyWidget = TreeView},
      {.id = "title.move_down", .caption = "下移标题", .key = Key(Qt::CTRL | Qt::Key_Down),
       .handler = [this] { MoveCurrentTitle(TitleView::Move::kDown); }, .keyWidget = TreeView},
      {.id = "title.outdent", .caption = "左移标题", .key = Key(Qt::CTRL | Qt::Key_Left),
       .handler = [this] { MoveCurrentTitle(TitleView::Move::kOutdent); }, .keyWidget = TreeView},
      {.id = "title.indent", .caption = "右移标题", .key = Key(Qt::CTRL | Qt::Key_Right),
       .handler = [this] { MoveCurrentTitle(TitleView::Move::kIndent); }, .keyWidget = TreeView},
      {.id = "title.expand", .caption = "展开当前标题", .handler = run(&TMainForm::ExtNodeMenuItemClick)},
      {.id = "title.expand_all", .caption = "展开所有标题", .icon = "expand_all", .hint = "全部展开",
       .handler = run(&TMainForm::ExtAllNodeMenuItemClick)},
      {.id = "title.collapse", .caption = "合并当前标题",
       .handler = run(&TMainForm::CoalitionNodeMenuItemClick)},
      {.id = "title.collapse_all", .caption = "合并所有标题", .icon = "collapse_all",
       .hint = "全部折叠", .handler = run(&TMainForm::CoalitionAllNodeMenuItemClick)},
      {.id = "title.chapter_split", .caption = "按章节拆分...",
       .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
       .handler = run(&TMainForm::ChapterSplitMenuItemClick)},
  });
  FEditor = new EditorCommands(
      {.frame = this, .editor = RichEdit, .messages = FMessages,
       .setStatusPanel = [this](int panel, const QString& text) { SetStatusPanel(panel, text); },
       .showTextLength = [this] { ShowTextLength(); },
       .lineCount = [this] { return LineCount(); },
       .followFind = [this](const QString& what, bool found) { return FSearch->FollowFind(what, found); }},
      this);
  FEditor->AddCommands(table);
  FReadingView = new ReadingController(
      {.window = this, .store = FStore, .editor = RichEdit,
       .places = [this] { return &FSession->Reading(); },
       .readable = [this] { return LibraryReadable(); },
       .showTitle = [this](Outline::Node* node) { FSession->GoToTitle(node); }},
      this);
  FReadingView->AddCommands(table);
  // The side Undo acts on is fixed when the Edit menu opens (the menu bar may hold the focus
  // while it is open).
  table.SetScopeOpening(edit, {}, [this] { FUndoOnEditor = UndoActsOnEditor(); });
}

void TMainForm::CreateMenus() {
  CommandTable& table = *FCommands;
  table.BuildMenu("menu.tidy", "文本整理(&T)", nullptr,
                  {"tidy.s2t", "tidy.t2s", "tidy.s2tw", "tidy.tw2s", "-", "tidy.half_width",
                   "tidy.full_width", "-", "tidy.delete_blank_lines", "tidy.collapse_blank_lines",
                   "tidy.reflow", "-", "tidy.indent", "tidy.unindent"});
  QMenuBar* bar = menuBar();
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
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The toggle in the View menu shows and hides the toolbar; no context menu does it behind
  // the check mark's back.
  ToolBar->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::NoContextMenu);

  // Gaps of a fixed width, with an etched line when they separate groups.
  auto gap = [this](int width, bool line) {
    auto* gap = new QFrame(ToolBar);
    gap->setFrameShape(line ? QFrame::VLine : QFrame::NoFrame);
    gap->setFrameShadow(QFrame::Sunken);
    gap->setFixedWidth(width);
    ToolBar->addWidget(gap);
  };
  auto buttons = [this](std::initializer_list<const char*> ids) {
    FCommands->AddToolButtons(ToolBar, ids, kToolButtonSize);
  };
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
    FCommands->Entry(id, CommandPlace::kToolBar)->setEnabled(false);
  }
  connect(FCommands->Entry("library.save", CommandPlace::kToolBar), &QAction::enabledChanged,
          FCommands->Entry("library.save"), &QAction::setEnabled);
}

void TMainForm::CreatePopupMenus() {
  FCommands->BuildPopup(
      "popup.editor", {"edit.cut", "edit.copy", "edit.paste", "edit.delete", "edit.select_all",
                       "-", "edit.compress_spaces", "edit.join_lines", "-", ">menu.tidy"});
  TreeViewPopupMenu = FCommands->BuildPopup(
      "popup.title", {"title.add", "title.add_child", "-", "title.delete", "title.edit", "-",
                      "title.chapter_split", "file.ebook", "-", "title.move_up", "title.move_down",
                      "title.outdent", "title.indent"});
}

// The named entries of the window, for the code that still reaches them by field.
void TMainForm::NameEntries() {
  CommandTable& t = *FCommands;
  const auto tool = CommandPlace::kToolBar;
  const auto popup = CommandPlace::kPopup;
  FileMenu = t.Menu("menu.file");
  EditMenu = t.Menu("menu.edit");
  ViewMenu = t.Menu("menu.view");
  OperateMenu = t.Menu("menu.operate");
  DatabaseMenu = t.Menu("menu.library");
  HelpMenu = t.Menu("menu.help");
  struct Named {
    QAction** field;
    const char* id;
    CommandPlace place;
  };
  const Named named[] = {
      {&AppendMenuItem, "file.append", {}}, {&ImportMenuItem, "file.import", {}},
      {&ExportMenuItem, "file.export", {}}, {&PrintMenuItem, "file.print", {}},
      {&ExitMenuItem, "file.exit", {}}, {&UndoMenuItem, "edit.undo", {}},
      {&RedoMenuItem, "edit.redo", {}}, {&ToolsMenuItem, "view.toolbar", {}},
      {&StatusMenuItem, "view.status_bar", {}}, {&OptionsMenuItem, "view.options", {}},
      {&BackMenuItem, "view.back", {}}, {&ForwardMenuItem, "view.forward", {}},
      {&AddNodeMenuItem, "title.add", {}}, {&AddSubNodeMenuItem, "title.add_child", {}},
      {&EditNodeMenuItem, "title.edit", {}}, {&DelNodeMenuItem, "title.delete", {}},
      {&ExtNodeMenuItem, "title.expand", {}}, {&ExtAllNodeMenuItem, "title.expand_all", {}},
      {&CoalitionNodeMenuItem, "title.collapse", {}},
      {&CoalitionAllNodeMenuItem, "title.collapse_all", {}},
      {&MoveUpMenuItem, "title.move_up", {}},
      {&ChapterSplitMenuItem, "title.chapter_split", {}},
      {&OpenMenuItem, "library.open", {}}, {&SaveMenuItem, "library.save", {}},
      {&CompressMenuItem, "library.compact", {}},
      {&SaveToolButton, "library.save", tool}, {&PrintToolButton, "file.print", tool},
      {&AddNodeToolButton, "title.add", tool}, {&AddSubNodeToolButton, "title.add_child", tool},
      {&EditNodeToolButton, "title.edit", tool}, {&DelNodeToolButton, "title.delete", tool},
      {&ExtAllToolButton, "title.expand_all", tool},
      {&CoalitionAllToolButton, "title.collapse_all", tool}, {&ExitToolButton, "file.exit", tool},
      {&AddNodePopupItem, "title.add", popup},
      {&AddSubNodePopupItem, "title.add_child", popup}, {&DelNodePopupItem, "title.delete", popup},
      {&EditNodePopupItem, "title.edit", popup},
      {&IndentPopupItem, "title.indent", popup},
  };
  for (const Named& n : named) *n.field = t.Entry(n.id, n.place);
}

}  // namespace veltrane
