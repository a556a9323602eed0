// Whether this program may create files in a folder or write a file (the library beside the
// executable).
#ifndef VELTRANE_LIBRARY_WRITABLE_FOLDER_H_
#define VELTRANE_LIBRARY_WRITABLE_FOLDER_H_

#include <filesystem>

namespace veltrane {

bool IsWritableFolder(const std::filesystem::path& folder);
// Whether this program may open an existing file for writing (false when it does not exist).
bool IsWritableFile(const std::filesystem::path& file);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_WRITABLE_FOLDER_H_
