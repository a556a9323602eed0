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

// Whether writing the file target would write over one of the library's own files or their
// companions: outline, index and data file, the compaction file, the new outline and index, the
// commit marker, the lock and the reading places with its temporary file. An existing target is
// compared by file identity (device and file number), so another path, a hard link or a symbolic
// link to one of them is caught; a target that does not exist, by its resolved name.
bool IsLibraryFile(const LibraryPaths& paths, const std::filesystem::path& target);

// The folder of an installed program's shared files (PREFIX/share/veltrane) when exePath lies in
// the bin folder of such a prefix (PREFIX/bin/veltrane beside PREFIX/share/veltrane); empty for
// a build-tree or portable copy. Found from the executable's place, so a moved prefix still works.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& exePath);

// The library a program at exePath opens, named after the executable:
// - an installed program (InstalledDataFolder not empty) keeps it in userDataDir: a system
//   folder such as /usr/bin is never a user's library;
// - beside the executable when the running user can write there: the folder, and the library's
//   files and lock when they exist;
// - otherwise in userDataDir (created on demand), except that a library beside the executable is
//   still chosen (to be opened read-only) when userDataDir holds none.
std::filesystem::path ChooseLibraryBase(const std::filesystem::path& exePath,
                                        const std::filesystem::path& userDataDir);

// True when the library chosen for a program at exePath (base, from ChooseLibraryBase) is not
// where that program keeps it by design: a portable copy whose own folder could not take it.
// An installed program keeps it in the user's folder by design: nothing to tell.
bool LibraryMovedFromExeFolder(const std::filesystem::path& exePath,
                               const std::filesystem::path& base);

}  // namespace veltrane

#endif  // VELTRANE_LIBRARY_LIBRARY_PATHS_H_
