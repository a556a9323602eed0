/*
 * Writes archives in memory with ZipWriter, reads them back with ZipReader, and then patches their
 * bytes at fixed header offsets to see that the reader refuses them with the right reason. A
 * refusal can come from Open, which takes in the directory, or only from Read, which inflates one
 * entry, so the tests keep the two steps apart. Archive builds the sound input that the patches
 * start from.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebook/zip_format.h"
#include "ebook/zip_reader.h"
#include "ebook/zip_writer.h"

namespace veltrane::ebook {
namespace {

using namespace std::string_literals;

// EXPECT is used because gtest's ASSERT macros need a function returning void. Finish comes before
// Take, since the central directory follows the last entry.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& parts) {
  StringZipSink sink;
  ZipWriter zip(&sink);
  for (const auto& [name, data] : parts) {
    EXPECT_TRUE((name == "mimetype" ? zip.AddStored(name, data) : zip.Add(name, data)).IsOk());
  }
  EXPECT_TRUE(zip.Finish().IsOk());
  return sink.Take();
}

TEST(ZipTest, WrittenPartsReadBackWhole) {
  std::string big;
  // Gives about 2.5 MB: 7 bytes of text around each number plus its digits. The 70001-byte pieces
  // below make 36 writes, the last one shorter because substr stops at the end.
  for (int i = 0; i < 200000; ++i) big += "第" + std::to_string(i) + "行\n";
  StringZipSink sink;
  ZipWriter zip(&sink);
  ASSERT_TRUE(zip.AddStored("mimetype", "application/epub+zip").IsOk());
  ASSERT_TRUE(zip.Begin("a/big.txt").IsOk());
  for (size_t at = 0; at < big.size(); at += 70001) {  // streamed in uneven pieces
    ASSERT_TRUE(zip.Write(std::string_view(big).substr(at, 70001)).IsOk());
  }
  ASSERT_TRUE(zip.End().IsOk());
  ASSERT_TRUE(zip.Add("empty", "").IsOk());
  ASSERT_TRUE(zip.Finish().IsOk());
  const std::string bytes = sink.Take();
  // An e-book's first bytes name its type: the stored "mimetype" entry at offset 30.
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  // The data starts at 38, which is 30 header bytes plus the 8 of the name, so the header may
  // carry no extra field.
  EXPECT_EQ(bytes.substr(38, 20), "application/epub+zip");

  ZipReader reader;
  ASSERT_TRUE(reader.Open(bytes, "t.zip").IsOk());
  ASSERT_EQ(reader.Entries().size(), 3u);
  std::string data;
  ASSERT_TRUE(reader.Read("a/big.txt", &data).IsOk());
  EXPECT_EQ(data, big);
  EXPECT_LT(reader.Find("a/big.txt")->compressed, big.size() / 3);
  // The same string still holds the big part, so this also shows that Read replaces old contents.
  ASSERT_TRUE(reader.Read("empty", &data).IsOk());
  EXPECT_EQ(data, "");
  EXPECT_TRUE(reader.Read("missing", &data).IsNotFound());
}

// A patched copy of a sound archive.
struct Damage {
  const char* name;
  std::function<void(std::string*)> apply;
  const char* reason;  // part of the reason the reader gives
};

TEST(ZipTest, DamagedArchivesAreRefusedWithTheirReason) {
  const std::string sound = Archive({{"mimetype", "application/epub+zip"},
                                     {"OEBPS/a.xhtml", std::string(5000, 'x') + "end"}});
  const size_t central = sound.find("PK\1\2");
  // The search resumes 4 bytes on, past the first signature, to reach the directory header of
  // OEBPS/a.xhtml.
  const size_t secondCentral = sound.find("PK\1\2", central + 4);
  // In a central header the flags lie at offset 8, with bit 0 meaning encrypted, and the method at
  // 10. The end record is 22 bytes, so size - 3 is the top byte of its directory offset, and 0x7F
  // moves that to nearly 2 GiB. The flipped byte lies 20 past the name's start, beyond its 13
  // characters.
  const std::vector<Damage> cases = {
      {"not a zip", [](std::string* b) { *b = "just some text, long enough to look at"; },
       "not a zip"},
      {"cut in half", [](std::string* b) { b->resize(b->size() / 2); }, "damaged"},
      {"flipped data byte", [&](std::string* b) { (*b)[sound.find("OEBPS") + 20] ^= 0x55; },
       "damaged"},
      {"directory offset past the end",
       [](std::string* b) { (*b)[b->size() - 3] = '\x7F'; }, "directory outside"},
      {"encrypted entry", [&](std::string* b) { (*b)[secondCentral + 8] |= 1; }, "encrypted"},
      {"unknown method", [&](std::string* b) { (*b)[secondCentral + 10] = 14; }, "compression method"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::string bytes = sound;
    d.apply(&bytes);
    ZipReader reader;
    Status status = reader.Open(bytes, "book.epub");
    // Some damage shows only when an entry is read. The loop stops at the first failure so that a
    // later good entry cannot overwrite the status.
    if (status.IsOk()) {
      std::string data;
      for (const ZipEntry& e : reader.Entries()) {
        status = reader.Read(e, &data);
        if (!status.IsOk()) break;
      }
    }
    ASSERT_FALSE(status.IsOk());
    EXPECT_EQ(status.Message(), "Cannot read file book.epub");
    EXPECT_NE(status.Reason().find(d.reason), std::string::npos) << status.Reason();
  }
}

TEST(ZipTest, NamesOutsideTheArchiveAreRefused) {
  for (const char* name : {"../evil", "a/../../evil", "/etc/passwd", "C:/x", "a\\..\\b", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsSafeEntryName(name));
    ZipReader reader;
    // The writer takes these names as they are; it is Open that must refuse the whole archive.
    const std::string bytes = Archive({{name, "x"}});
    const Status status = reader.Open(bytes, "b.epub");
    EXPECT_TRUE(status.IsCorruption());
    EXPECT_NE(status.Reason().find("outside"), std::string::npos);
  }
  // Two dots inside a longer path component do not step up a folder.
  for (const char* name : {"a/b.xhtml", "a..b/c", "OEBPS/x..html"}) EXPECT_TRUE(IsSafeEntryName(name));
}

TEST(ZipTest, PartsThatExpandTooFarAreRefused) {
  // 3 MiB of one letter compresses about a thousand times: past the ratio.
  const std::string bomb = Archive({{"bomb", std::string(3 << 20, 'a')}});
  ZipReader reader;
  ASSERT_TRUE(reader.Open(bomb, "b.epub").IsOk());
  std::string data;
  Status status = reader.Read("bomb", &data);
  EXPECT_NE(status.Reason().find("expands too far"), std::string::npos) << status.ToString();
  EXPECT_TRUE(data.empty());

  // The same with its declared size lowered to a harmless one: refused while inflating.
  std::string lying = bomb;
  const size_t central = lying.find("PK\1\2");
  // The uncompressed size is stored twice, at offset 22 of the local header, which starts the
  // archive, and at 24 of the central one. Both become 10, little-endian.
  for (size_t at : {size_t{18 + 4}, central + 24}) {
    lying[at] = 10;
    lying[at + 1] = lying[at + 2] = lying[at + 3] = 0;
  }
  ASSERT_TRUE(reader.Open(lying, "b.epub").IsOk());
  status = reader.Read("bomb", &data);
  EXPECT_NE(status.Reason().find("expands too far"), std::string::npos) << status.ToString();

  // A declared size past 512 MiB is refused before anything is inflated.
  std::string huge = Archive({{"huge", "small"}});
  const size_t hugeCentral = huge.find("PK\1\2");
  // Sets the top byte of the little-endian size: 5 becomes 0x21000005, or 553,648,133, above the
  // limit of 536,870,912. The local header keeps its value, so the directory's figure must be
  // enough for a refusal.
  huge[hugeCentral + 24 + 3] = 0x21;  // 0x21xxxxxx bytes
  ASSERT_TRUE(reader.Open(huge, "b.epub").IsOk());
  EXPECT_NE(reader.Read("huge", &data).Reason().find("expands too far"), std::string::npos);

  // A small part that compresses well is no bomb.
  const std::string page = Archive({{"page", std::string(200000, ' ')}});
  ASSERT_TRUE(reader.Open(page, "b.epub").IsOk());
  EXPECT_TRUE(reader.Read("page", &data).IsOk());
}

}  // namespace
}  // namespace veltrane::ebook
