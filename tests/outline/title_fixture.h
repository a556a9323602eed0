// A small outline for model and view tests, written as text: "A[A1 A2[A21]] B C" is three
// top-level titles A, B, C, with A holding A1 and A2, and A2 holding A21. Every title gets its
// own text offset when it is built, so a test can check that titles keep their offsets.
#ifndef VELTRANE_TESTS_OUTLINE_TITLE_FIXTURE_H_
#define VELTRANE_TESTS_OUTLINE_TITLE_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QModelIndex>

#include "library/library_store.h"
#include "library/outline.h"
#include "outline/title_model.h"

namespace veltrane::testing {

class TitleFixture {
 public:
  TitleFixture();
  ~TitleFixture();

  // Replaces the outline with the one described (see above), through the store's outline.
  void Build(const std::string& shape);
  // The model's tree in the same notation, read through the model's own index/rowCount/data.
  std::string Shape() const;
  // The index of the title with this text (searched through the outline); invalid if none.
  QModelIndex Find(const std::string& title) const;
  // Gives a title built later (by a command) an offset of its own, so the check below covers it.
  void GiveOffset(const QModelIndex& index);
  // Empty when every title still has the offset it was given; otherwise names the first that
  // does not.
  std::string OffsetMismatch() const;

  LibraryStore& Store() { return *FStore; }
  TitleModel& Model() { return *FModel; }
  Outline& GetOutline() { return FStore->GetOutline(); }

 private:
  std::filesystem::path FDir;
  std::unique_ptr<LibraryStore> FStore;
  std::unique_ptr<TitleModel> FModel;
  std::map<std::string, int32_t> FOffsets;
  int32_t FNextOffset = 100;
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_OUTLINE_TITLE_FIXTURE_H_
