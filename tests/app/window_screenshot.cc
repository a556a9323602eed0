// Saves a picture of the main window, for the README:
//   window_screenshot OUT.png [LIBRARY.tre [TITLE_POSITION]]
// With VELTRANE_SCREENSHOT_READING set to 0, 1 or 2 it pictures the reading view instead, in
// its day, eye-care or night colours.
// Without a library it writes a small sample library of classical Chinese texts into a
// temporary folder. The title at TITLE_POSITION (pre-order, default: a chapter of the sample) is
// selected so that its text shows. Run it on a display or under Xvfb (scripts/screenshot.sh) so
// that fonts render as they do for users.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/reading_view/reading_controller.h"
#include "app/reading_view/reading_view.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "tests/app/window_probe.h"
#include "text/codepage.h"

using namespace veltrane::testing;

namespace {

struct SampleTitle {
  int depth;
  const char* title;
  const char* text;  // paragraphs separated by '\n'; empty: no text
};

const SampleTitle kSample[] = {
    {0, "唐诗选读", ""},
    {1, "静夜思", "　　李白\n\n　　床前明月光，疑是地上霜。\n　　举头望明月，低头思故乡。"},
    {1, "春晓", "　　孟浩然\n\n　　春眠不觉晓，处处闻啼鸟。\n　　夜来风雨声，花落知多少。"},
    {1, "登鹳雀楼", "　　王之涣\n\n　　白日依山尽，黄河入海流。\n　　欲穷千里目，更上一层楼。"},
    {0, "论语", ""},
    {1, "学而第一",
     "　　子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？”\n"
     "　　有子曰：“其为人也孝弟，而好犯上者，鲜矣；不好犯上，而好作乱者，未之有也。君子务本，"
     "本立而道生。孝弟也者，其为仁之本与！”\n"
     "　　子曰：“巧言令色，鲜矣仁！”\n"
     "　　曾子曰：“吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？”\n"
     "　　子曰：“道千乘之国，敬事而信，节用而爱人，使民以时。”\n"
     "　　子曰：“弟子入则孝，出则弟，谨而信，泛爱众，而亲仁。行有余力，则以学文。”"},
    {1, "为政第二",
     "　　子曰：“为政以德，譬如北辰，居其所而众星共之。”\n"
     "　　子曰：“诗三百，一言以蔽之，曰：‘思无邪’。”\n"
     "　　子曰：“吾十有五而志于学，三十而立，四十而不惑，五十而知天命，六十而耳顺，"
     "七十而从心所欲，不逾矩。”"},
    {0, "道德经", ""},
    {1, "第一章",
     "　　道可道，非常道；名可名，非常名。无名天地之始，有名万物之母。故常无欲，以观其妙；"
     "常有欲，以观其徼。此两者同出而异名，同谓之玄。玄之又玄，众妙之门。"},
    {1, "第八章",
     "　　上善若水。水善利万物而不争，处众人之所恶，故几于道。居善地，心善渊，与善仁，言善信，"
     "正善治，事善能，动善时。夫唯不争，故无尤。"},
    {0, "读书笔记", ""},
    {1, "待读书目", ""},
};
constexpr int kSampleSelected = 5;  // 学而第一

bool WriteSample(const std::filesystem::path& outline) {
  veltrane::LibraryStore store(nullptr, veltrane::LibraryPaths::FromBase(outline));
  veltrane::Status s = store.Open();
  veltrane::Outline& titles = store.GetOutline();
  std::vector<veltrane::Outline::Node*> parents;
  for (const SampleTitle& t : kSample) {
    parents.resize(size_t(t.depth));
    veltrane::Outline::Node* node = titles.Append(
        parents.empty() ? nullptr : parents.back(), veltrane::text::EncodeStored(QString::fromUtf8(t.title)));
    parents.push_back(node);
    store.SetCurrentNode(node);
    if (s.IsOk() && *t.text != '\0') {
      s = store.SaveTitleText(veltrane::text::EditorToStored(QString::fromUtf8(t.text)));
    }
  }
  if (s.IsOk()) s = store.SaveOutline();
  if (!s.IsOk()) std::fprintf(stderr, "%s\n", s.ToString().c_str());
  return s.IsOk();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  // Settings of its own: nothing of an earlier picture's (or the user's) is resumed.
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [LIBRARY.tre [TITLE_POSITION]]\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir dir;
  std::filesystem::path library;
  int position = kSampleSelected;
  if (argc > 2) {
    library = argv[2];
    position = argc > 3 ? std::atoi(argv[3]) : 0;
  } else {
    library = std::filesystem::path(dir.path().toStdString()) / "sample.tre";
    if (!WriteSample(library)) return 1;
  }

  veltrane::TMainForm form{library};
  form.show();
  QTimer::singleShot(300, [&] {
    veltrane::TitleModel* model = form.Session().Model();
    OutlineOf(form)->ExpandAllTitles();
    OutlineOf(form)->SelectTitle(model->IndexOf(model->GetOutline().AtPosition(position)));
    EditorOf(form)->setFocus();
    form.EditorPart().UpdateCaretStatus();
  });
  const char* reading = std::getenv("VELTRANE_SCREENSHOT_READING");
  if (reading != nullptr) {
    QTimer::singleShot(500, [&] {
      auto* controller = form.findChild<veltrane::ReadingController*>();
      controller->Preferences().theme = static_cast<veltrane::ReadingTheme>(std::atoi(reading) % 3);
      controller->Preferences().fullScreen = false;
      form.Commands().Run("view.reading");
      // No window manager under Xvfb to maximize it: the size of a small screen.
      controller->View()->setGeometry(0, 0, 1024, 640);
    });
  }
  int status = 1;
  QTimer::singleShot(1200, [&] {
    QWidget* shown = &form;
    if (reading != nullptr) shown = form.findChild<veltrane::ReadingController*>()->View();
    status = shown->grab().save(out) ? 0 : 1;
    form.close();
    app.quit();
  });
  app.exec();
  return status;
}
