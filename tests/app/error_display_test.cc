/*
 * Pins down how a failure becomes the words a user reads. A Status is turned into text by
 * StatusText, ShowIfFailed passes failures to the message boxes, and ErrorDisplayText settles the
 * closing punctuation. The tests share no state, but the caption test depends on the name of the
 * running binary.
 */
#include "app/error_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "library/status.h"
#include "tests/app/main_form_fixture.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

TEST(ErrorDisplayTest, FullStopFollowsTheLastCharacter) {
  // The last character alone does not pick the stop: "a.tre" gains 。 after Chinese wording, while
  // 书 inside a path leaves an English message with a plain dot.
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Cannot open file /tmp/a.tre", "Cannot open file /tmp/a.tre."},
      {"Done.", "Done."},
      {"Cannot open file (No such file or directory)", "Cannot open file (No such file or directory)"},
      {"Stop!", "Stop!"},          // '!' sorts before '.'
      {"path/", "path/."},         // '/' sorts after '.'
      {"无法打开文件", "无法打开文件。"},
      {"无法打开文件 a.txt（没有权限）", "无法打开文件 a.txt（没有权限）"},
      {"是否替换它？", "是否替换它？"},
      {"无法打开文件 /tmp/a.tre", "无法打开文件 /tmp/a.tre。"},
      {"Cannot open file /书/a", "Cannot open file /书/a."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorDisplayText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
  }
}

TEST(ErrorDisplayTest, CaptionIsTheExecutableNameCapitalisedUpToTheFirstDot) {
  // This test runs as "app_test" ("app_test.exe" on Windows): the caption is "App_test".
#ifdef Q_OS_WIN
  const QString program = QStringLiteral("app_test.exe");
#else
  const QString program = QStringLiteral("app_test");
#endif
  // A renamed test binary stops here, before its caption is compared.
  ASSERT_EQ(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), program);
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("App_test"));
}

TEST(ErrorDisplayTest, StatusTextKeepsStoredTitlesReadable) {
  // The title goes into the message as stored bytes, whereas the path below is UTF-8, so
  // StatusText must read both.
  const std::string title = text::EncodeStored(QString::fromUtf8("第一章"));
  const Status status = Status::Corruption("Invalid level (2) for item \"" + title + "\"");
  EXPECT_EQ(StatusText(status), QString::fromUtf8("Invalid level (2) for item \"第一章\""));
  EXPECT_EQ(StatusText(Status::IOError("Cannot create file /tmp/库.tre", "Permission denied")),
            QString::fromUtf8("Cannot create file /tmp/库.tre (Permission denied)"));
}

TEST(ErrorDisplayTest, ShowIfFailedShowsOnlyFailures) {
  testing::RecordingMessages boxes;
  EXPECT_TRUE(ShowIfFailed(boxes, Status::Ok()));
  EXPECT_FALSE(ShowIfFailed(boxes, Status::NotFound("Cannot open file x")));
  // One entry proves the Ok status showed nothing, and makes errors[0] valid to read.
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], QStringLiteral("Cannot open file x"));
}

}  // namespace
}  // namespace veltrane
