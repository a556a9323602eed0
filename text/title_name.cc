#include "text/title_name.h"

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

}  // namespace veltrane::text
