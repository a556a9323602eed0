#include "text/chinese_convert.h"

#include <array>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "text/codepage.h"

#if defined(VELTRANE_HAVE_OPENCC)
#include <opencc.h>
#endif

namespace veltrane::text {
namespace {

#if defined(VELTRANE_HAVE_OPENCC)
// One converter per configuration, opened on first use and kept: loading a configuration reads
// its dictionaries, which takes longer than converting a chapter.
struct Converters {
  std::mutex lock;
  std::array<opencc_t, 4> handles{};
  std::array<bool, 4> tried{};
  std::array<std::string, 4> errors;
};

Converters& AllConverters() {
  static Converters converters;
  return converters;
}

opencc_t Open(ChineseConversion conversion, std::string* error) {
  Converters& all = AllConverters();
  const size_t i = size_t(conversion);
  std::lock_guard<std::mutex> guard(all.lock);
  if (!all.tried[i]) {
    all.tried[i] = true;
    opencc_t handle = opencc_open(ChineseConversionConfig(conversion));
    if (handle == reinterpret_cast<opencc_t>(-1)) {
      all.errors[i] = std::string("Cannot load the conversion ") +
                      ChineseConversionConfig(conversion) + ": " + opencc_error();
    } else {
      all.handles[i] = handle;
    }
  }
  if (all.handles[i] == nullptr) *error = all.errors[i];
  return all.handles[i];
}

// A character the decoder made of a byte that is not valid GB18030 (U+DC80..U+DCFF standing
// alone); everything else is converted.
bool IsEscapedByte(const QString& text, qsizetype i) {
  const QChar c = text[i];
  return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
}

void AppendConverted(opencc_t handle, QStringView run, QString& out) {
  if (run.isEmpty()) return;
  const QByteArray utf8 = run.toUtf8();
  char* converted = opencc_convert_utf8(handle, utf8.constData(), size_t(utf8.size()));
  if (converted == nullptr) {  // OpenCC gives up only on input it cannot read: keep it
    out += run;
    return;
  }
  out += QString::fromUtf8(converted);
  opencc_convert_utf8_free(converted);
}
#endif

}  // namespace

const char* ChineseConversionConfig(ChineseConversion conversion) {
  switch (conversion) {
    case ChineseConversion::kSimplifiedToTraditional: return "s2t.json";
    case ChineseConversion::kTraditionalToSimplified: return "t2s.json";
    case ChineseConversion::kSimplifiedToTaiwan: return "s2tw.json";
    case ChineseConversion::kTaiwanToSimplified: return "tw2s.json";
  }
  return "s2t.json";
}

bool ConvertChinese(ChineseConversion conversion, std::string_view stored, std::string& out,
                    std::string* error, const ConvertProgress& progress) {
  out.clear();
  error->clear();
#if defined(VELTRANE_HAVE_OPENCC)
  opencc_t handle = Open(conversion, error);
  if (handle == nullptr) return false;
  const QString text = DecodeStored(stored);
  QString result;
  result.reserve(text.size());
  // Pieces of about kPiece characters, each ending after a line break (or at the end).
  constexpr qsizetype kPiece = 64 * 1024;
  qsizetype runStart = 0;
  qsizetype pieceEnd = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsEscapedByte(text, i)) {
      AppendConverted(handle, QStringView(text).mid(runStart, i - runStart), result);
      result += text[i];
      runStart = i + 1;
    } else if (text[i] == QLatin1Char('\n') && i + 1 - pieceEnd >= kPiece) {
      AppendConverted(handle, QStringView(text).mid(runStart, i + 1 - runStart), result);
      runStart = pieceEnd = i + 1;
      if (progress && !progress(int64_t(pieceEnd), int64_t(text.size()))) {
        out.clear();
        return false;
      }
    }
  }
  AppendConverted(handle, QStringView(text).mid(runStart), result);
  out = EncodeStored(result);
  return true;
#else
  *error = std::string("Cannot load the conversion ") + ChineseConversionConfig(conversion) +
           ": this build has no OpenCC";
  return false;
#endif
}

}  // namespace veltrane::text
