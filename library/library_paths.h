// Where a library's files live.
//
// Every library and help file name is derived from one base path (the executable's path, or the
// outline file a user names) by DerivePath: when the file name ends in a dot and three
// characters, those three characters are replaced by the extension ("X.EXE" -> "X.tre");
// otherwise a dot and the extension are appended ("veltrane" -> "veltrane.tre").
#ifndef VELTRANE_LIBRARY_LIBRARY_PATHS_H_
#define VELTRANE_LIBRARY_LIBRARY_PATHS_H_

#include <filesystem>
#include <string_view>

namespace veltrane {

std::filesystem::path DerivePath(const std::filesystem::path& base, std::string_view extension);

// The files of one library, all derived from the same base by DerivePath with the extension
// shown ("X.EXE" -> "X.tre", "X.tre.new", "X.commit", "X.lck", ...).
struct LibraryPaths {
  std::filesystem::path outline;     // "tre"
  std::filesystem::path index;       // "idx"
  std::filesystem::path data;        // "dat"
  std::filesystem::path compaction;  // "tmp": the new data file while compacting
  std::filesystem::path newOutline;  // "tre.new": outline being committed
  std::filesystem::path newIndex;    // "idx.new": index being committed
  std::filesystem::path commit;      // "commit": commit marker, its presence means "roll forward"
  std::filesystem::path lock;        // "lck": held while a program has the library open

  static LibraryPaths FromBase(const std::filesystem::path& base);
};

// The library a program at exePath opens: beside the executable, unless that folder cannot be
// written and holds no library yet, in which case it lives in userDataDir (created on demand).
std::filesystem::path ChooseLibraryBase(const std::filesystem::path& exePath,
                                        const std::filesystem::path& userDataDir);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_LIBRARY_PATHS_H_
