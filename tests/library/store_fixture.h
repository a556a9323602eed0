// A library in a fresh temporary folder, with verbs to build, damage and read back its files.
#ifndef VELTRANE_TESTS_LIBRARY_STORE_FIXTURE_H_
#define VELTRANE_TESTS_LIBRARY_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_paths.h"
#include "library/library_store.h"

namespace veltrane {

// What a library holds, as a user sees it: the outline file's bytes as written back, and each
// title's text in title order.
struct LibraryState {
  std::string outline;
  std::vector<std::string> texts;
  bool operator==(const LibraryState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LibraryState& state);

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Where the fresh folder of each test is made (the test temporary folder by default).
  virtual std::filesystem::path TempRoot() const;

  const std::filesystem::path& Folder() const { return FFolder; }
  const LibraryPaths& Paths() const { return FPaths; }

  static void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
  static std::string ReadBytes(const std::filesystem::path& file);
  // The three files written directly, bypassing the store.
  void WriteLibraryFiles(std::string_view outline, std::string_view index, std::string_view data);

  // Builds the library through a store: outline is the outline file's text (TAB levels),
  // texts[i] title i's text ("" for none).
  void MakeLibrary(std::string_view outline, const std::vector<std::string>& texts);

  // Opens the library with the real file system (recovering it) and reads everything.
  LibraryState Snapshot();
  // The same, from a store that is open.
  static LibraryState StateOf(LibraryStore& store);
  // The files as they lie, read without the store (no lock, no recovery). Texts of titles whose
  // record cannot be read come back as "<damaged>".
  LibraryState RawState() const;

  // Temporary and marker files present in the folder.
  std::vector<std::string> Leftovers() const;

 private:
  std::filesystem::path FFolder;
  LibraryPaths FPaths;
};

// Little-endian int32 bytes, for index fixtures.
std::string Int32LE(int32_t value);
// A data record's bytes for text.
std::string Record(std::string_view text);

}  // namespace veltrane

#endif  // VELTRANE_TESTS_LIBRARY_STORE_FIXTURE_H_
