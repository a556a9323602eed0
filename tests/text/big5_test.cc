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
  EXPECT_EQ(Big5Char(0x8140), 0u);         // user-defined: kept as bytes
  EXPECT_EQ(Big5Char(0xA47F), 0u);         // no such code
  EXPECT_EQ(DecodeBig5("a\xA4\xA4\x81\x40\xFA\x40\xA4"),
            QString::fromUtf8("a中") + QChar(0xDC81) + '@' + QString::fromUcs4(U"\U00020547") +
                QChar(0xDCA4));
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
