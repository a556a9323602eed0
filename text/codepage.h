// The one boundary between stored bytes and Unicode.
//
// Library files hold GB18030 (a superset of GBK: every GBK text is byte-identical). Decoding is
// lossless: a byte that does not start a valid GB18030 character decodes to the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF) and encodes back to that same byte, so texts written under
// another code page survive load -> edit -> save unchanged.
//
// "Valid" means: a one-byte character 00-7F, a two-byte character (lead 81-FE, trail 40-7E or
// 80-FE) or a four-byte character (81-FE 30-39 81-FE 30-39) that the GB18030 mapping gives a
// character which it encodes back to the very same bytes. Anything else (0x80, 0xFF, a lead byte
// cut off at the end, an unassigned four-byte code) is escaped byte by byte.
//
// Encoding writes every character in GB18030, so that the bytes read back as the characters
// written. A lone surrogate U+DC80..U+DCFF becomes its byte again while that byte stands alone;
// where it would pair with the bytes after it into another character (an edit put it beside
// them), it is written as U+FFFD instead. Any other lone surrogate (half of a character, which
// no decoder here produces) is written as U+FFFD too: never a byte of it, never a '?'.
//
// The mapping is the project's own (text/gb18030.h, tables generated from ICU's), the same on
// every platform; the conversions are plain table loops, safe to call from any thread.
#ifndef VELTRANE_TEXT_CODEPAGE_H_
#define VELTRANE_TEXT_CODEPAGE_H_

#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringView>

#include "text/line_ends.h"

namespace veltrane::text {

QString DecodeStored(std::string_view bytes);
std::string EncodeStored(QStringView text);

// Number of bytes text occupies in the stored form, i.e. EncodeStored(text).size(), without
// encoding it. Line breaks count as they stand (a CR LF in text counts two).
int64_t StoredLength(QStringView text);

// The longest start of text whose stored form takes at most maxBytes bytes, cut between whole
// characters: a character (a surrogate pair is one) that would not fit whole is left out.
QStringView StoredPrefix(QStringView text, int64_t maxBytes);

// The editor's form of a text: the same characters with "\n" between lines, as a plain-text
// editor holds them. Stored texts have CR LF between lines.
//
// StoredToEditor decodes like DecodeStored and turns every line break (CR LF, a lone CR, LF) into
// "\n". EditorToStored encodes like EncodeStored and writes every line break as CR LF: "\n", and
// also "\r\n", a lone "\r", U+2028 and U+2029 should one be there (a text document's block text
// holds U+2028 where the user typed Shift+Enter). EditorStoredLength(text) is
// EditorToStored(text).size() without encoding: the length the status bar shows.
//
// In both directions the four characters a text document takes for structure (U+2028, U+2029,
// U+FDD0, U+FDD1) are held in the editor's form as the stand-ins of editor_form.h.
QString StoredToEditor(std::string_view bytes);
std::string EditorToStored(QStringView text);
int64_t EditorStoredLength(QStringView text);

// StoredToEditor that also lists, in ends, each line end that is not CR LF (a lone CR, a lone
// LF), so that EditorToStored with that list writes each line's end back as it was: the lines
// of the editor's text (between "\n", U+2029, a CR LF or a lone CR; U+2028 is a break the user
// made within a line and ends in CR LF) are numbered from 0 and line n ends as the entry for n
// says, CR LF where there is none. Entries must be in ascending order of lines.
QString StoredToEditor(std::string_view bytes, LineEnds* ends);

// The units of an editor's text (a line of it, say) that storing writes as U+FFFD, ascending;
// none for most texts (this looks for surrogates first). Replacing them by U+FFFD makes the
// text read back exactly as it stands.
std::vector<qsizetype> UnitsStoredAsReplacement(QStringView text);
std::string EditorToStored(QStringView text, std::span<const LineEndAt> ends);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CODEPAGE_H_
