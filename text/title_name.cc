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
  return EncodeStored(StoredPrefix(name, kMaxTitleNameBytes));
}

}  // namespace veltrane::text
