/*
 * Opens compiled help files through ChmFile and checks the pages, title, language, navigation
 * files and default topic it reports. The program's own help file is the good case, while small
 * fixtures cover odd or damaged ones. A test goes from a path to Open and then to queries on the
 * object it returns; a failed open gives a null pointer and an error text instead. Some tests
 * write files themselves, into the fixture folder or the system's temporary folder, so both must
 * be writable.
 */
#include "dialogs/chm_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {
namespace {

const std::filesystem::path kHelpFile = VELTRANE_TEST_HELP_FILE;
const std::filesystem::path kFixtures = VELTRANE_TEST_FIXTURE_DIR;

// EXPECT_NE records a failed open but does not end the calling test, so a caller still needs its
// own ASSERT_NE before it uses the pointer. An ASSERT cannot stand here, because it returns
// without a value.
std::unique_ptr<ChmFile> OpenOrFail(const std::filesystem::path& path) {
  std::string error;
  auto file = ChmFile::Open(path, &error);
  EXPECT_NE(file, nullptr) << error;
  return file;
}

TEST(ChmFileTest, ReadsThePagesOfTheProgramsHelpFile) {
  auto file = OpenOrFail(kHelpFile);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->DefaultTopic(), "/index.htm");
  // 使用说明 in GBK, the code page of the file's language: HTML Help reads the title so.
  EXPECT_EQ(file->Language(), 0x804u);
  // Compares raw bytes, so a title already converted to UTF-8 would fail here; decoding is left to
  // the caller.
  EXPECT_EQ(file->Title(), "Veltrane \xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7");

  const auto union_page = file->Read("book6.htm");
  ASSERT_TRUE(union_page.has_value());
  EXPECT_NE(union_page->find("Merrowby"), std::string::npos);
  // A name with the leading slash and one without must reach the same page. Comparing the
  // optionals compares every byte of it.
  EXPECT_EQ(file->Read("/book6.htm"), union_page);

  const auto picture = file->Read("images/book.png");
  ASSERT_TRUE(picture.has_value());
  // The PNG signature holds a CR LF pair and a lone LF, so a line-end conversion on the way out
  // would show up here.
  EXPECT_EQ(picture->substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));

  for (const char* page : {"/index.htm", "/outline.htm", "/editing.htm", "/transforms.htm",
                           "/files.htm", "/options.htm", "/book6.htm"}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(file->Find(page).has_value());
  }
}

TEST(ChmFileTest, ContentsAndIndexOfTheProgramsHelpFileAreInTheCodePageOfItsLanguage) {
  auto file = OpenOrFail(kHelpFile);
  ASSERT_NE(file, nullptr);
  struct Navigation {
    std::optional<std::string> name;
    std::string_view gbk;  // a caption of the file, in GBK
  };
  const Navigation files[] = {
      {file->ContentsFile(), "\xB1\xEA\xCC\xE2\xB4\xF3\xB8\xD9"},  // 标题大纲
      {file->IndexFile(), "\xB1\xEA\xCC\xE2"},                        // 标题
  };
  for (const Navigation& n : files) {
    // Dereferenced in the next lines, so a missing name has to end the test here.
    ASSERT_TRUE(n.name.has_value());
    SCOPED_TRACE(*n.name);
    const auto bytes = file->Read(*n.name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(bytes->find(n.gbk), std::string::npos);
    EXPECT_EQ(bytes->find("\xE6\xA0\x87\xE9\xA2\x98"), std::string::npos);  // 标题 in UTF-8
  }
}

TEST(ChmFileTest, ContentsAndIndexFilesAreFoundWhereTheFileHasThem) {
  auto program = OpenOrFail(kHelpFile);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->ContentsFile(), "/veltrane.hhc");
  EXPECT_EQ(program->IndexFile(), "/veltrane.hhk");
  ASSERT_TRUE(program->Read(*program->IndexFile()).has_value());
  // Shows that the name leads to real index data and is not just a plausible string.
  EXPECT_NE(program->Read(*program->IndexFile())->find("text/sitemap"), std::string::npos);

  auto fixture = OpenOrFail(kFixtures / "contents_first.chm");
  ASSERT_NE(fixture, nullptr);
  EXPECT_EQ(fixture->ContentsFile(), "/toc.hhc");
  // This fixture has contents but no index, which must give nullopt and not an empty name.
  EXPECT_EQ(fixture->IndexFile(), std::nullopt);
}

TEST(ChmFileTest, PageNamesIgnoreCaseAndMissingPagesGiveNothing) {
  auto file = OpenOrFail(kHelpFile);
  ASSERT_NE(file, nullptr);
  // The result is the name as the file stores it, not as it was asked for: "BOOK6.HTM" gives
  // "/book6.htm".
  EXPECT_EQ(file->Find("BOOK6.HTM"), "/book6.htm");
  EXPECT_EQ(file->Find("nosuch.htm"), std::nullopt);
  EXPECT_EQ(file->Read("nosuch.htm"), std::nullopt);
  // The format's internal streams are no pages.
  for (const std::string& page : file->Pages()) {
    SCOPED_TRACE(page);
    EXPECT_NE(page.substr(0, 2), "/#");
    // A name that ends in a slash is a folder entry, which has no page to read.
    EXPECT_NE(page.back(), '/');
  }
}

TEST(ChmFileTest, HelpFileInAFolderNamedInChinese_Opens) {
  // The names are built from char8_t text, so the path is taken as UTF-8 whatever the system's
  // narrow code page is.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (u8"中文书库-" + std::u8string(u8"帮助"));
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / u8"使用说明.chm";
  // Overwriting lets the test run again after an earlier run ended before its clean-up.
  std::filesystem::copy_file(kHelpFile, copy, std::filesystem::copy_options::overwrite_existing);
  std::string error;
  auto file = ChmFile::Open(copy, &error);
  // Kept apart from the pointer, which is reset before the last check. The checks before the
  // clean-up are EXPECTs, so the folder is removed even when one fails.
  const bool opened = file != nullptr;
  if (opened) {
    EXPECT_EQ(file->DefaultTopic(), "/index.htm");
  }
  file.reset();  // Windows removes no open file
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(opened) << error;
}

TEST(ChmFileTest, DefaultTopicFallsBackWhenTheFileNamesNoneThatExists) {
  struct Case {
    const char* file;
    const char* topic;
  };
  // The cases step down the fallbacks: the first page of the contents, then index.htm, then the
  // first HTML page. A file that reaches one step lacks what the steps above it need.
  const Case cases[] = {
      // The stated default topic is not in the file: the first page of the contents.
      {"contents_first.chm", "/two.htm"},
      // Neither a default topic nor contents: index.htm, although another page comes first.
      {"index_fallback.chm", "/index.htm"},
      // Nothing but an odd page name: the first HTML page.
      {"first_page.chm", "/zeta.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto file = OpenOrFail(kFixtures / c.file);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->DefaultTopic(), c.topic);
  }
}

TEST(ChmFileTest, MissingOrForeignFileIsReportedByName) {
  std::string error;
  EXPECT_EQ(ChmFile::Open(kFixtures / "absent.chm", &error), nullptr);
  EXPECT_EQ(error, "Cannot open file " + (kFixtures / "absent.chm").string());

  const std::filesystem::path text = kFixtures / "not_a_help_file.chm";
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before Open reads it.
  std::ofstream(text) << "this is plain text, not a compiled help file\n";
  // Without this, the message of the first failed open could stand in for a missing second one.
  error.clear();
  EXPECT_EQ(ChmFile::Open(text, &error), nullptr);
  EXPECT_EQ(error, "Cannot open file " + text.string());
}

TEST(ChmFileTest, TruncatedFileGivesWholePagesOrNoneAndNeverGarbage) {
  // Read before the reader opens it: on Windows chmlib opens its file without sharing.
  std::ifstream in(kHelpFile, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cuts below take up to 1,000 bytes whatever the size, so the buffer must hold more than
  // that.
  ASSERT_GT(bytes.size(), 1000u);
  in.close();
  auto full = OpenOrFail(kHelpFile);
  ASSERT_NE(full, nullptr);

  const std::filesystem::path cut = kFixtures / "truncated.chm";
  // A help file of 90,000 bytes would be cut to 100, 1,000, 30,000, 60,000 and 89,999 bytes, from
  // a bare start to a single byte lost.
  for (std::size_t length : {std::size_t{100}, std::size_t{1000}, bytes.size() / 3,
                             bytes.size() * 2 / 3, bytes.size() - 1}) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    // The reader of the previous round is gone by now and this stream closes at once, so one path
    // can serve all the rounds.
    std::ofstream(cut, std::ios::binary | std::ios::trunc).write(bytes.data(), length);
    std::string error;
    auto file = ChmFile::Open(cut, &error);
    if (file == nullptr) {
      EXPECT_EQ(error, "Cannot open file " + cut.string());
      continue;
    }
    (void)file->DefaultTopic();
    // The names come from the full file, since a cut file may no longer list all its pages.
    for (const std::string& page : full->Pages()) {
      SCOPED_TRACE(page);
      const auto read = file->Read(page);
      // No result is a fair answer for a page that was cut; a result that differs from the full
      // page is not.
      if (read) {
        EXPECT_EQ(read, full->Read(page));
      }
    }
  }
}

}  // namespace
}  // namespace veltrane
