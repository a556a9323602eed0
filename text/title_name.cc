#include "text/title_name.h"

#include <QStringList>

#include "text/codepage.h"
#include "text/encoding_detect.h"
#include "text/file_encoding.h"

namespace veltrane::text {

std::string ExtractTitleName(QStringView path) {
  qsizetype start = 0;
  for (qsizetype i = path.size(); i > 0; --i) {
    if (path[i - 1] == u'/' || path[i - 1] == u'\\') {
      start = i;
      break;
    }
  }
  QStringView name = path.mid(start);
  if (qsizetype dot = name.indexOf(u'.'); dot >= 0) name = name.left(dot);
  return EncodeStored(StoredPrefix(name, kMaxTitleNameBytes));
}

std::string ExtractTitleNameFromBytes(std::string_view path) {
  // Only the name counts, and '/' is never part of a multi-byte character in any of the
  // encodings (a GBK character may end in '\\', so that one is looked for after decoding).
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // File systems hold names in UTF-8 nowadays: a name that is valid UTF-8 is taken as such, also
  // where its bytes could be GBK. Others are old names in GBK or Big5.
  TextEncoding encoding = TextEncoding::kUtf8;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (size_t i = 0; i < name.size();) {
    char32_t c;
    const int length = Utf8SequenceAt(p + i, name.size() - i, &c);
    if (length == 0) {
      encoding = DetectEncoding(name).FEncoding == TextEncoding::kBig5 ? TextEncoding::kBig5
                                                                        : TextEncoding::kGb18030;
      break;
    }
    i += size_t(length);
  }
  return ExtractTitleName(DecodeFileText(name, encoding));
}

QString ExportFileName(QStringView title) {
  // Leaves room for ".txt" and for a suffix the user adds, within the 255 bytes of a name.
  constexpr qsizetype kMaxNameBytes = 200;
  QString name;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < title.size(); ++i) {
    const bool pair = title[i].isHighSurrogate() && i + 1 < title.size() && title[i + 1].isLowSurrogate();
    QString ch = pair ? title.mid(i, 2).toString() : QString(title[i]);
    if (pair) ++i;
    const char16_t c = ch.front().unicode();
    if (c < 0x20 || c == 0x7F || QStringView(u"\\/:*?\"<>|").contains(ch.front()) ||
        (ch.size() == 1 && ch.front().isSurrogate())) {
      ch = QStringLiteral("_");
    }
    const qsizetype size = ch.toUtf8().size();
    if (bytes + size > kMaxNameBytes) break;
    bytes += size;
    name += ch;
  }
  while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'.')) name.chop(1);
  while (!name.isEmpty() && name.front() == u' ') name.remove(0, 1);
  if (name.isEmpty()) name = QString::fromUtf8("未命名");
  // Windows opens a device for these names, whatever follows them.
  static const QStringList kDevices = {
      QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
      QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
      QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
      QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
      QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
      QStringLiteral("LPT8"), QStringLiteral("LPT9")};
  const qsizetype dot = name.indexOf(u'.');
  const qsizetype stem = dot < 0 ? name.size() : dot;
  if (kDevices.contains(name.left(stem).trimmed(), Qt::CaseInsensitive)) name.insert(stem, u'_');
  return name + QStringLiteral(".txt");
}

}  // namespace veltrane::text
