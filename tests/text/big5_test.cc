#include "text/big5.h"

#include <QList>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "text/big5_table.h"

namespace veltrane::text {
namespace {

TEST(Big5Test, TableGivesTheCommonCodes) {
  EXPECT_EQ(Big5Char(0xA140), U'\u3000');  // ideographic space
  EXPECT_EQ(Big5Char(0xA440), U'一');
  EXPECT_EQ(Big5Char(0xA4A4), U'中');
  EXPECT_EQ(Big5Char(0xF9D5), U'龘');      // the last of the standard characters
  EXPECT_EQ(Big5Char(0xA3E1), U'€');       // the Hong Kong extension
  EXPECT_EQ(Big5Char(0xFA40), U'\U00020547');
  EXPECT_EQ(Big5Char(0xA3C0), 0u);         // unassigned
  EXPECT_EQ(Big5Char(0x8140), 0u);         // user-defined
  EXPECT_EQ(Big5Char(0xA47F), 0u);         // no such code
}

// What Big5 cannot read is U+FFFD, counted in bytes: never a byte that would pair with its
// neighbour in the stored form (81 40 is 丂 there). An ASCII byte after a lead is its own.
TEST(Big5Test, UnreadableCodesAreReplacementCharacters) {
  const QString r(QChar(0xFFFD));
  size_t unreadable = 0;
  EXPECT_EQ(DecodeBig5("a\xA4\xA4\x81\x40\xFA\x40\xA4", &unreadable),
            QString::fromUtf8("a中") + r + '@' + QString::fromUcs4(U"\U00020547") + r);
  EXPECT_EQ(unreadable, 2u);
  unreadable = 0;
  EXPECT_EQ(DecodeBig5("\x81\xA1x\x80\xA3\xC0", &unreadable), r + "x" + r + r);
  EXPECT_EQ(unreadable, 5u);
}

// The generated table is what the converter it came from says (where Qt has that converter);
// regenerate it with big5_table_gen when they part.
TEST(Big5Test, TableAgreesWithTheConverterItWasMadeFrom) {
  if (!QStringDecoder("Big5-HKSCS").isValid()) GTEST_SKIP() << "no Big5-HKSCS converter";
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const int index = Big5TableIndex(uint8_t(lead), uint8_t(trail));
      if (index < 0) continue;
      const char32_t c = kBig5Table[index];
      if (c == 0) continue;
      QStringDecoder decoder("Big5-HKSCS", QStringConverter::Flag::Stateless);
      const char pair[2] = {char(lead), char(trail)};
      const QString s = decoder.decode(QByteArrayView(pair, 2));
      ASSERT_EQ(s.toUcs4(), QList<uint>{uint(c)}) << std::hex << lead << ' ' << trail;
      ++checked;
    }
  }
  EXPECT_GT(checked, 13000);
}

}  // namespace
}  // namespace veltrane::text
