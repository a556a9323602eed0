// File names between Qt and std::filesystem::path: in the file system's own encoding on POSIX
// (QFile::encodeName), as wide characters on Windows (where a narrow path would go through the
// ANSI code page and lose every character outside it, Chinese ones included).
#ifndef VELTRANE_TEXT_LOCAL_PATH_H_
#define VELTRANE_TEXT_LOCAL_PATH_H_

#include <filesystem>

#include <QString>

namespace veltrane {

std::filesystem::path LocalPath(const QString& path);

// A path as the window shows it: decoded from the file system's own form (UTF-8 bytes on POSIX,
// wide characters on Windows; never through the ANSI code page), with the platform's separators
// ("C:\书库\a.tre" on Windows, where Qt and the library write "C:/书库/a.tre").
QString DisplayPath(const std::filesystem::path& path);

}  // namespace veltrane

#endif  // VELTRANE_TEXT_LOCAL_PATH_H_
