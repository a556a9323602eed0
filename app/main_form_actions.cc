// Menus, their entries, the toolbar and the two popup menus. Shortcut keys are bound in
// main_form_menus.cc, which also shows them beside the entries.
#include "app/main_form.h"

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "dialogs/program_images.h"

namespace veltrane {

namespace {

using Handler = void (TMainForm::*)();

constexpr int kToolButtonSize = 23;
constexpr int kToolBarIndent = 4;

QIcon ToolIcon(const char* name) {
  return SvgIcon(QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
}

}  // namespace

void TMainForm::CreateActions() {
  auto entry = [this](const char* caption, Handler handler) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    return action;
  };

  AppendMenuItem = entry("添加(&A)", &TMainForm::AppendMenuItemClick);
  ImportMenuItem = entry("引入(&I)...", &TMainForm::ImportMenuItemClick);
  ExportMenuItem = entry("导出(&E)...", &TMainForm::ExportMenuItemClick);
  PrintMenuItem = entry("打印(&P)", &TMainForm::PrintMenuItemClick);
  ExitMenuItem = entry("退出(&X)", &TMainForm::ExitMenuItemClick);

  CutMenuItem = entry("剪切(&X)", &TMainForm::CutMenuItemClick);
  CopyMenuItem = entry("拷贝(&C)", &TMainForm::CopyMenuItemClick);
  PasteMenuItem = entry("粘贴(&V)", &TMainForm::PasteMenuItemClick);
  DelMenuItem = entry("清除(&D)", &TMainForm::DelMenuItemClick);
  SelAllMenuItem = entry("全选(&A)", &TMainForm::SelAllMenuItemClick);
  FindMenuItem = entry("查找(&F)...", &TMainForm::FindMenuItemClick);
  FindNextMenuItem = entry("查找下一个", &TMainForm::FindNextMenuItemClick);
  DelSpaceMenuItem = entry("压缩空格", &TMainForm::DelSpaceMenuItemClick);
  CoalitionMenuItem = entry("合并成段", &TMainForm::CoalitionMenuItemClick);
  SplitMenuItem = entry("分割段落", &TMainForm::SplitMenuItemClick);

  ToolsMenuItem = entry("工具栏(&T)", &TMainForm::ToolsMenuItemClick);
  StatusMenuItem = entry("状态栏(&S)", &TMainForm::StatusMenuItemClick);
  for (QAction* toggle : {ToolsMenuItem, StatusMenuItem}) {
    toggle->setCheckable(true);
    toggle->setChecked(true);
  }
  BigFontMenuItem = entry("字体放大(&B)", &TMainForm::BigFontMenuItemClick);
  SmallFontMenuItem = entry("字体缩小(&K)", &TMainForm::SmallFontMenuItemClick);
  OptionsMenuItem = entry("选项(&O)...", &TMainForm::OptionsMenuItemClick);
  BackMenuItem = entry("后退", &TMainForm::BackMenuItemClick);
  ForwardMenuItem = entry("前进", &TMainForm::ForwardMenuItemClick);

  AddNodeMenuItem = entry("新增标题", &TMainForm::AddNodeMenuItemClick);
  AddSubNodeMenuItem = entry("新增子标题", &TMainForm::AddSubNodeMenuItemClick);
  EditNodeMenuItem = entry("编辑当前标题", &TMainForm::EditNodeMenuItemClick);
  DelNodeMenuItem = entry("删除当前标题", &TMainForm::DelNodeMenuItemClick);
  ExtNodeMenuItem = entry("展开当前标题", &TMainForm::ExtNodeMenuItemClick);
  ExtAllNodeMenuItem = entry("展开所有标题", &TMainForm::ExtAllNodeMenuItemClick);
  CoalitionNodeMenuItem = entry("合并当前标题", &TMainForm::CoalitionNodeMenuItemClick);
  CoalitionAllNodeMenuItem = entry("合并所有标题", &TMainForm::CoalitionAllNodeMenuItemClick);

  OpenMenuItem = entry("打开(&O)", nullptr);
  OpenMenuItem->setVisible(false);
  SaveMenuItem = entry("保存(&S)", &TMainForm::SaveMenuItemClick);
  CompressMenuItem = entry("压缩(&C)", &TMainForm::CompressMenuItemClick);
  HtmlMenuItem = entry("导出成HTML...", nullptr);
  HtmlMenuItem->setEnabled(false);

  ReadmeMenuItem = entry("使用说明...", &TMainForm::ReadmeMenuItemClick);
  AboutMenuItem = entry("关于...(&A)", &TMainForm::AboutMenuItemClick);
  OrtherMenuItem = entry("关于Merrowby", &TMainForm::OrtherMenuItemClick);

  auto button = [this, &entry](const char* hint, const char* icon, Handler handler) {
    QAction* action = entry(hint, handler);
    action->setIcon(ToolIcon(icon));
    action->setToolTip(QString::fromUtf8(hint));
    return action;
  };
  SaveToolButton = button("保存数据库", "save", &TMainForm::SaveMenuItemClick);
  PrintToolButton = button("打印", "print", &TMainForm::PrintMenuItemClick);
  CopyToolButton = button("复制", "copy", &TMainForm::CopyMenuItemClick);
  CutToolButton = button("剪切", "cut", &TMainForm::CutMenuItemClick);
  PasteToolButton = button("粘贴", "paste", &TMainForm::PasteMenuItemClick);
  FindToolButton = button("查找", "find", &TMainForm::FindNextMenuItemClick);
  AddNodeToolButton = button("添加标题", "add_title", &TMainForm::AddNodeMenuItemClick);
  AddSubNodeToolButton =
      button("添加子标题", "add_child_title", &TMainForm::AddSubNodeMenuItemClick);
  EditNodeToolButton = button("编辑标题", "edit_title", &TMainForm::EditNodeMenuItemClick);
  DelNodeToolButton = button("删除标题", "delete_title", &TMainForm::DelNodeMenuItemClick);
  BigFontToolButton = button("放大字体", "bigger_font", &TMainForm::BigFontMenuItemClick);
  SmallFontToolButton = button("缩小字体", "smaller_font", &TMainForm::SmallFontMenuItemClick);
  ExtAllToolButton = button("全部展开", "expand_all", &TMainForm::ExtAllNodeMenuItemClick);
  CoalitionAllToolButton =
      button("全部折叠", "collapse_all", &TMainForm::CoalitionAllNodeMenuItemClick);
  ExitToolButton = button("退出", "exit", &TMainForm::ExitMenuItemClick);
  for (QAction* off : {SaveToolButton, PrintToolButton, CopyToolButton, CutToolButton}) {
    off->setEnabled(false);
  }
  // The Database menu's Save entry, and Ctrl+S with it, is the Save button's twin at all times:
  // an entry left off by an earlier menu opening would keep the key from storing new work.
  SaveMenuItem->setEnabled(SaveToolButton->isEnabled());
  connect(SaveToolButton, &QAction::enabledChanged, SaveMenuItem, &QAction::setEnabled);

  CutPopupItem = entry("剪切", &TMainForm::CutMenuItemClick);
  CopyPopupItem = entry("复制", &TMainForm::CopyMenuItemClick);
  PastePopupItem = entry("粘贴", &TMainForm::PasteMenuItemClick);
  DelPopupItem = entry("清除", &TMainForm::DelMenuItemClick);
  SelAllPopupItem = entry("全选", &TMainForm::SelAllMenuItemClick);
  DelSpacePopupItem = entry("压缩空格", &TMainForm::DelSpaceMenuItemClick);
  CoalitionPopupItem = entry("合并成段", &TMainForm::CoalitionMenuItemClick);

  AddNodePopupItem = entry("新增标题", &TMainForm::AddNodeMenuItemClick);
  AddSubNodePopupItem = entry("新增子标题", &TMainForm::AddSubNodeMenuItemClick);
  DelNodePopupItem = entry("删除标题", &TMainForm::DelNodeMenuItemClick);
  EditNodePopupItem = entry("编辑标题", &TMainForm::EditNodeMenuItemClick);
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [bar](const char* caption, std::initializer_list<QAction*> entries) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    for (QAction* action : entries) {
      if (action == nullptr) {
        m->addSeparator();
      } else {
        m->addAction(action);
      }
    }
    return m;
  };
  FileMenu = menu("文件(&F)", {AppendMenuItem, ImportMenuItem, ExportMenuItem, nullptr,
                               PrintMenuItem, nullptr, ExitMenuItem});
  EditMenu = menu("编辑(&E)", {CutMenuItem, CopyMenuItem, PasteMenuItem, DelMenuItem,
                               SelAllMenuItem, nullptr, FindMenuItem, FindNextMenuItem, nullptr,
                               DelSpaceMenuItem, CoalitionMenuItem, SplitMenuItem});
  ViewMenu = menu("查看(&V)", {ToolsMenuItem, StatusMenuItem, BigFontMenuItem, SmallFontMenuItem,
                               nullptr, BackMenuItem, ForwardMenuItem,
                               nullptr, OptionsMenuItem});
  OperateMenu = menu("操作(&O)", {AddNodeMenuItem, AddSubNodeMenuItem, EditNodeMenuItem,
                                  DelNodeMenuItem, nullptr, ExtNodeMenuItem, ExtAllNodeMenuItem,
                                  CoalitionNodeMenuItem, CoalitionAllNodeMenuItem});
  DatabaseMenu =
      menu("数据库(&D)", {OpenMenuItem, SaveMenuItem, CompressMenuItem, HtmlMenuItem});
  HelpMenu = menu("帮助(&H)", {ReadmeMenuItem, nullptr, AboutMenuItem, OrtherMenuItem});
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
  auto buttons = [this](std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
      ToolBar->addAction(action);
      if (auto* widget = qobject_cast<QToolButton*>(ToolBar->widgetForAction(action))) {
        widget->setAutoRaise(true);
        widget->setFixedSize(kToolButtonSize, kToolButtonSize);
      }
    }
  };
  gap(kToolBarIndent, false);
  buttons({SaveToolButton});
  gap(10, true);
  buttons({PrintToolButton});
  gap(10, true);
  buttons({CopyToolButton, CutToolButton, PasteToolButton, FindToolButton});
  gap(10, true);
  buttons({AddNodeToolButton, AddSubNodeToolButton, EditNodeToolButton, DelNodeToolButton});
  gap(10, true);
  buttons({BigFontToolButton, SmallFontToolButton});
  gap(10, true);
  buttons({ExtAllToolButton, CoalitionAllToolButton});
  gap(8, true);
  buttons({ExitToolButton});
}

void TMainForm::CreatePopupMenus() {
  RichEditPopupMenu = new QMenu(this);
  RichEditPopupMenu->addActions({CutPopupItem, CopyPopupItem, PastePopupItem, DelPopupItem,
                                 SelAllPopupItem});
  RichEditPopupMenu->addSeparator();
  RichEditPopupMenu->addActions({DelSpacePopupItem, CoalitionPopupItem});

  TreeViewPopupMenu = new QMenu(this);
  TreeViewPopupMenu->addActions({AddNodePopupItem, AddSubNodePopupItem});
  TreeViewPopupMenu->addSeparator();
  TreeViewPopupMenu->addActions({DelNodePopupItem, EditNodePopupItem});
}

}  // namespace veltrane
