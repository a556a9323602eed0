/*
 * Builds a library in a new temporary folder and reads it back in two ways, so that tests can
 * compare states. SetUp makes the folder and derives FPaths, which the helpers for the library's
 * files rely on. MakeLibrary writes through a LibraryStore, while WriteLibraryFiles puts given
 * bytes straight into the three files. Snapshot and StateOf read through a store; RawState decodes
 * the files itself and so shows them without opening a store.
 */
#include "tests/library/store_fixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "library/data_file.h"
#include "library/index_file.h"
#include "library/little_endian.h"
#include "library/outline_file.h"

namespace veltrane {

// GoogleTest prints with this when a comparison fails, for example: outline "A" texts { "a" "" }.
std::ostream& operator<<(std::ostream& out, const LibraryState& state) {
  out << "outline \"" << state.outline << "\" texts {";
  for (const std::string& text : state.texts) out << " \"" << text << "\"";
  return out << " }";
}

std::filesystem::path StoreTest::TempRoot() const { return std::filesystem::temp_directory_path(); }

void StoreTest::SetUp() {
  // A new folder of our own (mkdtemp's job, which Windows lacks).
  std::random_device seed;
  std::mt19937_64 rng(seed());
  std::error_code ec;
  // create_directory returns false for a folder that already exists, so a name in use is passed
  // over and another drawn.
  for (int attempt = 0; attempt < 100 && FFolder.empty(); ++attempt) {
    const std::filesystem::path folder =
        TempRoot() / ("store_test_" + std::to_string(rng() % 1000000000));
    if (std::filesystem::create_directory(folder, ec)) FFolder = folder;
  }
  ASSERT_FALSE(FFolder.empty()) << "cannot create a temporary folder: " << ec.message();
  FPaths = LibraryPaths::FromBase(FFolder / "lib.exe");
}

void StoreTest::TearDown() {
  std::error_code ec;
  // A test may have taken write permission from the folder, which on POSIX would stop remove_all
  // from emptying it.
  std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(FFolder, ec);
}

void StoreTest::WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

// A file that cannot be opened reads as an empty string, so absent and empty look alike here.
std::string StoreTest::ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void StoreTest::WriteLibraryFiles(std::string_view outline, std::string_view index,
                                  std::string_view data) {
  WriteBytes(FPaths.outline, outline);
  WriteBytes(FPaths.index, index);
  WriteBytes(FPaths.data, data);
}

void StoreTest::MakeLibrary(std::string_view outline, const std::vector<std::string>& texts) {
  LibraryStore store(nullptr, FPaths);
  ASSERT_TRUE(store.Open().IsOk());
  ASSERT_TRUE(ParseOutline(outline, &store.GetOutline()).IsOk());
  store.MarkOutlineChanged();
  // Titles beyond the end of texts keep kNoText, so a short list leaves the rest without a text.
  for (Outline::Node* n = store.GetOutline().First(); n != nullptr; n = store.GetOutline().Next(n)) {
    store.GetOutline().SetTextOffset(n, Outline::kNoText);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) {
      store.GetOutline().SetTextOffset(store.GetOutline().AtPosition(int32_t(i)), -1);
      continue;
    }
    // SaveTitleText takes no node: it stores for the current one, which must be set first.
    store.SetCurrentNode(store.GetOutline().AtPosition(int32_t(i)));
    ASSERT_TRUE(store.SaveTitleText(texts[i]).IsOk());
  }
  ASSERT_TRUE(store.SaveOutline().IsOk());
}

LibraryState StoreTest::StateOf(LibraryStore& store) {
  LibraryState state;
  const Outline& outline = store.GetOutline();
  state.outline = FormatOutline(outline);
  for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
    std::string text;
    Status s = store.LoadTitleText(n, &text);
    // ASSERT cannot be used in a function that returns a value. After a failed load an entry is
    // still added, which keeps texts[i] matched to title i.
    EXPECT_TRUE(s.IsOk()) << s.ToString();
    state.texts.push_back(text);
  }
  return state;
}

LibraryState StoreTest::Snapshot() {
  LibraryStore store(nullptr, FPaths);
  Status s = store.Open();
  EXPECT_TRUE(s.IsOk()) << s.ToString();
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(store.Warnings().empty()) << store.Warnings().front();
  return s.IsOk() ? StateOf(store) : LibraryState{};
}

LibraryState StoreTest::RawState() const {
  Outline outline;
  EXPECT_TRUE(ParseOutline(ReadBytes(FPaths.outline), &outline).IsOk());
  const std::string data = ReadBytes(FPaths.data);
  (void)ApplyIndex(ReadBytes(FPaths.index), data.size(), &outline);
  LibraryState state;
  state.outline = FormatOutline(outline);
  for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
    const int32_t offset = outline.TextOffset(n);
    if (offset == Outline::kNoText) {
      state.texts.emplace_back();
      continue;
    }
    const int32_t length = DecodeInt32LE(data.data() + offset);
    // Record("one") has length 4 and takes 8 bytes: at offset 0, 0 + 4 + 4 = 8 fits data of 8
    // bytes, but with the last byte cut off 8 > 7 marks it damaged. The sum is done in 64 bits so
    // that a huge length cannot overflow.
    if (length <= 0 || uint64_t(offset) + 4 + uint64_t(length) > data.size()) {
      state.texts.emplace_back("<damaged>");
      continue;
    }
    // Copies up to the NUL that ends the text, so the NUL itself is left out.
    state.texts.emplace_back(data.c_str() + offset + 4);
  }
  return state;
}

std::vector<std::string> StoreTest::Leftovers() const {
  std::vector<std::string> found;
  std::filesystem::path newMarker = FPaths.commit;
  newMarker += ".new";
  const std::filesystem::path* files[] = {&FPaths.compaction, &FPaths.newOutline,
                                          &FPaths.newIndex, &FPaths.commit, &newMarker};
  for (const std::filesystem::path* file : files) {
    if (std::filesystem::exists(*file)) found.push_back(file->filename().string());
  }
  return found;
}

std::string Int32LE(int32_t value) {
  char bytes[4];
  EncodeInt32LE(value, bytes);
  // The explicit 4 keeps zero bytes: 4 encodes as 04 00 00 00, which would otherwise end after one
  // byte.
  return std::string(bytes, 4);
}

// The stored length counts the closing NUL, so an empty text has length 1, not 0.
std::string Record(std::string_view text) {
  return Int32LE(int32_t(text.size() + 1)) + std::string(text) + std::string(1, '\0');
}

}  // namespace veltrane
