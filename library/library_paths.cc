#include "library/library_paths.h"

#include <string>
#include <system_error>

#include "library/reading_positions.h"
#include "library/writable_folder.h"

namespace veltrane {

namespace {

bool IsWritable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? IsWritableFolder(path) : IsWritableFile(path);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Whether this user could open the library at base for writing: a library made by another user
// (one run as root, say) beside the executable must not take the place of this user's own.
bool CanWriteLibraryAt(const std::filesystem::path& base) {
  std::filesystem::path folder = base.parent_path();
  if (folder.empty()) folder = ".";
  if (!IsWritable(folder)) return false;
  const LibraryPaths paths = LibraryPaths::FromBase(base);
  for (const std::filesystem::path* file : {&paths.outline, &paths.index, &paths.data, &paths.lock}) {
    if (Exists(*file) && !IsWritable(*file)) return false;
  }
  return true;
}

}  // namespace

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

bool IsLibraryFile(const LibraryPaths& paths, const std::filesystem::path& target) {
  std::filesystem::path positions = ReadingPositions::FileFor(paths.outline);
  std::filesystem::path positionsNew = positions;
  positionsNew += ".new";
  const std::filesystem::path* files[] = {&paths.outline,    &paths.index,      &paths.data,
                                          &paths.compaction, &paths.newOutline, &paths.newIndex,
                                          &paths.commit,     &paths.lock,       &positions,
                                          &positionsNew};
  std::error_code ec;
  const bool targetExists = std::filesystem::exists(target, ec);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
  for (const std::filesystem::path* file : files) {
    if (targetExists) {
      std::error_code same;
      if (std::filesystem::equivalent(target, *file, same) && !same) return true;
    } else {
      std::error_code other;
      const std::filesystem::path name = std::filesystem::weakly_canonical(*file, other);
      if (!ec && !other && name == resolved) return true;
      if (target.lexically_normal() == file->lexically_normal()) return true;
    }
  }
  return false;
}

std::filesystem::path InstalledDataFolder(const std::filesystem::path& exePath) {
  const std::filesystem::path folder = exePath.parent_path();
  if (folder.filename() != "bin") return {};
  std::filesystem::path shared = folder.parent_path() / "share" / "veltrane";
  std::error_code ec;
  if (!std::filesystem::is_directory(shared, ec)) return {};
  return shared;
}

bool LibraryMovedFromExeFolder(const std::filesystem::path& exePath,
                               const std::filesystem::path& base) {
  return InstalledDataFolder(exePath).empty() && base.parent_path() != exePath.parent_path();
}

std::filesystem::path ChooseLibraryBase(const std::filesystem::path& exePath,
                                        const std::filesystem::path& userDataDir) {
  const std::filesystem::path userBase = userDataDir / exePath.filename();
  if (InstalledDataFolder(exePath).empty()) {
    if (CanWriteLibraryAt(exePath)) return exePath;
    // A library beside a read-only executable (a CD, a share) is still the one to show, unless
    // this user already keeps one of their own.
    if (Exists(DerivePath(exePath, "tre")) && !Exists(DerivePath(userBase, "tre"))) return exePath;
  }
  // A failure to create the folder shows up when the library files cannot be created there.
  std::error_code ec;
  std::filesystem::create_directories(userDataDir, ec);
  return userBase;
}

}  // namespace veltrane
