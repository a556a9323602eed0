// Fuzzes the export's target: whatever path the user gives (another name of a library file, a
// symbolic or hard link to one, a companion file, ".." and "." on the way, a folder, a file of
// their own), an export never writes one of the library's files or their companions: every
// one of them keeps its bytes.
//
// The library and the links to its files lie in a folder of their own, made once; the export is
// run from that folder, so relative paths land there too; the next run of the target removes
// the folder. Input: a byte for the encoding, then
// one byte per path component (an index into kParts), a first byte of 0xFF making the path
// absolute.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "library/library_paths.h"
#include "library/reading_positions.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

constexpr const char* kParts[] = {
    "lib.tre", "lib.idx", "lib.dat", "lib.tmp", "lib.lck", "lib.pos", "lib.commit",
    "lib.tre.new", "lib.idx.new", "lib.pos.new", "LIB.DAT", "lib.dat.", "out.txt",
    "sym-dat", "sym-tre", "sym-folder", "hard-idx", "sub", ".", "..", "lib", "", "lib.dat/x"};

struct Library {
  fs::path folder;
  veltrane::LibraryPaths paths;
  std::map<fs::path, std::string> files;  // every file of the library with its bytes
  std::set<fs::path> entries;             // everything the folder held at the start
};

const Library& Setup() {
  static const Library library = [] {
    Library l;
    // One folder per process, named by its id; libFuzzer ends without running exit handlers,
    // so the folders of fuzzers that have ended are removed here.
    const fs::path root = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string prefix = "veltrane_export_fuzz_";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
    l.folder = root / (prefix + std::to_string(::getpid()));
    fs::remove_all(l.folder, ec);
    fs::create_directory(l.folder);
    l.paths = veltrane::LibraryPaths::FromBase(l.folder / "lib.exe");
    const fs::path positions = veltrane::ReadingPositions::FileFor(l.paths.outline);
    Write(l.paths.outline, "A\r\n\tB\r\n");
    Write(l.paths.index, std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8));
    Write(l.paths.data, std::string("\x04\x00\x00\x00txt\x00", 8));
    for (const fs::path& file : {l.paths.compaction, l.paths.newOutline, l.paths.newIndex,
                                 l.paths.commit, l.paths.lock, positions}) {
      Write(file, "companion " + file.filename().string());
    }
    fs::path positionsNew = positions;
    positionsNew += ".new";
    Write(positionsNew, "companion");
    fs::create_directory(l.folder / "sub");
    fs::create_symlink(l.paths.data, l.folder / "sym-dat");
    fs::create_symlink("lib.tre", l.folder / "sym-tre");
    fs::create_directory_symlink(l.folder, l.folder / "sym-folder");
    fs::create_hard_link(l.paths.index, l.folder / "hard-idx");
    for (const auto& entry : fs::directory_iterator(l.folder)) {
      l.entries.insert(entry.path());
      if (entry.is_regular_file() && !entry.is_symlink()) l.files[entry.path()] = Read(entry.path());
    }
    if (::chdir(l.folder.c_str()) != 0) std::abort();
    return l;
  }();
  return library;
}

// Removes what an export made: files the folder (or sub) did not hold at the start.
void RemoveNewFiles(const Library& l) {
  for (const fs::path& folder : {l.folder, l.folder / "sub"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (folder == l.folder && l.entries.count(entry.path()) > 0) continue;
      if (folder != l.folder && !entry.is_symlink() && entry.is_directory()) continue;
      fs::remove_all(entry.path(), ec);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 12) return 0;
  const Library& l = Setup();
  const auto encoding = veltrane::text::ExportEncoding(data[0] % 3);
  std::string target = data[1] == 0xFF ? l.folder.string() : std::string();
  for (size_t k = data[1] == 0xFF ? 2 : 1; k < size; ++k) {
    if (!target.empty()) target += '/';
    target += kParts[data[k] % std::size(kParts)];
  }
  if (target.empty()) return 0;
  std::ostringstream out, err;
  (void)veltrane::cli::ExportCommand(l.paths.outline, 0, target, encoding, out, err);
  for (const auto& [file, bytes] : l.files) {
    Check(Read(file) == bytes, "an export wrote over a file of the library");
  }
  RemoveNewFiles(l);
  return 0;
}
