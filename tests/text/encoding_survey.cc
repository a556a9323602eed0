// Compares encoding detectors on the table of cases and on every line of the Chinese fortune
// files (Debian's fortunes-zh) saved in GBK, Big5 and UTF-8: ours, ICU's ucsdet and uchardet.
// Prints one line per case and the hit rates. A tool for choosing and tuning, not a test.
//
//   encoding_survey [FORTUNE_FILE.u8 ...]   (default: /usr/share/games/fortunes/*.u8)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringEncoder>

#include <unicode/ucsdet.h>
#include <uchardet.h>

#include "text/encoding_detect.h"
#include "tests/text/encoding_cases.h"

namespace veltrane::text {
namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can be,
  // hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A detector's answer read as one of ours; ASCII-only answers match anything ASCII-compatible.
bool Matches(const std::string& answer, TextEncoding expected, bool ascii_only) {
  const std::string a = Lower(answer);
  // Pure ASCII reads the same in all of these, so the expected encoding is not looked at. An empty
  // answer counts as a hit too, as does any name that begins with iso-8859.
  if (ascii_only) return a.empty() || a == "ascii" || a == "utf-8" || a == "gb18030" || a.rfind("iso-8859", 0) == 0;
  switch (expected) {
    // GB18030 extends the two older sets, so a narrower name counts as right.
    case TextEncoding::kGb18030: return a == "gb18030" || a == "gbk" || a == "gb2312";
    case TextEncoding::kUtf8: return a == "utf-8";
    // A bare utf-16 leaves the byte order open and is accepted for either.
    case TextEncoding::kUtf16Le: return a == "utf-16le" || a == "utf-16";
    case TextEncoding::kUtf16Be: return a == "utf-16be" || a == "utf-16";
    case TextEncoding::kBig5: return a == "big5" || a == "big5-hkscs";
    default: return false;
  }
}

std::string Ours(const std::string& bytes) { return EncodingName(DetectEncoding(bytes).FEncoding); }

// ICU calls do nothing once status holds a failure, so one check after the detection covers the
// chain. The detector refers to bytes without copying them, and the match belongs to it, so the
// name is copied out before the close.
std::string Icu(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* detector = ucsdet_open(&status);
  ucsdet_setText(detector, bytes.data(), int32_t(bytes.size()), &status);
  const UCharsetMatch* match = ucsdet_detect(detector, &status);
  std::string name = match != nullptr && U_SUCCESS(status) ? ucsdet_getName(match, &status) : "";
  ucsdet_close(detector);
  return name;
}

std::string Uchardet(const std::string& bytes) {
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, bytes.data(), bytes.size());
  // Ends the input, which has to happen before the charset is asked for. The name belongs to the
  // detector and is copied before the delete.
  uchardet_data_end(detector);
  std::string name = uchardet_get_charset(detector);
  uchardet_delete(detector);
  return name;
}

// hits counts the table of cases only; hits on fortune lines are kept per encoding in Set.
struct Detector {
  const char* name;
  std::function<std::string(const std::string&)> detect;
  int hits = 0;
};

bool IsAscii(const std::string& bytes) {
  for (char c : bytes) {
    // A zero byte counts as non-ASCII: UTF-16 of plain English has only bytes below 0x80, such as
    // 61 00, and must not get the lenient match.
    if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace
}  // namespace veltrane::text

int main(int argc, char** argv) {
  using namespace veltrane::text;
  // Ours has to stay first: the listing of misses picks it by index 0.
  std::vector<Detector> detectors = {{"ours", Ours}, {"icu", Icu}, {"uchardet", Uchardet}};

  std::printf("%-50s %-10s", "case", "expected");
  for (const Detector& d : detectors) std::printf(" %-14s", d.name);
  std::printf("\n");
  const std::vector<DetectCase> cases = DetectCases();
  int counted = 0;
  for (const DetectCase& c : cases) {
    ++counted;
    std::printf("%-50s %-10s", c.name, EncodingName(c.expected));
    for (Detector& d : detectors) {
      const std::string answer = d.detect(c.bytes);
      const bool hit = Matches(answer, c.expected, IsAscii(c.bytes));
      d.hits += hit;
      // The sign and 13 columns fill the 14 columns of the heading.
      std::printf(" %s%-13s", hit ? "+" : "-", answer.c_str());
    }
    std::printf("\n");
  }
  std::printf("table hit rate:");
  for (const Detector& d : detectors) std::printf("  %s %d/%d", d.name, d.hits, counted);
  std::printf("\n\n");

  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) {
    for (const QString& f : QDir("/usr/share/games/fortunes").entryList({"*.u8"}, QDir::Files)) {
      files.push_back(("/usr/share/games/fortunes/" + f).toStdString());
    }
  }
  // VELTRANE_SURVEY_MISSES=1 lists the lines ours gets wrong.
  const bool show_misses = std::getenv("VELTRANE_SURVEY_MISSES") != nullptr;
  struct Set {
    TextEncoding encoding;
    int lines = 0;
    std::vector<int> hits = {};
  };
  Set sets[] = {{TextEncoding::kGb18030}, {TextEncoding::kBig5}, {TextEncoding::kUtf8}};
  // One counter per detector, in the same order, since both are indexed by k below.
  for (Set& s : sets) s.hits.assign(detectors.size(), 0);
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (IsAscii(line)) continue;  // the same in every encoding
      const QString text = QString::fromUtf8(line);
      for (Set& s : sets) {
        std::string bytes;
        if (s.encoding == TextEncoding::kUtf8) {
          bytes = line;
        } else {
          QStringEncoder encoder(s.encoding == TextEncoding::kBig5 ? "Big5" : "GB18030",
                                 QStringConverter::Flag::Stateless);
          const QByteArray b = encoder.encode(text);
          if (encoder.hasError()) continue;  // a character the code page lacks
          bytes = b.toStdString();
        }
        // Reached only when the conversion reported no error, so each encoding has its own total:
        // a line Big5 cannot hold still counts for UTF-8.
        ++s.lines;
        for (size_t k = 0; k < detectors.size(); ++k) {
          const std::string answer = detectors[k].detect(bytes);
          // ASCII lines were skipped above, so the strict comparison applies.
          const bool hit = Matches(answer, s.encoding, false);
          s.hits[k] += hit;
          if (!hit && k == 0 && show_misses) {
            // Shows the line as read from the file, not the converted bytes, which would be
            // unreadable next to UTF-8 output.
            std::printf("miss %s as %s: %s\n", EncodingName(s.encoding), answer.c_str(), line.c_str());
          }
        }
      }
    }
  }
  for (const Set& s : sets) {
    std::printf("fortune lines in %-8s %6d:", EncodingName(s.encoding), s.lines);
    for (size_t k = 0; k < detectors.size(); ++k) {
      // An encoding with no lines shows 0.0 instead of dividing by zero; 995 hits in 1000 lines
      // show 99.5.
      std::printf("  %s %5.1f%%", detectors[k].name, s.lines ? 100.0 * s.hits[k] / s.lines : 0.0);
    }
    std::printf("\n");
  }
  return 0;
}
