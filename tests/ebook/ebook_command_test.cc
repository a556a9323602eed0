#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "ebook/zip_reader.h"
#include "library/library_store.h"
#include "tests/library/store_fixture.h"
#include "text/gb18030.h"

namespace veltrane {
namespace {

std::string Gb(std::u16string_view text) { return text::gb18030::Encode(text); }

class EbookCommandTest : public StoreTest {
 protected:
  struct Run {
    int code;
    std::string out;
    std::string err;
  };
  static Run Command(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = cli::RunCommandLine(args, out, err);
    return {code, out.str(), err.str()};
  }
  std::string Lib() const { return Paths().outline.string(); }
  std::string In(const std::string& name) const { return (Folder() / name).string(); }
};

TEST_F(EbookCommandTest, ExportedBookImportsAsTheSameTitles) {
  MakeLibrary(Gb(u"书\r\n\t一\r\n\t\t一.一\r\n\t二\r\n"),
              {Gb(u"序"), Gb(u"　　甲\r\n\r\n乙"), "", Gb(u"丙")});
  const Run exported = Command({"export-epub", Lib(), "0", In("书.epub"), "--author", "某人",
                                "--lang", "zh-TW", "--vertical"});
  ASSERT_EQ(exported.code, cli::kExitOk) << exported.err;
  const Run imported = Command({"import", Lib(), In("书.epub")});
  ASSERT_EQ(imported.code, cli::kExitOk) << imported.err;
  EXPECT_EQ(imported.out, "4\tEPUB\t" + In("书.epub") + "\n");
  const LibraryState state = Snapshot();
  EXPECT_EQ(state.outline, Gb(u"书\r\n\t一\r\n\t\t一.一\r\n\t二\r\n书\r\n\t一\r\n\t\t一.一\r\n\t二\r\n"));
  EXPECT_EQ(std::vector<std::string>(state.texts.begin() + 4, state.texts.end()),
            std::vector<std::string>(state.texts.begin(), state.texts.begin() + 4));
}

TEST_F(EbookCommandTest, ExportAgainKeepsTheBooksIdentifier) {
  MakeLibrary(Gb(u"书\r\n"), {Gb(u"文")});
  ASSERT_EQ(Command({"export-epub", Lib(), "0", In("a.epub")}).code, cli::kExitOk);
  const std::string ids = ReadBytes(Folder() / (Paths().outline.stem().string() + ".bid"));
  ASSERT_EQ(Command({"export-epub", Lib(), "0", In("b.epub")}).code, cli::kExitOk);
  EXPECT_EQ(ReadBytes(Folder() / (Paths().outline.stem().string() + ".bid")), ids);
  const size_t at = ids.find("urn:uuid:");
  ASSERT_NE(at, std::string::npos);
  const std::string id = ids.substr(at, 45);
  for (const char* book : {"a.epub", "b.epub"}) {
    SCOPED_TRACE(book);
    const std::string bytes = ReadBytes(Folder() / book);
    ebook::ZipReader zip;
    ASSERT_TRUE(zip.Open(bytes, book).IsOk());
    std::string opf;
    ASSERT_TRUE(zip.Read("OEBPS/content.opf", &opf).IsOk());
    EXPECT_NE(opf.find(">" + id + "</dc:identifier>"), std::string::npos);
  }
}

TEST_F(EbookCommandTest, ChosenCoverPicture_IsTheBooksCover_AndAnythingElseIsRefused) {
  MakeLibrary(Gb(u"书\r\n"), {Gb(u"文")});
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "the rest of a picture";
  WriteBytes(Folder() / "cover.png", png);
  const Run made = Command({"export-epub", Lib(), "0", In("c.epub"), "--cover", In("cover.png")});
  ASSERT_EQ(made.code, cli::kExitOk) << made.err;
  ebook::ZipReader zip;
  const std::string bytes = ReadBytes(Folder() / "c.epub");
  ASSERT_TRUE(zip.Open(bytes, "c.epub").IsOk());
  std::string cover;
  ASSERT_TRUE(zip.Read("OEBPS/cover.png", &cover).IsOk());
  EXPECT_EQ(cover, png);  // the picture as it was, not the generated page

  WriteBytes(Folder() / "notes.txt", "no picture");
  for (const char* file : {"notes.txt", "missing.png"}) {
    SCOPED_TRACE(file);
    const Run refused = Command({"export-epub", Lib(), "0", In("d.epub"), "--cover", In(file)});
    EXPECT_EQ(refused.code, cli::kExitFailure);
    EXPECT_NE(refused.err.find(In(file)), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(Folder() / "d.epub"));
  }
}

TEST_F(EbookCommandTest, UsageAndInputErrors) {
  MakeLibrary(Gb(u"书\r\n"), {Gb(u"文")});
  struct Bad {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  WriteBytes(Folder() / "bad.epub", "not a zip at all, just text");
  const std::vector<Bad> cases = {
      {{"export-epub", Lib(), "0"}, cli::kExitUsage, "missing arguments"},
      {{"export-epub", Lib(), "0", "x.epub", "--lang", "en"}, cli::kExitUsage, "--lang must be"},
      {{"export-epub", Lib(), "0", "x.epub", "--author"}, cli::kExitUsage, "needs a value"},
      {{"export-epub", Lib(), "9", In("x.epub")}, cli::kExitFailure, "no title 9"},
      {{"export-epub", Lib(), "0", In("no/such/folder/x.epub")}, cli::kExitFailure,
       "Cannot create file"},
      {{"import", Lib(), In("bad.epub")}, cli::kExitFailure, "not a zip"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Run run = Command(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  EXPECT_EQ(Snapshot().outline, Gb(u"书\r\n"));  // nothing was added
}

}  // namespace
}  // namespace veltrane
