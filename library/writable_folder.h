// Whether this program may create files in a folder (the library beside the executable).
#ifndef VELTRANE_LIBRARY_WRITABLE_FOLDER_H_
#define VELTRANE_LIBRARY_WRITABLE_FOLDER_H_

#include <filesystem>

namespace veltrane {

bool IsWritableFolder(const std::filesystem::path& folder);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_WRITABLE_FOLDER_H_
