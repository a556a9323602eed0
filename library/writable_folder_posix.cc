/*
 * Tests write permission with access(), creating and opening nothing.
 */
#include "library/writable_folder.h"

#include <unistd.h>

namespace veltrane {

bool IsWritableFolder(const std::filesystem::path& folder) {
  // access() checks against the real user ID, not the effective one.
  return ::access(folder.c_str(), W_OK) == 0;
}

bool IsWritableFile(const std::filesystem::path& file) {
  return ::access(file.c_str(), W_OK) == 0;
}

}  // namespace veltrane
