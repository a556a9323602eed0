#include <gtest/gtest.h>

#include "ebook/chinese_script.h"

namespace veltrane::ebook {
namespace {

TEST(ChineseScriptTest, TraditionalTextIsToldFromSimplified) {
  EXPECT_TRUE(LooksTraditional(u"這是我們的書，他說過會來。"));
  EXPECT_FALSE(LooksTraditional(u"这是我们的书，他说过会来。"));
  EXPECT_FALSE(LooksTraditional(u"山水人口"));  // the same in both: simplified
  EXPECT_FALSE(LooksTraditional(u""));
  // A quotation in the other script does not turn the book.
  EXPECT_FALSE(LooksTraditional(u"他写道：“這個”，然后说这个问题还没有解决，我们再来。"));
}

}  // namespace
}  // namespace veltrane::ebook
