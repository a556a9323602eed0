// Plain text files in and out of the library: Append and Import load them, Export writes them.
//
// Loading reads the file's encoding from its start:
//   - a UTF-8 byte order mark (EF BB BF), or UTF-16 little or big endian (FF FE / FE FF): that
//     encoding, without the mark;
//   - otherwise, bytes that are valid UTF-8 as a whole: UTF-8 (pure ASCII is the same either way);
//   - everything else: GB18030 (GBK) through DecodeStored, lossless for stray bytes.
// Every line break (CR LF, a lone CR, LF; also a CR at the very end) becomes CR LF in the stored
// form and "\n" in the editor's form. NUL characters are dropped and the text after them kept:
// stored texts end at a NUL, so one inside a text would cut it short on the next load.
//
// Saving writes the stored form as it is: GB18030 with CR LF between lines, no terminator, so
// that loading the file again gives back the same text. The file is replaced as a whole: the new
// content goes to a temporary file beside it first, so a failed save leaves the old file alone.
//
// Errors name the file: "Cannot open file %s" when it cannot be opened or read, "Cannot create
// file %s" when it cannot be created, "Cannot write file %s" when writing it fails; the system's
// reason is in Status::Reason().
#ifndef VELTRANE_TEXT_TEXT_FILE_H_
#define VELTRANE_TEXT_TEXT_FILE_H_

#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

#include "library/status.h"

namespace veltrane::text {

enum class TextFileEncoding { kGb18030, kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

TextFileEncoding DetectTextFileEncoding(std::string_view file_bytes);

// A file's content in the stored form, as described above.
std::string TextFileToStored(std::string_view file_bytes);

// Reads the file at path; on success *stored holds its text in the stored form, or *text in the
// editor's form (StoredToEditor of the stored form). On failure the output is left unchanged.
Status LoadTextFile(const QString& path, std::string* stored);
Status LoadTextFileForEditor(const QString& path, QString* text);

// Creates or replaces the file at path with the stored text, or with the editor's text converted
// by EditorToStored.
Status SaveTextFile(const QString& path, std::string_view stored);
Status SaveEditorTextFile(const QString& path, QStringView text);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_TEXT_FILE_H_
