// Detection on a large set of real Chinese lines: every non-ASCII line of the fortune files
// Debian ships (fortunes-zh: classical poems, sayings, computing tips), saved in GBK, Big5 and
// UTF-8. The few lines it may miss are one or two characters long, where the bytes are
// ambiguous in earnest (tests/text/encoding_survey lists them).
#include <fstream>
#include <string>

#include <QDir>
#include <QString>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/encoding_detect.h"

namespace veltrane::text {
namespace {

constexpr const char* kFortunes = "/usr/share/games/fortunes";

bool IsAscii(const std::string& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(EncodingFortunesTest, NearlyEveryLineIsDetectedInEachEncoding) {
  const QStringList files = QDir(kFortunes).entryList({"*.u8"}, QDir::Files);
  if (files.isEmpty()) GTEST_SKIP() << "fortunes-zh is not installed";
  const bool big5 = QStringEncoder("Big5").isValid();
  struct Tally {
    TextEncoding encoding;
    int lines = 0;
    int hits = 0;
  } tallies[] = {{TextEncoding::kGb18030}, {TextEncoding::kBig5}, {TextEncoding::kUtf8}};
  for (const QString& name : files) {
    std::ifstream in((QString(kFortunes) + '/' + name).toStdString(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (IsAscii(line)) continue;
      for (Tally& t : tallies) {
        std::string bytes = line;
        if (t.encoding == TextEncoding::kGb18030) {
          // The program's own conversion: Qt has no GB18030 converter where it lacks ICU.
          bytes = EncodeStored(QString::fromUtf8(line));
        } else if (t.encoding != TextEncoding::kUtf8) {
          if (!big5) continue;
          QStringEncoder encoder("Big5", QStringConverter::Flag::Stateless);
          const QByteArray b = encoder.encode(QString::fromUtf8(line));
          if (encoder.hasError()) continue;  // a character the code page lacks
          bytes = b.toStdString();
        }
        ++t.lines;
        t.hits += DetectEncoding(bytes).FEncoding == t.encoding;
      }
    }
  }
  for (const Tally& t : tallies) {
    SCOPED_TRACE(EncodingName(t.encoding));
    if (t.lines == 0) continue;
    EXPECT_GE(t.hits * 1000, t.lines * 995) << t.hits << " of " << t.lines;
  }
  EXPECT_GT(tallies[0].lines, 10000);
}

}  // namespace
}  // namespace veltrane::text
