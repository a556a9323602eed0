#include "library/writable_folder.h"

#include <windows.h>

#include <string>

namespace veltrane {

// The read-only attribute says nothing about a folder's permissions (Program Files has none set),
// so try: create a probe file that the system deletes again when its handle closes.
bool IsWritableFolder(const std::filesystem::path& folder) {
  const std::filesystem::path probe =
      folder / (L"~veltrane-probe-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp");
  const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

bool IsWritableFile(const std::filesystem::path& file) {
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

}  // namespace veltrane
