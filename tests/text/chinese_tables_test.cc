// The conversion from OpenCC's dictionaries in text form gives OpenCC's own bytes: on a sample
// converted by the opencc command at build time (the check the Windows build runs too), and,
// where the library is, on the whole of a Chinese corpus.
#include "text/chinese_tables.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#if defined(VELTRANE_HAVE_OPENCC)
#include <opencc.h>
#endif

namespace veltrane::text {
namespace {

const std::filesystem::path kTables = VELTRANE_TEST_CHINESE_TABLES;
const std::filesystem::path kSamples = VELTRANE_TEST_CHINESE_SAMPLES;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
  ChineseConversion conversion;
  const char* config;
  const char* input;  // sample file
};
const Case kCases[] = {
    {ChineseConversion::kSimplifiedToTraditional, "s2t", "chinese_sample_simplified.txt"},
    {ChineseConversion::kTraditionalToSimplified, "t2s", "chinese_sample_traditional.txt"},
    {ChineseConversion::kSimplifiedToTaiwan, "s2tw", "chinese_sample_simplified.txt"},
    {ChineseConversion::kTaiwanToSimplified, "tw2s", "chinese_sample_traditional.txt"},
};

TEST(ChineseTablesTest, SampleConvertsToTheBytesTheOpenccCommandWrote) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.config);
    std::string error;
    const auto tables = ChineseTables::Load(c.conversion, kTables, &error);
    ASSERT_NE(tables, nullptr) << error;
    const std::string input = ReadAll(kSamples / c.input);
    ASSERT_FALSE(input.empty());
    const std::string expected = ReadAll(kSamples / (std::string("expected_") + c.config + ".txt"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(tables->Convert(input), expected);
    EXPECT_NE(expected, input);  // the sample has something to convert
  }
}

TEST(ChineseTablesTest, MissingOrDamagedDictionary_IsReportedByName) {
  std::string error;
  EXPECT_EQ(ChineseTables::Load(ChineseConversion::kSimplifiedToTraditional, kTables / "none", &error),
            nullptr);
  EXPECT_NE(error.find("STPhrases.txt"), std::string::npos) << error;
  const std::filesystem::path damaged = std::filesystem::temp_directory_path() / "damaged_tables";
  std::filesystem::create_directories(damaged);
  std::ofstream(damaged / "STPhrases.txt") << "no tab here\n";
  EXPECT_EQ(ChineseTables::Load(ChineseConversion::kSimplifiedToTraditional, damaged, &error),
            nullptr);
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  std::filesystem::remove_all(damaged);
}

#if defined(VELTRANE_HAVE_OPENCC)
// Every line of a 2 MB Chinese corpus and of its traditional form, in the program's pieces.
TEST(ChineseTablesTest, WholeCorpus_ConvertsAsTheOpenccLibraryDoes) {
  const std::string simplified = ReadAll("/usr/share/games/fortunes/chinese");
  if (simplified.empty()) GTEST_SKIP() << "fortunes-zh is not installed";
  opencc_t toTaiwan = opencc_open("s2tw.json");
  ASSERT_NE(toTaiwan, reinterpret_cast<opencc_t>(-1));
  char* converted = opencc_convert_utf8(toTaiwan, simplified.data(), simplified.size());
  const std::string traditional = converted;
  opencc_convert_utf8_free(converted);
  opencc_close(toTaiwan);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.config);
    const std::string& corpus =
        c.conversion == ChineseConversion::kSimplifiedToTraditional ||
                c.conversion == ChineseConversion::kSimplifiedToTaiwan
            ? simplified
            : traditional;
    std::string error;
    const auto tables = ChineseTables::Load(c.conversion, kTables, &error);
    ASSERT_NE(tables, nullptr) << error;
    opencc_t library = opencc_open((std::string(c.config) + ".json").c_str());
    ASSERT_NE(library, reinterpret_cast<opencc_t>(-1));
    // Pieces of about 64 KB ending after a line break, as the program converts.
    int differences = 0;
    for (size_t at = 0; at < corpus.size();) {
      size_t end = corpus.find('\n', std::min(corpus.size(), at + 65536));
      end = end == std::string::npos ? corpus.size() : end + 1;
      const std::string piece = corpus.substr(at, end - at);
      char* expected = opencc_convert_utf8(library, piece.data(), piece.size());
      if (tables->Convert(piece) != expected && ++differences <= 3) {
        ADD_FAILURE() << "the piece at byte " << at << " converts differently";
      }
      opencc_convert_utf8_free(expected);
      at = end;
    }
    opencc_close(library);
    EXPECT_EQ(differences, 0);
  }
}
#endif

}  // namespace
}  // namespace veltrane::text
