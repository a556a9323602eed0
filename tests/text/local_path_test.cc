// Paths between Qt, the file system and the window: Chinese names survive both ways, and the
// window shows them with the platform's separators.
#include "text/local_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

namespace veltrane {
namespace {

TEST(DisplayPathTest, ChineseNamesComeBackWithThePlatformsSeparators) {
  for (const char* name : {"/users/nobody/应用数据/Veltrane/veltrane.tre", "/书库/第 1 卷(上)/a.txt",
                           "relative/路径"}) {
    SCOPED_TRACE(name);
    const QString path = QString::fromUtf8(name);
    const QString shown = DisplayPath(LocalPath(path));
    EXPECT_EQ(shown, QDir::toNativeSeparators(path));
#ifdef _WIN32
    EXPECT_FALSE(shown.contains(u'/'));
#endif
  }
}

}  // namespace
}  // namespace veltrane
