// Fuzzes the code page layer: any bytes decoded and encoded again come back byte for byte (bytes
// that are no GB18030 character are kept, not replaced), both through the plain conversion and
// the editor's form, so that loading and storing a text never changes what the user did not
// touch. The editor's form holds no character a text document takes for structure (those are
// held as stand-ins) and no CR: its lines are what the editor shows, one per "\n". And what
// the editor shows after text comes in (any UTF-16 units, halves of characters included, at
// any place between characters) is what storing it reads back: the same characters, except
// that a byte kept from the stored text that its new neighbour would pair with reads back as
// U+FFFD.
//
// Input: a byte choosing the place, a byte giving the number of UTF-16 units coming in (two
// bytes each, little-endian, next), then the stored bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "text/codepage.h"
#include "text/editor_form.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The editor's text with incoming inserted at a place chosen by `at` (never between the two
// halves of a character), as a paste or an input method puts it there.
QString Edited(const QString& editor, uint8_t at, const QString& incoming) {
  qsizetype place = editor.size() * at / 255;
  if (place > 0 && place < editor.size() && editor[place].isLowSurrogate() &&
      editor[place - 1].isHighSurrogate()) {
    --place;
  }
  QString edited = editor;
  edited.insert(place, veltrane::text::IncomingEditorText(incoming));
  return edited;
}

void CheckEditReadsBack(const QString& edited) {
  using namespace veltrane::text;
  const QString back = StoredToEditor(EditorToStored(edited));
  Check(back.size() == edited.size(), "an edited text reads back with another length");
  for (qsizetype i = 0; i < back.size(); ++i) {
    const char16_t shown = edited[i].unicode();
    const char16_t read = back[i].unicode();
    Check(read == shown || (shown >= 0xDC80 && shown <= 0xDCFF && read == 0xFFFD),
          "an edited text reads back as other characters than the editor showed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::text;
  if (size >= 2 && size >= 2 + 2 * size_t(data[1])) {
    QString incoming;
    for (size_t k = 0; k < data[1]; ++k) {
      incoming.append(QChar(char16_t(data[2 + 2 * k] | data[3 + 2 * k] << 8)));
    }
    const size_t skip = 2 + 2 * size_t(data[1]);
    const std::string_view stored(reinterpret_cast<const char*>(data) + skip, size - skip);
    CheckEditReadsBack(Edited(StoredToEditor(stored), data[0], incoming));
  }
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
