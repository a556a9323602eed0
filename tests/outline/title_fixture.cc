/*
 * Builds a real library in a temporary folder and fills its outline from a short text such as
 * "A[A1 A2] B". Build parses the text inside the model's reset, and Shape writes the tree back in
 * the same notation from the model alone, so a test can compare the two. Alongside, a map from
 * title to text offset records what each title was given, and OffsetMismatch holds the outline
 * against it. The map goes by title text, so titles within one outline must be distinct.
 */
#include "tests/outline/title_fixture.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "library/library_paths.h"
#include "text/codepage.h"

namespace veltrane::testing {

namespace {

std::filesystem::path FreshFolder() {
  static std::atomic<int> counter{0};
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("title_fixture_" + std::to_string(getpid()) + "_" +
                               std::to_string(counter++));
  // A process id can come round again, so a folder left by an earlier run is cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TitleFixture::TitleFixture() : FDir(FreshFolder()) {
  FStore = std::make_unique<LibraryStore>(nullptr, LibraryPaths::FromBase(FDir / "lib"));
  const Status status = FStore->Open();
  // gtest's ASSERT macros cannot be used in a constructor, so a failed open is only reported here.
  EXPECT_TRUE(status.IsOk()) << status.ToString();
  FModel = std::make_unique<TitleModel>(FStore.get());
}

TitleFixture::~TitleFixture() {
  // The model holds a plain pointer to the store and has to go first.
  FModel.reset();
  FStore.reset();
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

void TitleFixture::Build(const std::string& shape) {
  FOffsets.clear();
  FModel->ResetFromStore([&] {
    Outline& outline = GetOutline();
    outline.Clear();
    // The last entry is the parent for the next title, null at the top level. "[" pushes the title
    // just added and "]" drops it again.
    std::vector<Outline::Node*> parents{nullptr};
    Outline::Node* last = nullptr;
    size_t i = 0;
    while (i < shape.size()) {
      const char c = shape[i];
      if (c == ' ') {
        ++i;
      } else if (c == '[') {
        parents.push_back(last);
        ++i;
      } else if (c == ']') {
        parents.pop_back();
        ++i;
      } else {
        const size_t end = shape.find_first_of(" []", i);
        // The last title may run to the end of the text, where end is npos and substr takes the
        // rest.
        const std::string title = shape.substr(i, end == std::string::npos ? end : end - i);
        // Made-up marks, not places of stored texts. The number is not reset between builds, so a
        // later outline never repeats an earlier offset.
        const int32_t offset = FNextOffset++;
        last = outline.Append(parents.back(), title, offset);
        FOffsets[title] = offset;
        i = end == std::string::npos ? shape.size() : end;
      }
    }
  });
}

std::string TitleFixture::Shape() const {
  // A std::function, because the lambda has to call itself for the children.
  std::function<std::string(const QModelIndex&)> level = [&](const QModelIndex& parent) {
    std::string out;
    for (int row = 0; row < FModel->rowCount(parent); ++row) {
      const QModelIndex child = FModel->index(row, 0, parent);
      if (!out.empty()) out += ' ';
      out += FModel->data(child).toString().toStdString();
      if (FModel->rowCount(child) > 0) out += "[" + level(child) + "]";
    }
    return out;
  };
  return level(QModelIndex());
}

QModelIndex TitleFixture::Find(const std::string& title) const {
  const Outline& outline = FStore->GetOutline();
  for (Outline::Node* node = outline.First(); node; node = outline.Next(node)) {
    if (outline.Title(node) == title) return FModel->IndexOf(node);
  }
  return {};
}

void TitleFixture::GiveOffset(const QModelIndex& index) {
  Outline::Node* node = FModel->NodeOf(index);
  const int32_t offset = FNextOffset++;
  GetOutline().SetTextOffset(node, offset);
  FOffsets[std::string(GetOutline().Title(node))] = offset;
}

std::string TitleFixture::OffsetMismatch() const {
  const Outline& outline = FStore->GetOutline();
  for (Outline::Node* node = outline.First(); node; node = outline.Next(node)) {
    const std::string title(outline.Title(node));
    const auto it = FOffsets.find(title);
    // A title missing from the map, such as one a command just added, must have no text. Entries
    // of removed titles do no harm, since the loop walks the outline.
    const int32_t expected = it == FOffsets.end() ? Outline::kNoText : it->second;
    if (outline.TextOffset(node) != expected) {
      return title + " has offset " + std::to_string(outline.TextOffset(node)) + ", expected " +
             std::to_string(expected);
    }
  }
  return {};
}

}  // namespace veltrane::testing
