// The window's commands, each listed once: an id, its captions, key, picture, handler and the
// rule that enables it. Menus, the toolbar and the popups are built from the table, every
// enable rule is evaluated here, and tests find and run a command by its id.
//
// A command has an entry in each place it is shown (menu, toolbar, one of the popups); the
// entries are separate QActions, as their captions and their enabling differ (a toolbar button
// follows the editor as it changes, a menu entry is set when its menu opens).
// A toolbar button with a rule is set by its toolbar scope's refresh (see toolBarScope).
//
// Enabling. When a menu or popup opens (Refresh), the rules of the entries it scopes are
// evaluated: a row's `enabled` sets its menu and popup entries, its `label` the menu entry's
// caption. Before that, the scope's opening hooks run (scopes may include others). After any
// refresh, every entry of a command that writes is off while Writable() says no: a library shown
// read-only offers no command that would change it.
//
// Keys. A row's key belongs to the window and is always taken, also when nothing runs (the key
// of a disabled QAction would go on to the focused widget: F2 must not start a label edit).
// Pressing it acts as if the row's key scope had been opened and the entry chosen: the scope is
// refreshed, then the menu entry runs if it is enabled and shown (Run). A row with a key widget
// instead binds its key to that widget alone and runs the handler at once.
//
// Lives on the GUI thread; owned by the window (a QObject child), as are all its entries.
#ifndef VELTRANE_APP_COMMAND_TABLE_H_
#define VELTRANE_APP_COMMAND_TABLE_H_

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace veltrane {

// Where an entry of a command is shown.
enum class CommandPlace { kMenu, kToolBar, kPopup };

struct CommandRow {
  const char* id = "";           // "edit.cut": the place it is filed under, then the command
  const char* caption = "";      // the menu entry's caption, with its access key
  QKeySequence key{};            // shown after a tab in the menu entry
  QKeySequence otherKey{};       // a second key for the same command, not shown
  const char* icon = nullptr;    // the toolbar button's picture (":/icons/NAME.svg") ...
  const char* hint = nullptr;    // ... and its caption and tooltip
  const char* popupCaption = nullptr;  // the popup entry's caption (default: the menu's)
  std::function<void()> handler{};     // null: the entry runs nothing
  // The scope whose opening the key runs first; null: none (the entry's state as it stands).
  const char* keyScope = nullptr;
  // Evaluated when a scope that holds the entry opens; null: left as it is.
  std::function<bool()> enabled{};
  // The one scope whose opening evaluates `enabled` for the menu entry, when that is not the
  // menu that holds it.
  const char* ruleScope = nullptr;
  // The toolbar has no opening: the scope whose refresh evaluates `enabled` for the toolbar
  // entry too, refreshed by the part when what the rule reads has changed (the selection). The
  // button starts as the rule says when it is made.
  const char* toolBarScope = nullptr;
  // The menu caption without the key, when it depends on the state (Undo names its step).
  std::function<QString()> label{};
  bool writes = false;       // off while the library is read-only
  bool checkable = false;    // a toggle, checked at first
  bool shown = true;         // false: hidden (and its key runs nothing)
  bool startsEnabled = true;  // the menu entry's state before any rule ran
  QWidget* keyWidget = nullptr;  // the key belongs to this widget only; popup shows it too
};

class CommandTable : public QObject {
  Q_OBJECT

 public:
  // window: the parent of every entry and of the window's keys.
  explicit CommandTable(QWidget* window);
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // Registers a command; its menu entry and its key are made now. An id used twice aborts.
  void Add(CommandRow row);
  void Add(std::initializer_list<CommandRow> rows);

  // The entry of command id in place (made on first use); an unknown id aborts, as a typo
  // in a layout must not go unnoticed.
  QAction* Entry(const std::string& id, CommandPlace place = CommandPlace::kMenu);
  bool Has(const std::string& id) const;

  // Builds a menu of the menu bar (or a submenu when bar is null) from ids, "-" a separator
  // and ">name" a submenu made by an earlier call. Its opening refreshes scope name.
  QMenu* BuildMenu(const std::string& name, const char* caption, QMenuBar* bar,
                   std::initializer_list<const char*> ids);
  // A popup menu, the same way; its entries are the commands' popup entries.
  QMenu* BuildPopup(const std::string& name, std::initializer_list<const char*> ids);
  QMenu* Menu(const std::string& name) const;
  // Adds the toolbar entries of ids to bar (each at the size given).
  void AddToolButtons(QToolBar* bar, std::initializer_list<const char*> ids, int size);

  // What opening scope name does besides the rules of its entries: first it opens the scopes
  // it includes (the clean-up submenu includes the Edit menu), then runs its hook.
  void SetScopeOpening(const std::string& name, std::vector<std::string> includes,
                       std::function<void()> hook = {});

  // Writable() == false turns every writing entry off at each refresh.
  void SetWritable(std::function<bool()> writable) { FWritable = std::move(writable); }

  // Evaluates the rules of scope name as its opening does. An unknown name refreshes nothing
  // but the read-only rule.
  void Refresh(const std::string& name);
  // Turns the writing entries off when the library is read-only (no scope opened).
  void ApplyWritable();
  // Evaluates the rule and label of command id's menu entry alone.
  void RefreshCommand(const std::string& id);

  // Runs command id as its key does: its key scope is refreshed, then the menu entry is
  // triggered when it is enabled and shown. True when it ran.
  bool Run(const std::string& id);
  // The menu entry's state after its scope's refresh, as the user would see it.
  bool IsEnabled(const std::string& id);

  std::vector<std::string> Ids() const;

 private:
  struct Command {
    CommandRow row;
    QAction* menu = nullptr;
    QAction* toolBar = nullptr;
    QAction* popup = nullptr;
    std::vector<std::string> scopes;  // the menus and popups that hold an entry of it
  };
  struct Scope {
    std::vector<std::string> includes;
    std::function<void()> hook;
    std::vector<std::string> commands;
    std::vector<std::string> popupCommands;
    std::vector<std::string> toolBarCommands;
  };
  Command& Find(const std::string& id);
  void BindKey(const std::string& id, const QKeySequence& key);
  void RefreshScope(const std::string& name, int depth);
  void FillMenu(QMenu* menu, const std::string& name, bool popup,
                std::initializer_list<const char*> ids);

  QWidget* FWindow;
  std::map<std::string, Command> FCommands;
  std::vector<std::string> FOrder;
  std::map<std::string, Scope> FScopes;
  std::map<std::string, QMenu*> FMenus;
  std::function<bool()> FWritable;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_COMMAND_TABLE_H_
