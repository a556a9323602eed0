// Fuzzes the whole open path of a library, on in-memory files: arbitrary outline, index, data
// and commit marker files, then the check of every rule and a read-only open (both must leave
// every file byte for byte as it was), Open (lock, recovery, tail repair, load: it never cuts a
// byte of a complete record a title names), every title's text, a save, a compaction and a
// reopen. Damaged files may give errors, never a
// crash, and what the store saved must read back the same.
//
// Input: outline length (2 bytes LE), index length (2), marker length (2), then the outline,
// index and marker bytes, then the data file's bytes. A marker comes with the outline and index
// bytes as the temporary files it names.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/library_check.h"
#include "library/library_paths.h"
#include "library/library_store.h"
#include "library/mem_env.h"
#include "library/outline_file.h"

namespace {

using veltrane::LibraryPaths;
using veltrane::LibraryStore;
using veltrane::Outline;
using veltrane::Status;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Each run gets fresh in-memory files: nothing outlives it, and an input does the same each time.
struct Run {
  veltrane::MemEnv env;
  std::string Read(const std::filesystem::path& file) {
    std::string bytes;
    return env.ReadFile(file, &bytes).IsOk() ? bytes : std::string("<missing>");
  }
};

// Where the complete record at offset ends in data (a length >= 1 inside it, NUL last), or 0.
uint64_t CompleteRecordEnd(std::string_view data, int64_t offset) {
  if (offset < 0 || uint64_t(offset) + 5 > data.size()) return 0;
  uint32_t length = 0;
  for (int k = 0; k < 4; ++k) length |= uint32_t(uint8_t(data[size_t(offset) + k])) << (8 * k);
  if (int32_t(length) < 1 || uint64_t(length) > data.size() - uint64_t(offset) - 4) return 0;
  const uint64_t end = uint64_t(offset) + 4 + length;
  return data[end - 1] == '\0' ? end : 0;
}

std::vector<std::string> Texts(LibraryStore& store, std::vector<bool>* readable) {
  std::vector<std::string> texts;
  const Outline& outline = store.GetOutline();
  for (const Outline::Node* n = outline.First(); n != nullptr; n = outline.Next(n)) {
    std::string text;
    const Status s = store.LoadTitleText(n, &text);
    Check(s.IsOk() || s.IsCorruption(), "a text loads or is reported damaged");
    Check(s.IsOk() || text.empty(), "a damaged text gives no bytes");
    if (readable != nullptr) readable->push_back(s.IsOk());
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  auto length = [&](size_t at) { return size_t(data[at]) | size_t(data[at + 1]) << 8; };
  std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  auto take = [&](size_t n) {
    const std::string_view part = rest.substr(0, n);
    rest.remove_prefix(part.size());
    return part;
  };
  const std::string_view outlineBytes = take(length(0));
  const std::string_view indexBytes = take(length(2));
  const std::string_view markerBytes = take(length(4));
  const std::string_view dataBytes = rest;

  Run run;
  const LibraryPaths paths = LibraryPaths::FromBase("/fuzz/lib.exe");
  run.env.SetFile(paths.outline, outlineBytes);
  run.env.SetFile(paths.index, indexBytes);
  run.env.SetFile(paths.data, dataBytes);
  if (!markerBytes.empty()) {
    run.env.SetFile(paths.commit, markerBytes);
    run.env.SetFile(paths.newOutline, outlineBytes);
    run.env.SetFile(paths.newIndex, indexBytes);
  }

  // Reading changes nothing: no lock file, no recovery, no repair.
  {
    const auto before = run.env.Files();
    (void)veltrane::CheckLibrary(paths, &run.env);
    Check(run.env.Files() == before, "check leaves every file as it was");
    LibraryStore reader(&run.env, paths);
    (void)reader.OpenReadOnly();
    if (reader.IsOpen()) {
      Check(reader.IsReadOnly(), "a read-only open is read-only");
      (void)Texts(reader, nullptr);
      reader.SetCurrentNode(reader.GetOutline().First());
      Check(!reader.SaveTitleText("x").IsOk() || reader.GetOutline().First() == nullptr,
            "a read-only store refuses to save");
    }
    reader.Close();
    Check(run.env.Files() == before, "a read command leaves every file as it was");
  }

  LibraryStore store(&run.env, paths);
  const Status opened = store.Open();
  {
    // Opening may cut a torn append off the end, never a byte of a complete record a title
    // names: the data file is what it was, or a prefix of it that holds each such record.
    const std::string after = run.Read(paths.data);
    Check(std::string_view(dataBytes).substr(0, after.size()) == after || !markerBytes.empty(),
          "opening only ever cuts the data file's end");
    if (opened.IsOk() && markerBytes.empty()) {
      const Outline& o = store.GetOutline();
      for (const Outline::Node* n = o.First(); n != nullptr; n = o.Next(n)) {
        const uint64_t end = CompleteRecordEnd(dataBytes, o.TextOffset(n));
        Check(end <= after.size(), "opening keeps every complete record a title names");
      }
    }
  }
  if (!opened.IsOk()) {
    Check(!store.IsOpen(), "a failed open leaves the store closed");
    return 0;
  }
  std::vector<bool> readable;
  const std::vector<std::string> texts = Texts(store, &readable);

  Check(store.SaveOutline().IsOk(), "the outline saves");
  const std::string outline = veltrane::FormatOutline(store.GetOutline());
  const bool compacted = store.CompactLibrary().IsOk();
  if (compacted) {
    for (bool r : readable) Check(r, "compaction succeeds only when every text is readable");
    Check(Texts(store, nullptr) == texts, "compaction keeps every text");
  }
  Outline::Node* first = store.GetOutline().First();
  if (first != nullptr) {
    store.SetCurrentNode(first);
    Check(store.SaveTitleText("fuzz").IsOk(), "a text saves");
  }
  store.Close();

  LibraryStore again(&run.env, paths);
  Check(again.Open().IsOk(), "a saved library opens");
  for (const std::string& warning : again.Warnings()) {
    // Damaged bytes that no title names stay where they are, and are reported each time; and
    // a torn end that the first open left (its index did not fit, so compaction refused too)
    // is cut now that the saved index fits.
    Check(warning.find("nothing was removed") != std::string::npos ||
              (!compacted && warning.find("ended in an incomplete record") != std::string::npos),
          "a saved library opens without warnings");
  }
  Check(veltrane::FormatOutline(again.GetOutline()) == outline, "the outline reads back");
  std::vector<std::string> expected = texts;
  std::vector<bool> readableAgain;
  const std::vector<std::string> textsAgain = Texts(again, &readableAgain);
  if (!expected.empty()) expected[0] = "fuzz";
  Check(textsAgain.size() == expected.size(), "the titles read back");
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 0 || readable[i]) Check(textsAgain[i] == expected[i], "every text reads back");
  }
  return 0;
}
