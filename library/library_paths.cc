#include "library/library_paths.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace veltrane {

namespace {

bool IsWritableFolder(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::filesystem::path DerivePath(const std::filesystem::path& base, std::string_view extension) {
  std::string name = base.filename().string();
  const size_t dot = name.rfind('.');
  // "X.EXE": the three characters after the final dot give way to the extension. A name that is
  // only a dot and three characters (".abc") has no stem, so it keeps them and gets one appended.
  if (dot != std::string::npos && dot > 0 && dot + 4 == name.size()) {
    name.resize(dot + 1);
  } else {
    name += '.';
  }
  name += extension;
  std::filesystem::path derived = base;
  derived.replace_filename(name);
  return derived;
}

LibraryPaths LibraryPaths::FromBase(const std::filesystem::path& base) {
  LibraryPaths paths;
  paths.outline = DerivePath(base, "tre");
  paths.index = DerivePath(base, "idx");
  paths.data = DerivePath(base, "dat");
  paths.compaction = DerivePath(base, "tmp");
  paths.newOutline = DerivePath(base, "tre.new");
  paths.newIndex = DerivePath(base, "idx.new");
  paths.commit = DerivePath(base, "commit");
  paths.lock = DerivePath(base, "lck");
  return paths;
}

std::filesystem::path ChooseLibraryBase(const std::filesystem::path& exePath,
                                        const std::filesystem::path& userDataDir) {
  std::filesystem::path folder = exePath.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (IsWritableFolder(folder) || std::filesystem::exists(DerivePath(exePath, "tre"), ec)) {
    return exePath;
  }
  // A failure to create the folder shows up when the library files cannot be created there.
  std::filesystem::create_directories(userDataDir, ec);
  return userDataDir / exePath.filename();
}

}  // namespace veltrane
