// The editor's commands in the main window on long texts (Qt's offscreen platform unless a
// display is given).
//
// Plain timing with repeats (the median); every figure is a ratio against a baseline measured in
// the same run:
//   transform_5mb  each selection transform on a 5 MB selection, through the window's handler and
//                  painted; against the editor replacing the same selection with the same,
//                  already transformed, text as one undo step, painted; at most 2x.
//   find_10mb      Find next in a 10 MB text, for a text that is not there (a failed search over
//                  all of it) and one near its end; against std::search over the same characters
//                  held in memory. QTextDocument::find is shown for comparison.
//   caret_5mb      the caret read-out after a key release in a 5 MB text (the release as the
//                  editor receives it, with the status bar painted), with the caret on an
//                  ordinary line and at the end of a single 5 MB line; against one frame (16 ms).
//
//   editor_bench [--repeats N]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/editor_commands/editor_commands.h"
#include "app/editor_commands/editor_search.h"
#include "app/main_form.h"
#include "app/message_boxes.h"
#include "app/window_settings/window_settings.h"
#include "bench/library_generator.h"
#include "bench/window_bench.h"
#include "dialogs/find_dialog.h"
#include "outline/title_view.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"
#include "text/transforms.h"

namespace veltrane {
namespace {
using namespace veltrane::testing;

namespace fs = std::filesystem;

// Counts the information boxes of failed searches; any other box ends the benchmark.
class BenchMessages : public bench::FailingMessages {
 public:
  void Information(const QString&, const QString&, Icon) override { ++informations; }
  int informations = 0;
};

using bench::Median;
using bench::Seconds;
using bench::Slowest;

// A library of three titles: 5 MB, 10 MB and a short text.
fs::path MakeLibrary(const fs::path& dir) {
  const fs::path outline = dir / "editor.tre";
  bench::TextGenerator generator(5);
  std::vector<bench::LibraryTitle> titles;
  int32_t number = 0;
  for (const int64_t bytes : {5 * 1024 * 1024, 10 * 1024 * 1024, 200}) {
    // Each call draws from the generator; a braced list is evaluated left to right.
    titles.push_back({generator.Title(0, ++number), generator.Text(bytes)});
  }
  bench::MakeLibrary(outline, titles);
  return outline;
}

void SelectTitle(TMainForm& form, int position) {
  OutlineOf(form)->SelectTitle(bench::TitleAt(form, position));
  QCoreApplication::processEvents();
}

// Puts text into the editor untimed, as a fresh edit with everything selected.
void ResetSelectedText(TMainForm& form, const QString& text) {
  EditorOf(form)->setPlainText(text);
  EditorOf(form)->selectAll();
  QCoreApplication::processEvents();
}

void TransformBench(TMainForm& form, int repeats) {
  SelectTitle(form, 0);
  // The text with "\n" between lines, as the transforms' results come decoded.
  const QString original = EditorOf(form)->toPlainText();
  const std::string stored = text::EditorToStored(original);
  const struct {
    const char* name;
    void (EditorCommands::*handler)();
    std::string (*transform)(std::string_view, int32_t);
  } cases[] = {
      {"compress", &EditorCommands::DelSpaceMenuItemClick,
       [](std::string_view s, int32_t) { return text::CompressSpaces(s); }},
      {"merge   ", &EditorCommands::CoalitionMenuItemClick,
       [](std::string_view s, int32_t) { return text::MergeLines(s); }},
      {"split   ", &EditorCommands::SplitMenuItemClick,
       [](std::string_view s, int32_t w) { return text::SplitLines(s, w); }},
  };
  for (const auto& c : cases) {
    const QString result = text::StoredToEditor(c.transform(stored, form.Settings().LineCount()));
    std::vector<double> measured, baseline;
    for (int i = 0; i < repeats; ++i) {
      ResetSelectedText(form, original);
      measured.push_back(Seconds([&] {
        (form.EditorPart().*c.handler)();
        form.repaint();
      }));
      const bool same = EditorOf(form)->toPlainText() == result;
      ResetSelectedText(form, original);
      baseline.push_back(Seconds([&] {
        QTextCursor cursor = EditorOf(form)->textCursor();
        cursor.beginEditBlock();
        cursor.insertText(result);
        cursor.endEditBlock();
        EditorOf(form)->setTextCursor(cursor);
        form.repaint();
      }));
      if (!same) {
        std::printf("transform_5mb %s: WRONG RESULT\n", c.name);
        return;
      }
    }
    const double m = Median(measured), b = Median(baseline);
    std::printf("transform_5mb %s  window %.1f ms, editor replacing the selection %.1f ms, "
                "ratio %.2f (limit 2)\n",
                c.name, m * 1e3, b * 1e3, m / b);
  }
  EditorOf(form)->document()->setModified(false);  // do not store the benchmark's edits
}

void FindBench(TMainForm& form, BenchMessages& messages, int repeats) {
  SelectTitle(form, 1);
  // A word near the end, found nowhere before it.
  const QString marker = QStringLiteral("Veltrane");
  QTextCursor at(EditorOf(form)->document());
  at.setPosition(EditorOf(form)->document()->characterCount() * 95 / 100);
  at.insertText(marker);
  EditorOf(form)->document()->setModified(false);
  const QString editorText = form.EditorText();
  const std::u16string text(editorText.utf16(), editorText.utf16() + editorText.size());
  form.EditorPart().FindMenuItemClick();
  FindDialogOf(form)->hide();
  QCoreApplication::processEvents();

  const struct {
    const char* name;
    QString what;
    bool matchCase;
  } cases[] = {
      {"missing, match case   ", QStringLiteral("Veltranf"), true},
      {"missing, any case     ", QStringLiteral("Veltranf"), false},
      {"missing, Chinese      ", QString::fromUtf8("不存在的词"), true},
      {"at 95%, match case    ", marker, true},
      {"at 95%, any case      ", marker, false},
  };
  for (const auto& c : cases) {
    FindDialogOf(form)->FindEdit->setText(c.what);
    FindDialogOf(form)->MatchCaseCheckBox->setChecked(c.matchCase);
    const std::u16string what(c.what.utf16(), c.what.utf16() + c.what.size());
    std::vector<double> measured, baseline, searchAlone, documentFind;
    size_t found = 0;
    for (int i = 0; i < repeats; ++i) {
      EditorOf(form)->moveCursor(QTextCursor::Start);
      QCoreApplication::processEvents();
      measured.push_back(Seconds([&] {
        form.EditorPart().FindNextMenuItemClick();
        form.repaint();
      }));
      baseline.push_back(Seconds([&] {
        found = size_t(std::search(text.begin(), text.end(), what.begin(), what.end()) -
                       text.begin());
      }));
      searchAlone.push_back(Seconds([&] {
        (void)FindForward(form.EditorText(), c.what, 0, {c.matchCase, false});
      }));
      documentFind.push_back(Seconds([&] {
        const QTextDocument::FindFlags flags =
            c.matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
        (void)EditorOf(form)->document()->find(c.what, 0, flags);
      }));
    }
    const int selected = EditorOf(form)->textCursor().selectionStart();
    const bool agrees = found == text.size() ? !EditorOf(form)->textCursor().hasSelection()
                                             : size_t(selected) == found;
    const double m = Median(measured), b = Median(baseline);
    std::printf("find_10mb   %s Find next %.1f ms, std::search %.1f ms, ratio %.2f; of which "
                "fetching the text and searching %.1f ms; QTextDocument::find %.1f ms%s\n",
                c.name, m * 1e3, b * 1e3, m / b, Median(searchAlone) * 1e3,
                Median(documentFind) * 1e3, agrees ? "" : " DISAGREES");
  }
  std::printf("find_10mb   (%d failed searches reported)\n", messages.informations);
}

void KeyRelease(QWidget* widget) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void CaretBench(TMainForm& form) {
  SelectTitle(form, 0);
  EditorOf(form)->setFocus();
  auto readOut = [&form](int position) {
    std::vector<double> times;
    for (int k = 0; k < 200; ++k) {
      QTextCursor cursor = EditorOf(form)->textCursor();
      cursor.setPosition(position + k);
      EditorOf(form)->setTextCursor(cursor);
      QCoreApplication::processEvents();
      times.push_back(Seconds([&] {
        KeyRelease(EditorOf(form));
        form.statusBar()->repaint();
      }));
    }
    return times;
  };
  const std::vector<double> lines = readOut(EditorOf(form)->document()->characterCount() / 2);
  // Everything selected, the caret at the end: the column counts back over the whole text.
  std::vector<double> all;
  for (int k = 0; k < 50; ++k) {
    EditorOf(form)->selectAll();
    QCoreApplication::processEvents();
    all.push_back(Seconds([&] {
      KeyRelease(EditorOf(form));
      form.statusBar()->repaint();
    }));
  }
  // The same text as one line, the caret near its end: the column counts the whole line.
  const QString merged = text::StoredToEditor(text::MergeLines(text::EditorToStored(form.EditorText())));
  EditorOf(form)->setPlainText(merged);
  const std::vector<double> oneLine = readOut(int(merged.size()) - 201);
  const QString status = form.StatusPanelText(0) + QLatin1Char(' ') + form.StatusPanelText(1) +
                         QLatin1Char(' ') + form.StatusPanelText(2);
  std::printf("caret_5mb   key release with read-out, ordinary lines %.3f ms (slowest %.3f ms), "
              "%.1f%% of a 16 ms frame\n",
              Median(lines) * 1e3, Slowest(lines) * 1e3, Median(lines) * 1e3 / 16 * 100);
  std::printf("caret_5mb   everything selected %.3f ms (slowest %.3f ms), %.1f%% of a frame\n",
              Median(all) * 1e3, Slowest(all) * 1e3, Median(all) * 1e3 / 16 * 100);
  std::printf("caret_5mb   at the end of one 5 MB line %.3f ms (slowest %.3f ms), %.1f%% of a "
              "frame; status shows %s\n",
              Median(oneLine) * 1e3, Slowest(oneLine) * 1e3, Median(oneLine) * 1e3 / 16 * 100,
              status.toLocal8Bit().constData());
  EditorOf(form)->document()->setModified(false);
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  veltrane::bench::WindowBenchApp app(argc, argv);
  const int repeats = app.Option("--repeats", 5);
  const std::filesystem::path outline = veltrane::MakeLibrary(app.Folder());
  veltrane::BenchMessages messages;
  std::unique_ptr<veltrane::TMainForm> form = veltrane::bench::ShowWindow(outline, &messages);
  veltrane::TransformBench(*form, repeats);
  veltrane::FindBench(*form, messages, repeats);
  veltrane::CaretBench(*form);
  veltrane::bench::CloseWindow(std::move(form));
  return 0;
}
