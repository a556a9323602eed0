// Fuzzes the code page layer: any bytes decoded and encoded again come back byte for byte (bytes
// that are no GB18030 character are kept, not replaced), both through the plain conversion and
// the editor's form, so that loading and storing a text never changes what the user did not
// touch. The editor's form holds no character a text document takes for structure (those are
// held as stand-ins) and no CR: its lines are what the editor shows, one per "\n".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "text/codepage.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const QString decoded = DecodeStored(bytes);
  Check(EncodeStored(decoded) == bytes, "decoding then encoding changed the bytes");
  Check(StoredLength(decoded) == int64_t(size), "the stored length is not the byte count");

  LineEnds ends;
  const QString editor = StoredToEditor(bytes, &ends);
  Check(EditorToStored(editor, ends) == bytes, "the editor's form stores other bytes");
  for (const QChar c : editor) {
    const char16_t u = c.unicode();
    Check(u != u'\r' && u != 0x2028 && u != 0x2029 && u != 0xFDD0 && u != 0xFDD1,
          "the editor's form holds a character the editor would take for a line break");
  }
  int64_t lines = 1;
  for (const QChar c : editor) lines += c == u'\n';
  for (const LineEndAt& end : ends) {
    Check(end.line >= 0 && end.line < lines, "a line end is listed for a line the text lacks");
  }
  // Without the list every line ends in CR LF: the length the status bar shows is that form's.
  Check(EditorStoredLength(editor) == int64_t(EditorToStored(editor).size()),
        "the editor's stored length is not the length of what it stores");
  Check(StoredToEditor(bytes) == editor, "the editor's form depends on asking for the line ends");
  return 0;
}
