/*
 * Keeps the window's commands in a map by id and derives menus, toolbar buttons, popups and keys
 * from their rows. Add stores a row and makes its menu entry and shortcuts; the building methods
 * then place entries and file their ids under named scopes. Opening a menu or pressing a key with
 * a key scope refreshes that scope, which runs hooks and rules before the read-only rule has the
 * last word. Commands must be added before a layout names them, and a submenu must be built before
 * the menu that holds it.
 */
#include "app/command_table.h"

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "dialogs/program_images.h"

namespace veltrane {

namespace {

// A layout or a test naming a command that does not exist is a fault of the program.
[[noreturn]] void UnknownCommand(const std::string& id) {
  std::fprintf(stderr, "veltrane: no command \"%s\" in the command table\n", id.c_str());
  std::abort();
}

QString KeyText(const QKeySequence& key) {
  return key.isEmpty() ? QString()
                       : QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
}

// Scopes include one another only a few levels deep; more means a cycle.
constexpr int kMaxScopeDepth = 8;

}  // namespace

CommandTable::CommandTable(QWidget* window) : QObject(window), FWindow(window) {}

void CommandTable::Add(std::initializer_list<CommandRow> rows) {
  for (const CommandRow& row : rows) Add(row);
}

void CommandTable::Add(CommandRow row) {
  // Copied first, because row is moved from below and the id is still needed after that.
  const std::string id = row.id;
  if (FCommands.count(id) != 0) {
    std::fprintf(stderr, "veltrane: command \"%s\" listed twice\n", id.c_str());
    std::abort();
  }
  // References into a std::map stay valid when other entries are inserted, so command and r
  // survive later additions.
  Command& command = FCommands[id];
  command.row = std::move(row);
  FOrder.push_back(id);
  const CommandRow& r = command.row;

  // The key is only part of the text here. The action gets no shortcut of its own; the QShortcut
  // objects below take the key whatever the action's state.
  auto* action = new QAction(QString::fromUtf8(r.caption) + KeyText(r.key), FWindow);
  action->setObjectName(QString::fromStdString(id));
  if (r.handler) connect(action, &QAction::triggered, this, [this, id] { Find(id).row.handler(); });
  if (r.checkable) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  if (!r.shown) action->setVisible(false);
  if (!r.startsEnabled) action->setEnabled(false);
  command.menu = action;
  // Indexing creates the scope if needed, so a rule can be filed before the menu or hook of that
  // scope exists.
  if (r.ruleScope != nullptr) FScopes[r.ruleScope].commands.push_back(id);
  if (r.toolBarScope != nullptr && r.enabled) FScopes[r.toolBarScope].toolBarCommands.push_back(id);

  // The early return keeps this key from being bound to the window as well. The shortcut bypasses
  // Run, so neither a scope refresh nor the entry's enabled state comes into play, and the row
  // must have a handler.
  if (r.keyWidget != nullptr) {
    auto* shortcut = new QShortcut(r.key, r.keyWidget);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id] { Find(id).row.handler(); });
    return;
  }
  if (!r.key.isEmpty()) BindKey(id, r.key);
  if (!r.otherKey.isEmpty()) BindKey(id, r.otherKey);
}

void CommandTable::BindKey(const std::string& id, const QKeySequence& key) {
  auto* shortcut = new QShortcut(key, FWindow);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, [this, id] { Run(id); });
  // Qt emits this signal instead of activated when several shortcuts match the same key, so both
  // are needed for the key to run the command.
  connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, id] { Run(id); });
}

CommandTable::Command& CommandTable::Find(const std::string& id) {
  auto it = FCommands.find(id);
  if (it == FCommands.end()) UnknownCommand(id);
  return it->second;
}

bool CommandTable::Has(const std::string& id) const { return FCommands.count(id) != 0; }

QAction* CommandTable::Entry(const std::string& id, CommandPlace place) {
  Command& command = Find(id);
  const CommandRow& r = command.row;
  switch (place) {
    case CommandPlace::kMenu:
      return command.menu;
    case CommandPlace::kToolBar:
      if (command.toolBar == nullptr) {
        const QString hint = QString::fromUtf8(r.hint != nullptr ? r.hint : r.caption);
        command.toolBar = new QAction(hint, FWindow);
        if (r.icon != nullptr) {
          command.toolBar->setIcon(
              SvgIcon(QStringLiteral(":/icons/") + QLatin1String(r.icon) + QStringLiteral(".svg")));
        }
        command.toolBar->setToolTip(hint);
        if (r.handler) {
          connect(command.toolBar, &QAction::triggered, this, [this, id] { Find(id).row.handler(); });
        }
      }
      return command.toolBar;
    case CommandPlace::kPopup:
      if (command.popup == nullptr) {
        QString caption = QString::fromUtf8(r.popupCaption != nullptr ? r.popupCaption : r.caption);
        // Only a key bound to a widget is shown in the popup; a window key appears in the menu
        // entry alone.
        if (r.keyWidget != nullptr) caption += KeyText(r.key);
        command.popup = new QAction(caption, FWindow);
        if (r.handler) {
          connect(command.popup, &QAction::triggered, this, [this, id] { Find(id).row.handler(); });
        }
      }
      return command.popup;
  }
  return command.menu;
}

void CommandTable::FillMenu(QMenu* menu, const std::string& name, bool popup,
                            std::initializer_list<const char*> ids) {
  Scope& scope = FScopes[name];
  for (const char* item : ids) {
    const std::string id = item;
    if (id == "-") {
      menu->addSeparator();
    } else if (!id.empty() && id[0] == '>') {
      // For ">menu.tidy" the name looked up is "menu.tidy".
      QMenu* sub = Menu(id.substr(1));
      if (sub == nullptr) UnknownCommand(id);
      menu->addMenu(sub);
    } else {
      Command& command = Find(id);
      menu->addAction(Entry(id, popup ? CommandPlace::kPopup : CommandPlace::kMenu));
      command.scopes.push_back(name);
      // A rule filed under another scope is evaluated there only.
      if (popup) {
        scope.popupCommands.push_back(id);
      } else if (command.row.ruleScope == nullptr) {
        scope.commands.push_back(id);
      }
    }
  }
  FMenus[name] = menu;
  connect(menu, &QMenu::aboutToShow, this, [this, name] { Refresh(name); });
}

QMenu* CommandTable::BuildMenu(const std::string& name, const char* caption, QMenuBar* bar,
                               std::initializer_list<const char*> ids) {
  QMenu* menu = bar != nullptr ? bar->addMenu(QString::fromUtf8(caption))
                               : new QMenu(QString::fromUtf8(caption), FWindow);
  FillMenu(menu, name, /*popup=*/false, ids);
  return menu;
}

QMenu* CommandTable::BuildPopup(const std::string& name, std::initializer_list<const char*> ids) {
  auto* menu = new QMenu(FWindow);
  FillMenu(menu, name, /*popup=*/true, ids);
  return menu;
}

QMenu* CommandTable::Menu(const std::string& name) const {
  auto it = FMenus.find(name);
  return it == FMenus.end() ? nullptr : it->second;
}

void CommandTable::AddToolButtons(QToolBar* bar, std::initializer_list<const char*> ids,
                                  int size) {
  for (const char* id : ids) {
    QAction* action = Entry(id, CommandPlace::kToolBar);
    const CommandRow& row = Find(id).row;
    if (row.toolBarScope != nullptr && row.enabled) action->setEnabled(row.enabled());
    bar->addAction(action);
    // The toolbar creates the button when the action is added, so it can be sized only after
    // addAction.
    if (auto* widget = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
      widget->setAutoRaise(true);
      widget->setFixedSize(size, size);
    }
  }
}

void CommandTable::SetScopeOpening(const std::string& name, std::vector<std::string> includes,
                                   std::function<void()> hook) {
  // Includes and hook are replaced, while the command ids already filed under the scope stay.
  Scope& scope = FScopes[name];
  scope.includes = std::move(includes);
  scope.hook = std::move(hook);
}

// The read-only rule comes last, as the rules before it may have switched writing entries on.
void CommandTable::Refresh(const std::string& name) {
  RefreshScope(name, 0);
  ApplyWritable();
}

void CommandTable::RefreshScope(const std::string& name, int depth) {
  auto it = FScopes.find(name);
  // The scope asked for has depth 0, so includes are followed down to depth 8 and a cycle ends at
  // 9.
  if (it == FScopes.end() || depth > kMaxScopeDepth) return;
  // Copied: a hook may add to the table.
  const Scope scope = it->second;
  // Included scopes and the hook go before the rules, so that the rules read the state these have
  // set.
  for (const std::string& included : scope.includes) RefreshScope(included, depth + 1);
  if (scope.hook) scope.hook();
  for (const std::string& id : scope.commands) RefreshCommand(id);
  for (const std::string& id : scope.popupCommands) {
    Command& command = Find(id);
    if (command.row.enabled && command.popup != nullptr) {
      command.popup->setEnabled(command.row.enabled());
    }
  }
  for (const std::string& id : scope.toolBarCommands) {
    Command& command = Find(id);
    // The rule is called without a check because Add files a command here only if it has one.
    if (command.toolBar != nullptr) command.toolBar->setEnabled(command.row.enabled());
  }
}

void CommandTable::RefreshCommand(const std::string& id) {
  Command& command = Find(id);
  const CommandRow& r = command.row;
  if (r.enabled) command.menu->setEnabled(r.enabled());
  // setText replaces the whole caption, so the key text has to be appended again.
  if (r.label) command.menu->setText(r.label() + KeyText(r.key));
}

void CommandTable::ApplyWritable() {
  // With no callback set, the library counts as writable. This method only switches entries off;
  // it leaves switching them on to the rules.
  if (!FWritable || FWritable()) return;
  for (auto& [id, command] : FCommands) {
    if (!command.row.writes) continue;
    for (QAction* entry : {command.menu, command.toolBar, command.popup}) {
      if (entry != nullptr) entry->setEnabled(false);
    }
  }
}

bool CommandTable::Run(const std::string& id) {
  Command& command = Find(id);
  if (command.row.keyScope != nullptr) Refresh(command.row.keyScope);
  // For a QAction, visible means not hidden by setVisible; the menu itself need not be open. A
  // false return tells the caller that nothing was triggered.
  if (!command.menu->isEnabled() || !command.menu->isVisible()) return false;
  command.menu->trigger();
  return true;
}

// Refreshes just as Run does, so asking also runs the key scope's hooks and may change other
// entries. A command without a key scope is reported as it stands.
bool CommandTable::IsEnabled(const std::string& id) {
  Command& command = Find(id);
  if (command.row.keyScope != nullptr) Refresh(command.row.keyScope);
  return command.menu->isEnabled() && command.menu->isVisible();
}

// The order of registration, which the map, sorted by id, does not keep.
std::vector<std::string> CommandTable::Ids() const { return FOrder; }

}  // namespace veltrane
