#include "text/title_name.h"

#include "text/codepage.h"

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

  // Keep whole characters (a surrogate pair is one) while they fit.
  int64_t bytes = 0;
  qsizetype kept = 0;
  while (kept < name.size()) {
    qsizetype units = name[kept].isHighSurrogate() && kept + 1 < name.size() &&
                              name[kept + 1].isLowSurrogate()
                          ? 2
                          : 1;
    int64_t length = StoredLength(name.mid(kept, units));
    if (bytes + length > kMaxTitleNameBytes) break;
    bytes += length;
    kept += units;
  }
  return EncodeStored(name.left(kept));
}

}  // namespace veltrane::text
