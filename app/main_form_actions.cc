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
#include "app/library_session/library_session.h"
#include "app/reading_view/reading_controller.h"
#include "outline/outline_undo.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

constexpr int kToolButtonSize = 23;
constexpr int kToolBarIndent = 4;

using Key = QKeySequence;

// Select all has nothing left to do once everything is selected.
bool CanSelectAll(const QPlainTextEdit* edit) {
  const QTextCursor cursor = edit->textCursor();
  const int length = edit->document()->characterCount() - 1;
  return length > 0 && cursor.selectionEnd() - cursor.selectionStart() != length;
}

}  // namespace

void TMainForm::CreateActions() {
  FCommands = new CommandTable(this);
  CommandTable& table = *FCommands;
  auto run = [this](void (TMainForm::*handler)()) { return [this, handler] { (this->*handler)(); }; };
  // A toolbar button's state, as the editor's changes left it.
  auto button = [this](const char* id) {
    return [this, id] { return FCommands->Entry(id, CommandPlace::kToolBar)->isEnabled(); };
  };
  // The commands on the selection follow the Cut button, as of the last selection change.
  const auto onSelection = button("edit.cut");
  const auto tidy = [this] { return !RichEdit->isReadOnly() && EditorHasText(); };
  const char* edit = "menu.edit";
  const char* cleanup = "menu.tidy";

  table.SetWritable([this] { return !LibraryReadOnly(); });
  table.Add({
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
      {.id = "edit.cut", .caption = "剪切(&X)", .icon = "cut", .hint = "剪切", .popupCaption = "剪切",
       .handler = run(&TMainForm::CutMenuItemClick), .enabled = onSelection, .writes = true},
      {.id = "edit.copy", .caption = "拷贝(&C)", .icon = "copy", .hint = "复制", .popupCaption = "复制",
       .handler = run(&TMainForm::CopyMenuItemClick), .enabled = onSelection},
      {.id = "edit.paste", .caption = "粘贴(&V)", .icon = "paste", .hint = "粘贴",
       .popupCaption = "粘贴", .handler = run(&TMainForm::PasteMenuItemClick), .writes = true},
      {.id = "edit.delete", .caption = "清除(&D)", .popupCaption = "清除",
       .handler = run(&TMainForm::DelMenuItemClick), .enabled = onSelection, .writes = true},
      {.id = "edit.select_all", .caption = "全选(&A)", .popupCaption = "全选",
       .handler = run(&TMainForm::SelAllMenuItemClick),
       .enabled = [this] { return CanSelectAll(RichEdit); }},
      {.id = "edit.find", .caption = "查找(&F)...", .key = Key(Qt::CTRL | Qt::Key_F),
       .handler = run(&TMainForm::FindMenuItemClick), .keyScope = edit},
      {.id = "edit.find_next", .caption = "查找下一个", .key = Key(Qt::Key_F3), .icon = "find",
       .hint = "查找", .handler = run(&TMainForm::FindNextMenuItemClick), .keyScope = edit},
      {.id = "edit.compress_spaces", .caption = "压缩空格", .key = Key(Qt::Key_F2),
       .popupCaption = "压缩空格", .handler = run(&TMainForm::DelSpaceMenuItemClick),
       .keyScope = edit, .enabled = onSelection, .writes = true},
      {.id = "edit.join_lines", .caption = "合并成段", .key = Key(Qt::CTRL | Qt::Key_P),
       .popupCaption = "合并成段", .handler = run(&TMainForm::CoalitionMenuItemClick),
       .keyScope = edit, .enabled = onSelection, .writes = true},
      {.id = "edit.split_paragraphs", .caption = "分割段落", .key = Key(Qt::CTRL | Qt::Key_Q),
       .handler = run(&TMainForm::SplitMenuItemClick), .keyScope = edit, .writes = true},

      // The clean-up submenu: an editable title with text.
      {.id = "tidy.s2t", .caption = "简体 → 繁體(&F)", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
       .handler = run(&TMainForm::S2TMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.t2s", .caption = "繁體 → 简体(&J)", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_J),
       .handler = run(&TMainForm::T2SMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.s2tw", .caption = "简体 → 繁體（台湾用字）(&W)",
       .handler = run(&TMainForm::S2TWMenuItemClick), .enabled = tidy},
      {.id = "tidy.tw2s", .caption = "繁體（台湾用字）→ 简体(&Y)",
       .handler = run(&TMainForm::TW2SMenuItemClick), .enabled = tidy},
      {.id = "tidy.half_width", .caption = "全角 → 半角(&B)", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
       .handler = run(&TMainForm::HalfWidthMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.full_width", .caption = "半角 → 全角(&Q)",
       .handler = run(&TMainForm::FullWidthMenuItemClick), .enabled = tidy},
      {.id = "tidy.delete_blank_lines", .caption = "删除空行(&D)",
       .handler = run(&TMainForm::DelBlankLinesMenuItemClick), .enabled = tidy},
      {.id = "tidy.collapse_blank_lines", .caption = "合并连续空行(&M)",
       .handler = run(&TMainForm::CollapseBlankLinesMenuItemClick), .enabled = tidy},
      {.id = "tidy.reflow", .caption = "重排段落(&R)", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
       .handler = run(&TMainForm::ReflowMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.indent", .caption = "段首缩进两格(&I)",
       .handler = run(&TMainForm::IndentParagraphsMenuItemClick), .enabled = tidy},
      {.id = "tidy.unindent", .caption = "删除段首缩进(&U)",
       .handler = run(&TMainForm::UnindentParagraphsMenuItemClick), .enabled = tidy},

      {.id = "view.bigger_font", .caption = "字体放大(&B)", .icon = "bigger_font", .hint = "放大字体",
       .handler = run(&TMainForm::BigFontMenuItemClick)},
      {.id = "view.smaller_font", .caption = "字体缩小(&K)", .icon = "smaller_font",
       .hint = "缩小字体", .handler = run(&TMainForm::SmallFontMenuItemClick)},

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
  // The side Undo acts on is fixed when the Edit menu opens (the menu bar may hold the focus
  // while it is open); the clean-up submenu's opening runs the Edit menu's first.
  FReadingView = new ReadingController(
      {.window = this, .store = FStore, .editor = RichEdit,
       .places = [this] { return &FSession->Reading(); },
       .readable = [this] { return LibraryReadable(); },
       .showTitle = [this](Outline::Node* node) { FSession->GoToTitle(node); }},
      this);
  FReadingView->AddCommands(table);
  table.SetScopeOpening(edit, {}, [this] { FUndoOnEditor = UndoActsOnEditor(); });
  table.SetScopeOpening(cleanup, {edit});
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
  // Nothing to save, print or take from the editor yet.
  for (const char* id : {"library.save", "file.print", "edit.copy", "edit.cut"}) {
    FCommands->Entry(id, CommandPlace::kToolBar)->setEnabled(false);
  }
  connect(FCommands->Entry("library.save", CommandPlace::kToolBar), &QAction::enabledChanged,
          FCommands->Entry("library.save"), &QAction::setEnabled);
}

void TMainForm::CreatePopupMenus() {
  RichEditPopupMenu = FCommands->BuildPopup(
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
  EditMenu = t.Menu("menu.edit");
  OperateMenu = t.Menu("menu.operate");
  DatabaseMenu = t.Menu("menu.library");
  HelpMenu = t.Menu("menu.help");
  TidyMenu = t.Menu("menu.tidy");
  struct Named {
    QAction** field;
    const char* id;
    CommandPlace place;
  };
  const Named named[] = {
      {&UndoMenuItem, "edit.undo", {}},
      {&RedoMenuItem, "edit.redo", {}}, {&CutMenuItem, "edit.cut", {}},
      {&CopyMenuItem, "edit.copy", {}}, {&PasteMenuItem, "edit.paste", {}},
      {&DelMenuItem, "edit.delete", {}}, {&SelAllMenuItem, "edit.select_all", {}},
      {&FindMenuItem, "edit.find", {}},
      {&DelSpaceMenuItem, "edit.compress_spaces", {}}, {&CoalitionMenuItem, "edit.join_lines", {}},
      {&SplitMenuItem, "edit.split_paragraphs", {}}, {&S2TMenuItem, "tidy.s2t", {}},
      {&T2SMenuItem, "tidy.t2s", {}}, {&S2TWMenuItem, "tidy.s2tw", {}},
      {&TW2SMenuItem, "tidy.tw2s", {}}, {&HalfWidthMenuItem, "tidy.half_width", {}},
      {&FullWidthMenuItem, "tidy.full_width", {}},
      {&DelBlankLinesMenuItem, "tidy.delete_blank_lines", {}},
      {&CollapseBlankLinesMenuItem, "tidy.collapse_blank_lines", {}},
      {&ReflowMenuItem, "tidy.reflow", {}}, {&IndentParagraphsMenuItem, "tidy.indent", {}},
      {&UnindentParagraphsMenuItem, "tidy.unindent", {}},
      {&BigFontMenuItem, "view.bigger_font", {}},
      {&SmallFontMenuItem, "view.smaller_font", {}},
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
      {&SaveToolButton, "library.save", tool},
      {&CopyToolButton, "edit.copy", tool}, {&CutToolButton, "edit.cut", tool},
      {&PasteToolButton, "edit.paste", tool}, {&FindToolButton, "edit.find_next", tool},
      {&AddNodeToolButton, "title.add", tool}, {&AddSubNodeToolButton, "title.add_child", tool},
      {&EditNodeToolButton, "title.edit", tool}, {&DelNodeToolButton, "title.delete", tool},
      {&BigFontToolButton, "view.bigger_font", tool},
      {&SmallFontToolButton, "view.smaller_font", tool},
      {&ExtAllToolButton, "title.expand_all", tool},
      {&CoalitionAllToolButton, "title.collapse_all", tool},
      {&CutPopupItem, "edit.cut", popup}, {&CopyPopupItem, "edit.copy", popup},
      {&PastePopupItem, "edit.paste", popup}, {&DelPopupItem, "edit.delete", popup},
      {&SelAllPopupItem, "edit.select_all", popup},
      {&DelSpacePopupItem, "edit.compress_spaces", popup},
      {&CoalitionPopupItem, "edit.join_lines", popup}, {&AddNodePopupItem, "title.add", popup},
      {&AddSubNodePopupItem, "title.add_child", popup}, {&DelNodePopupItem, "title.delete", popup},
      {&EditNodePopupItem, "title.edit", popup},
      {&IndentPopupItem, "title.indent", popup},
  };
  for (const Named& n : named) *n.field = t.Entry(n.id, n.place);
}

}  // namespace veltrane
