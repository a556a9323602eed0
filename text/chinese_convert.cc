/*
 * Decodes stored bytes to a QString, passes runs of it through a converter and encodes the result.
 * ConvertChinese gets the converter from Open, then cuts the text at escaped bytes, which it
 * copies unchanged, and at line breaks once a piece is long enough; AppendConverted takes each run
 * through UTF-8 and back. The converters are shared by the whole process, and their lock guards
 * opening them, not converting with them. A tables folder set after a conversion was first tried
 * has no effect on it.
 */
#include "text/chinese_convert.h"

#include <array>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "text/codepage.h"

#if defined(VELTRANE_HAVE_OPENCC)
#include <opencc.h>
#else
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QDir>

#include "text/chinese_tables.h"
#endif

namespace veltrane::text {
namespace {

std::string& TablesFolder() {
  static std::string folder;
  return folder;
}

#if defined(VELTRANE_HAVE_OPENCC)
using Handle = opencc_t;
#else
using Handle = const ChineseTables*;
#endif

// One converter per configuration, opened on first use and kept: loading a configuration reads
// its dictionaries, which takes longer than converting a chapter.
struct Converters {
  std::mutex lock;
  std::array<Handle, 4> handles{};
  // Set before loading, whatever the outcome: a failed load is not repeated, and later calls get
  // the text kept in errors.
  std::array<bool, 4> tried{};
  std::array<std::string, 4> errors;
#if !defined(VELTRANE_HAVE_OPENCC)
  std::array<std::unique_ptr<ChineseTables>, 4> tables;
#endif
};

Converters& AllConverters() {
  static Converters converters;
  return converters;
}

Handle Open(ChineseConversion conversion, std::string* error) {
  Converters& all = AllConverters();
  const size_t i = size_t(conversion);
  std::lock_guard<std::mutex> guard(all.lock);
  if (!all.tried[i]) {
    all.tried[i] = true;
#if defined(VELTRANE_HAVE_OPENCC)
    opencc_t handle = opencc_open(ChineseConversionConfig(conversion));
    // OpenCC reports failure as -1, not null; the handle then stays null, which is what the test
    // after the loading checks in both builds.
    if (handle == reinterpret_cast<opencc_t>(-1)) {
      all.errors[i] = std::string("Cannot load the conversion ") +
                      ChineseConversionConfig(conversion) + ": " + opencc_error();
    } else {
      all.handles[i] = handle;
    }
#else
    std::string folder = TablesFolder();
    // applicationDirPath needs an application object; without one the folder stays empty and the
    // dictionary names are relative to the current directory.
    if (folder.empty() && QCoreApplication::instance() != nullptr) {
      folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("opencc")).toStdString();
    }
    std::string reason;
    // The char8_t cast makes path read the bytes as UTF-8; plain char would mean the narrow system
    // encoding on Windows.
    all.tables[i] = ChineseTables::Load(
        conversion, std::filesystem::path(reinterpret_cast<const char8_t*>(folder.c_str())), &reason);
    if (all.tables[i] == nullptr) {
      all.errors[i] = std::string("Cannot load the conversion ") +
                      ChineseConversionConfig(conversion) + ": " + reason;
    } else {
      all.handles[i] = all.tables[i].get();
    }
#endif
  }
  if (all.handles[i] == nullptr) *error = all.errors[i];
  return all.handles[i];
}

// A character the decoder made of a byte that is not valid GB18030 (U+DC80..U+DCFF standing
// alone); everything else is converted.
bool IsEscapedByte(const QString& text, qsizetype i) {
  // A low surrogate after a high one is half of a valid pair: U+20000 is D840 DC00, and its DC00
  // gives false here.
  const QChar c = text[i];
  return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
}

// The run must hold no escaped byte: a lone surrogate has no UTF-8 form, so toUtf8 would not keep
// it.
void AppendConverted(Handle handle, QStringView run, QString& out) {
  if (run.isEmpty()) return;
  const QByteArray utf8 = run.toUtf8();
#if defined(VELTRANE_HAVE_OPENCC)
  char* converted = opencc_convert_utf8(handle, utf8.constData(), size_t(utf8.size()));
  if (converted == nullptr) {  // OpenCC gives up only on input it cannot read: keep it
    out += run;
    return;
  }
  out += QString::fromUtf8(converted);
  opencc_convert_utf8_free(converted);
#else
  const std::string converted = handle->Convert(std::string_view(utf8.constData(), size_t(utf8.size())));
  out += QString::fromUtf8(converted.data(), qsizetype(converted.size()));
#endif
}

}  // namespace

void SetChineseTablesFolder(const std::string& utf8Folder) { TablesFolder() = utf8Folder; }

const char* ChineseConversionConfig(ChineseConversion conversion) {
  switch (conversion) {
    case ChineseConversion::kSimplifiedToTraditional: return "s2t.json";
    case ChineseConversion::kTraditionalToSimplified: return "t2s.json";
    case ChineseConversion::kSimplifiedToTaiwan: return "s2tw.json";
    case ChineseConversion::kTaiwanToSimplified: return "tw2s.json";
  }
  return "s2t.json";
}

// stored must not point into out, which is cleared before stored is decoded.
bool ConvertChinese(ChineseConversion conversion, std::string_view stored, std::string& out,
                    std::string* error, const ConvertProgress& progress) {
  out.clear();
  error->clear();
  Handle handle = Open(conversion, error);
  if (handle == nullptr) return false;
  const QString text = DecodeStored(stored);
  QString result;
  result.reserve(text.size());
  // Pieces of about kPiece characters, each ending after a line break (or at the end).
  constexpr qsizetype kPiece = 64 * 1024;
  // Characters from runStart on are not converted yet; pieceEnd is the last cut at a line break.
  // An escaped byte moves only runStart, so it does not restart the piece's count. With pieceEnd
  // 0, a line break at index 65535 ends a piece (65536 characters), one at 65534 does not.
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
  // The tail after the last cut gets no progress call; it is empty when the text ended on a cut.
  AppendConverted(handle, QStringView(text).mid(runStart), result);
  out = EncodeStored(result);
  return true;
}

}  // namespace veltrane::text
