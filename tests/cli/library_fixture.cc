/*
 * Gives each test its own folder and builds or edits the library files there as raw bytes. SetUp
 * fixes FPaths, which the other methods rely on. Patching and appending read the whole file,
 * change it in memory and write it back. FLibrary is filled by Generate alone.
 */
#include "tests/cli/library_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "library/little_endian.h"

namespace veltrane::testing {

void LibraryFixture::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    // Parameterized test names contain slashes, which would otherwise split the folder name into
    // subfolders.
    if (c == '/') c = '_';
  }
  // A folder named partly in Chinese: paths go through the tool as UTF-8 on every platform.
  FFolder = std::filesystem::temp_directory_path() /
            (std::filesystem::path(u8"书库_") += "cli_" + std::to_string(::getpid()) + "_" + name);
  // Process ids are reused, so a folder of the same name may remain from an earlier run.
  std::filesystem::remove_all(FFolder);
  std::filesystem::create_directories(FFolder);
  FPaths = LibraryPaths::FromBase(FFolder / "lib.tre");
}

void LibraryFixture::TearDown() {
  // With an error code the removal reports failure without throwing, so a file still held open
  // does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

void LibraryFixture::Generate(int32_t titles, int64_t textBytes) {
  bench::GeneratorOptions options;
  options.titles = titles;
  options.textBytes = textBytes;
  options.emptyTextShare = 0.2;
  const Status status = bench::GenerateLibrary(options, FPaths.outline, &FLibrary);
  ASSERT_TRUE(status.IsOk()) << status.ToString();
}

void LibraryFixture::WriteLibrary(std::string_view outline, std::string_view index,
                                  std::string_view data) {
  WriteBytes(FPaths.outline, outline);
  WriteBytes(FPaths.index, index);
  WriteBytes(FPaths.data, data);
}

// A file that cannot be opened reads as an empty string.
std::string LibraryFixture::ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void LibraryFixture::WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

void LibraryFixture::OverwriteInt32(const std::filesystem::path& file, int64_t offset,
                                    int32_t value) {
  std::string bytes = ReadBytes(file);
  // Patches existing bytes only: all four must lie within the file.
  ASSERT_LE(offset + 4, int64_t(bytes.size())) << file;
  EncodeInt32LE(value, bytes.data() + offset);
  WriteBytes(file, bytes);
}

// A size above the current one extends the file with zeros.
void LibraryFixture::Truncate(const std::filesystem::path& file, int64_t size) {
  std::filesystem::resize_file(file, uint64_t(size));
}

void LibraryFixture::AppendBytes(const std::filesystem::path& file, std::string_view bytes) {
  WriteBytes(file, ReadBytes(file) + std::string(bytes));
}

std::string LibraryFixture::Int32Bytes(int32_t value) {
  std::string bytes(4, '\0');
  EncodeInt32LE(value, bytes.data());
  return bytes;
}

std::string LibraryFixture::Record(std::string_view text) {
  // "old" becomes length 4, three letters and a NUL, 8 bytes in all.
  return Int32Bytes(int32_t(text.size() + 1)) + std::string(text) + std::string(1, '\0');
}

int32_t LibraryFixture::TitleWithText(int32_t from) const {
  for (auto i = size_t(from); i < FLibrary.offsets.size(); ++i) {
    if (FLibrary.offsets[i] >= 0) return int32_t(i);
  }
  return -1;
}

}  // namespace veltrane::testing
