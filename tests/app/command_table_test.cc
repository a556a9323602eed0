// The command table: keys and Run act as the menu's opening plus the entry, the read-only rule
// reaches every place, scopes open what they include first; and every command of the window
// is reachable from its menus.
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

// Drives a CommandTable over a real window and records in one log which scope openings and
// handlers ran, so tests can check both order and absence. The three rows cover an enabling rule,
// a writing command and a computed label. canRun and writable are read inside lambdas each time
// those are called, so flipping a field is enough to change the answer. window must stay declared
// before table, which is constructed with its address. The last test turns to the real main form
// instead.
struct TableFixture {
  QMainWindow window;
  CommandTable table{&window};
  std::vector<std::string> log;
  bool canRun = false;
  bool writable = true;

  TableFixture() {
    table.SetWritable([this] { return writable; });
    table.Add({
        {.id = "a.rule", .caption = "甲(&A)", .key = QKeySequence(Qt::Key_F9),
         .handler = [this] { log.push_back("rule"); }, .keyScope = "menu",
         .enabled = [this] { return canRun; }},
        {.id = "a.writes", .caption = "乙", .icon = "save", .hint = "乙按钮", .popupCaption = "乙项",
         .handler = [this] { log.push_back("writes"); }, .writes = true},
        {.id = "a.label", .caption = "丙", .key = QKeySequence(Qt::CTRL | Qt::Key_K),
         .label = [this] { return QString::fromUtf8("丙") + QString::number(log.size()); }},
    });
    // outer gets its opening only on the next line, yet the tests find it logged first: an include
    // is opened ahead of the scope that names it.
    table.SetScopeOpening("menu", {"outer"}, [this] { log.push_back("menu opened"); });
    table.SetScopeOpening("outer", {}, [this] { log.push_back("outer opened"); });
    table.BuildMenu("menu", "菜单", window.menuBar(), {"a.rule", "-", "a.writes", "a.label"});
    table.BuildPopup("popup", {"a.writes"});
  }
};

TEST(CommandTableTest, RunActsAsTheKeyScopeOpeningThenTheEnabledEntry) {
  TableFixture f;
  EXPECT_FALSE(f.table.Run("a.rule")) << "its rule says no";
  // The openings are logged although the rule refused, so a refused Run still has their side
  // effects; only the handler is held back.
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer opened", "menu opened"}));
  f.canRun = true;
  f.log.clear();
  EXPECT_TRUE(f.table.Run("a.rule"));
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer opened", "menu opened", "rule"}));
  EXPECT_TRUE(f.table.Run("a.writes")) << "no rule, no scope: as it stands";
}

TEST(CommandTableTest, ReadOnlyTurnsOffEveryPlaceOfAWritingCommandAtEachRefresh) {
  TableFixture f;
  QAction* tool = f.table.Entry("a.writes", CommandPlace::kToolBar);
  QAction* popup = f.table.Entry("a.writes", CommandPlace::kPopup);
  EXPECT_EQ(tool->text(), QString::fromUtf8("乙按钮"));
  EXPECT_EQ(tool->toolTip(), QString::fromUtf8("乙按钮"));
  EXPECT_EQ(popup->text(), QString::fromUtf8("乙项"));
  f.writable = false;
  // Refreshing just the popup also brings the menu and toolbar entries up to date, as the loop
  // below checks.
  f.table.Refresh("popup");
  for (QAction* entry : {f.table.Entry("a.writes"), tool, popup}) EXPECT_FALSE(entry->isEnabled());
  EXPECT_FALSE(f.table.Run("a.writes"));
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.table.Entry("a.label")->isEnabled()) << "a command that does not write stays";
}

TEST(CommandTableTest, LabelsAndKeysMakeTheMenuCaption) {
  TableFixture f;
  const QString tab = QStringLiteral("\t");
  EXPECT_EQ(f.table.Entry("a.rule")->text(), QString::fromUtf8("甲(&A)") + tab + "F9");
  // The label callback would give 丙0 for the empty log, so this shows that the plain caption
  // stands until a refresh asks for the label.
  EXPECT_EQ(f.table.Entry("a.label")->text(), QString::fromUtf8("丙") + tab + "Ctrl+K");
  f.log = {"x", "y"};
  f.table.Refresh("menu");
  EXPECT_EQ(f.table.Entry("a.label")->text(),
            QString::fromUtf8("丙4") + tab + "Ctrl+K");  // two logged, two scopes opened
}

TEST(CommandTableDeathTest, AnUnknownOrRepeatedIdIsAFaultOfTheProgram) {
  TableFixture f;
  EXPECT_DEATH(f.table.Entry("a.missing"), "no command \"a.missing\"");
  EXPECT_DEATH(f.table.Add(CommandRow{.id = "a.rule", .caption = "又"}), "listed twice");
}

// Walks submenus depth first. Entries with an empty object name are skipped, so a command counts
// as shown only if its action carries the id as object name. menu must not be null.
void CollectIds(const QMenu* menu, std::set<std::string>* ids) {
  for (const QAction* a : menu->actions()) {
    if (a->menu() != nullptr) CollectIds(a->menu(), ids);
    if (!a->objectName().isEmpty()) ids->insert(a->objectName().toStdString());
  }
}

using MainFormCommandsTest = MainFormTest;

TEST_F(MainFormCommandsTest, EveryCommandOfTheWindowIsInItsMenus) {
  Open();
  std::set<std::string> inMenus;
  for (const QAction* top : form->menuBar()->actions()) CollectIds(top->menu(), &inMenus);
  for (const std::string& id : form->Commands().Ids()) {
    // A set counts 0 or 1, so a command shown in two menus passes as well.
    EXPECT_EQ(inMenus.count(id), 1u) << id << " has a row but no menu shows it";
  }
}

}  // namespace
}  // namespace veltrane::testing
