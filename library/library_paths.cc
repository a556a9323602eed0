#include "library/library_paths.h"

#include <string>
#include <system_error>

#include "library/writable_folder.h"

namespace veltrane {

std::filesystem::path DerivePath(const std::filesystem::path& base, std::string_view extension) {
  // UTF-8 both ways, so a name in Chinese survives on Windows too (a narrow string there is in
  // the ANSI code page).
  std::u8string name = base.filename().u8string();
  const size_t dot = name.rfind(u8'.');
  // "X.EXE": the three characters after the final dot give way to the extension. A name that is
  // only a dot and three characters (".abc") has no stem, so it keeps them and gets one appended.
  if (dot != std::u8string::npos && dot > 0 && dot + 4 == name.size()) {
    name.resize(dot + 1);
  } else {
    name += u8'.';
  }
  name.append(extension.begin(), extension.end());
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
