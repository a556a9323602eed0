// A file name from Qt as a std::filesystem::path: in the file system's own encoding on POSIX
// (QFile::encodeName), as wide characters on Windows (where a narrow path would go through the
// ANSI code page and lose every character outside it, Chinese ones included).
#ifndef VELTRANE_TEXT_LOCAL_PATH_H_
#define VELTRANE_TEXT_LOCAL_PATH_H_

#include <filesystem>

#include <QString>

namespace veltrane {

std::filesystem::path LocalPath(const QString& path);

}  // namespace veltrane

#endif  // VELTRANE_TEXT_LOCAL_PATH_H_
