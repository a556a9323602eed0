// A small generated library in a temporary folder, with verbs that damage its files.
#ifndef VELTRANE_TESTS_CLI_LIBRARY_FIXTURE_H_
#define VELTRANE_TESTS_CLI_LIBRARY_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bench/library_generator.h"
#include "library/library_paths.h"

namespace veltrane::testing {

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the library by a generated one of `titles` titles with short texts.
  void Generate(int32_t titles, int64_t textBytes = 200);
  // Writes the three files as given.
  void WriteLibrary(std::string_view outline, std::string_view index, std::string_view data);

  static std::string ReadBytes(const std::filesystem::path& file);
  static void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
  static void OverwriteInt32(const std::filesystem::path& file, int64_t offset, int32_t value);
  static void Truncate(const std::filesystem::path& file, int64_t size);
  static void AppendBytes(const std::filesystem::path& file, std::string_view bytes);
  static std::string Int32Bytes(int32_t value);
  // A data record for text: length (text size + 1), text, NUL.
  static std::string Record(std::string_view text);

  // First title with text at or after position `from` (-1 when none).
  int32_t TitleWithText(int32_t from = 0) const;

  std::filesystem::path FFolder;
  LibraryPaths FPaths;
  bench::GeneratedLibrary FLibrary;
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_CLI_LIBRARY_FIXTURE_H_
