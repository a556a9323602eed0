#include "text/editor_form.h"

#include <algorithm>

namespace veltrane::text {

QString IncomingEditorText(QStringView text) {
  const auto changes = [](QChar c) {
    return c.unicode() == u'\0' || c.unicode() == u'\r' || c.isSurrogate() ||
           StandInFor(c.unicode()) != 0;
  };
  // Most text comes in as it is: no copy character by character then.
  if (std::none_of(text.begin(), text.end(), changes)) return text.toString();
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\0') continue;
    if (c == u'\r') {
      // Skipping the LF makes the pair one break: "\r\r\n" gives two, not three.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u'\n';
    } else if (const char16_t standIn = StandInFor(c)) {
      out += QChar(standIn);
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += QChar(c);
      out += text[++i];
    } else if (QChar::isSurrogate(c)) {
      out += QChar(0xFFFD);
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString OwnEditorText(QStringView selected) {
  QString out = selected.toString();
  for (QChar& c : out) {
    if (c.unicode() == 0x2029 || c.unicode() == 0x2028) c = u'\n';
  }
  return out;
}

QString OutgoingEditorText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == 0x2029 || c == 0x2028) {
      out += u'\n';
    } else if (const char16_t original = StandInOriginal(c)) {
      out += QChar(original);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace veltrane::text
