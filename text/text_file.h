// Plain text files in and out of the library: Append and Import load them, Export writes them.
//
// Loading reads the file in the encoding the user chose, or in the one DetectEncoding
// (text/encoding_detect.h) finds: a BOM decides; otherwise UTF-16, UTF-8, GB18030/GBK or Big5 by
// what each reading yields. A GB18030 file's bytes are kept as they stand, also those that are
// no character, so a GBK file comes back byte for byte on export; in the other encodings bytes
// that are no character become U+FFFD (text/file_encoding.h), and the loading can say how many.
// Every line break (CR LF, a lone CR, LF; also a CR at the very end) becomes CR LF in the stored
// form and "\n" in the editor's form; every other character is kept as it is, U+2028 and U+2029
// too. NUL characters are dropped and the text after them kept: stored texts end at a NUL, so
// one inside a text would cut it short on the next load.
//
// Saving writes GB18030 (the stored form as it is, byte-identical), or UTF-8 with or without a
// BOM, with CR LF between lines and no terminator. The file is replaced as a whole: the new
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
#include "text/file_encoding.h"

namespace veltrane::text {

// A file's content in the stored form, read as encoding (kDetect: as detected); *unreadable
// (may be null) receives how many of its bytes are no character of the encoding used.
std::string TextFileToStored(std::string_view file_bytes,
                             TextEncoding encoding = TextEncoding::kDetect,
                             size_t* unreadable = nullptr);

// The first max_lines lines of a stored text in the editor's form.
QString StoredPreview(std::string_view stored, int max_lines);
// The first max_lines lines of the file's text in the editor's form, read as encoding, as they
// will be stored; file_bytes may be just the start of the file.
QString TextFilePreview(std::string_view file_bytes, TextEncoding encoding, int max_lines);

// Reads the file at path; on success *stored holds its text in the stored form, or *text in the
// editor's form (StoredToEditor of the stored form). On failure the output is left unchanged.
Status LoadTextFile(const QString& path, std::string* stored,
                    TextEncoding encoding = TextEncoding::kDetect);
Status LoadTextFileForEditor(const QString& path, QString* text,
                             TextEncoding encoding = TextEncoding::kDetect);

// Reads at most max_bytes from the start of the file (for a preview or detection).
Status ReadFileStart(const QString& path, size_t max_bytes, std::string* bytes);

enum class ExportEncoding { kGb18030, kUtf8, kUtf8Bom };

// The stored text in the export encoding. GB18030 is the stored form itself; UTF-8 writes each
// byte that is no GB18030 character (kept from a file that had it) as that byte.
std::string StoredToExport(std::string_view stored, ExportEncoding encoding);

// Creates or replaces the file at path with the stored text, or with the editor's text converted
// by EditorToStored.
Status SaveTextFile(const QString& path, std::string_view stored);
Status SaveEditorTextFile(const QString& path, QStringView text,
                          ExportEncoding encoding = ExportEncoding::kGb18030);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_TEXT_FILE_H_
