// The title a text file gets when it is appended to the library, and the file name a title's
// text is exported under.
#ifndef VELTRANE_TEXT_TITLE_NAME_H_
#define VELTRANE_TEXT_TITLE_NAME_H_

#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace veltrane::text {

// Longest title ExtractTitleName gives, in stored bytes.
inline constexpr int kMaxTitleNameBytes = 255;

// The file name of path (what follows the last '/' or '\', so that names typed Windows-style work
// too) up to its first '.', in the stored form, cut to at most kMaxTitleNameBytes bytes at a
// character boundary. The scan is over characters, so no byte of a Chinese character is ever
// taken for a separator. "C:\t\a.b.txt" gives "a"; a name that starts with a dot gives "".
std::string ExtractTitleName(QStringView path);

// The same for a path as the file system holds it (bytes, as a command line gets them): a name
// that is valid UTF-8 is read as UTF-8; any other (GBK or Big5 from an old archive, stray bytes)
// in the encoding detection finds for it, losslessly, so no byte of it is lost or replaced.
std::string ExtractTitleNameFromBytes(std::string_view path);

// The name Export proposes for a title's text: the title with ".txt", where every character a
// file name cannot hold on Windows or Linux (\ / : * ? " < > |, control characters) becomes "_",
// spaces and dots at the end are dropped (Windows drops them itself), a device name of Windows
// (CON, NUL, COM1, ...) gets a "_", and a long title is cut so that the name stays within 200
// UTF-8 bytes at a character boundary. A title left empty gives "未命名.txt".
QString ExportFileName(QStringView title);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_TITLE_NAME_H_
