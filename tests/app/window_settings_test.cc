// The window's settings driven directly, on a frame of its own (a QMainWindow with a splitter of
// two panes, a tool bar and a status bar), not the program's window.
#include "app/window_settings/window_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include "app/command_table.h"
#include "app/font_points.h"
#include "app/message_boxes.h"
#include "app/reading_view/reading_controller.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/mem_env.h"
#include "tests/app/main_form_fixture.h"

namespace veltrane::testing {
namespace {

class NoMessages : public MessageBoxes {
 public:
  void ShowError(const QString&) override { ++errors; }
  Answer Question(const QString&, const QString&, Icon, Buttons) override { return Answer::kNo; }
  void Information(const QString&, const QString&, Icon) override {}
  int errors = 0;
};

constexpr int kDesignedLeftWidth = 150;

class SettingsWindow {
 public:
  SettingsWindow()
      : store(&env, LibraryPaths::FromBase(std::filesystem::path("/lib/lib.tre"))),
        boxes(&messages) {
    frame.resize(540, 400);
    splitter = new QSplitter(&frame);
    for (int i = 0; i < 2; ++i) {
      auto* pane = new QWidget(splitter);
      pane->setMinimumWidth(100);
      splitter->addWidget(pane);
    }
    frame.setCentralWidget(splitter);
    toolBar = frame.addToolBar(QStringLiteral("bar"));
    frame.statusBar();
    editor = new QPlainTextEdit(&frame);
    outline = new QTreeView(&frame);
    reading = new ReadingController(
        {.window = &frame, .store = &store, .editor = editor, .places = [] { return nullptr; },
         .readable = [] { return false; }, .showTitle = [](Outline::Node*) {}},
        &frame);
    table = new CommandTable(&frame);
    settings = new WindowSettings(
        {.frame = &frame, .splitter = splitter, .toolBar = [this] { return toolBar; },
         .editor = editor, .outline = outline, .reading = reading, .messages = &boxes,
         .designedLeftPaneWidth = [] { return kDesignedLeftWidth; }},
        &frame);
    settings->AddCommands(*table);
    frame.show();
  }

  MemEnv env;
  LibraryStore store;
  NoMessages messages;
  MessageBoxes* boxes;
  QMainWindow frame;
  QSplitter* splitter = nullptr;
  QToolBar* toolBar = nullptr;
  QPlainTextEdit* editor = nullptr;
  QTreeView* outline = nullptr;
  ReadingController* reading = nullptr;
  CommandTable* table = nullptr;
  WindowSettings* settings = nullptr;
};

using WindowSettingsTest = MainFormTest;  // for its settings folder of the test's own

// What one window saves, the next one reads back: its size, the left pane's width, the bars (and
// the View menu's check marks with them), auto-save, the line width and both fonts. The first run
// gives the designed left pane and the defaults.
TEST_F(WindowSettingsTest, WhatOneWindowSavesTheNextReadsBack) {
  {
    SettingsWindow first;
    ASSERT_TRUE(first.settings->LoadSettings().IsOk());
    EXPECT_EQ(first.splitter->sizes().value(0), kDesignedLeftWidth);
    EXPECT_TRUE(first.settings->AutoSave());
    EXPECT_EQ(first.settings->LineCount(), 70);
    first.frame.resize(640, 480);
    first.splitter->setSizes({200, 640 - 200 - first.splitter->handleWidth()});
    first.settings->ShowToolBar(false);
    first.settings->ShowStatusBar(false);
    first.settings->SetAutoSave(false);
    first.settings->SetLineCount(47);
    SetFontPoints(first.editor, 14);
    SetFontPoints(first.outline, 11);
    ASSERT_TRUE(first.settings->SaveSettings().IsOk());
  }
  SettingsWindow next;
  ASSERT_TRUE(next.settings->LoadSettings().IsOk());
  EXPECT_EQ(next.frame.size(), QSize(640, 480));
  EXPECT_EQ(next.splitter->sizes().value(0), 200);
  EXPECT_TRUE(next.toolBar->isHidden());
  EXPECT_FALSE(next.table->Entry("view.toolbar")->isChecked());
  EXPECT_TRUE(next.frame.statusBar()->isHidden());
  EXPECT_FALSE(next.table->Entry("view.status_bar")->isChecked());
  EXPECT_FALSE(next.settings->AutoSave());
  EXPECT_EQ(next.settings->LineCount(), 47);
  EXPECT_EQ(FontPoints(next.editor), 14);
  EXPECT_EQ(FontPoints(next.outline), 11);
  EXPECT_EQ(next.messages.errors, 0);
}

// The two toggles, by their commands: each hides its bar when shown and shows it when hidden,
// its check mark following.
TEST_F(WindowSettingsTest, TogglesFlipTheirBarAndCheckMark) {
  SettingsWindow w;
  struct Case {
    const char* id;
    QWidget* bar;
  };
  for (const Case& c :
       {Case{"view.toolbar", w.toolBar}, Case{"view.status_bar", w.frame.statusBar()}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(w.table->Run(c.id));
    EXPECT_TRUE(c.bar->isHidden());
    EXPECT_FALSE(w.table->Entry(c.id)->isChecked());
    ASSERT_TRUE(w.table->Run(c.id));
    EXPECT_FALSE(c.bar->isHidden());
    EXPECT_TRUE(w.table->Entry(c.id)->isChecked());
  }
}

}  // namespace
}  // namespace veltrane::testing
