/*
 * Converts file names between QString and std::filesystem::path, with the branch chosen at compile
 * time by the path's native character type.
 */
#include "text/local_path.h"

#include <string>
#include <type_traits>

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace veltrane {

std::filesystem::path LocalPath(const QString& path) {
  // Outside a template the discarded branch is still compiled, so both must stay valid on every
  // platform.
  if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
    return std::filesystem::path(path.toStdWString());
  } else {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
  }
}

QString DisplayPath(const std::filesystem::path& path) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
    return QDir::toNativeSeparators(QString::fromStdWString(path.wstring()));
  } else {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path.string())));
  }
}

}  // namespace veltrane
