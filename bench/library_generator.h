// Large test libraries for benchmarks and tests.
//
// GenerateLibrary writes the three files of a library (outline, index, data) directly, byte for
// byte as the program stores them, without going through LibraryStore: N titles nested up to
// kMaxDepth levels below the top (books at the top, chapters and sections below), each title a
// short Chinese line, most titles with a Chinese text of about `textBytes` bytes (GB18030, which
// for these characters is GB2312: two bytes each, paragraphs indented with two ideographic
// spaces and ended by CR LF). The same options and seed always give the same bytes.
//
// The generator is free of Qt: the characters are taken from GB2312's first level (rows
// B0..D7, the 3755 most common characters) and written as their two bytes.
//
// Typical use (benchmark set-up and teardown):
//
//   veltrane::bench::GeneratorOptions options;
//   options.titles = 100000;
//   veltrane::bench::GeneratedLibrary library;
//   veltrane::Status s = veltrane::bench::GenerateLibrary(options, dir / "big.tre", &library);
//   ... LibraryStore store(nullptr, library.paths); ...
//   veltrane::bench::RemoveLibrary(library.paths);
//
// Mind the disk: titles x textBytes is roughly the data file's size (1M titles at 1 KB is
// about 1 GB). A data file that would pass the 2^31-1 byte offset limit is refused.
#ifndef VELTRANE_BENCH_LIBRARY_GENERATOR_H_
#define VELTRANE_BENCH_LIBRARY_GENERATOR_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_paths.h"
#include "library/status.h"

namespace veltrane {
class Outline;
}

namespace veltrane::bench {

// Deepest depth a generated title has (top-level titles have depth 0).
inline constexpr int kMaxDepth = 5;

struct GeneratorOptions {
  int32_t titles = 10000;
  // Average text length in bytes of a title with text; each text is between half and one and a
  // half times this (always whole characters). 0 gives no texts at all.
  int64_t textBytes = 4096;
  // Share of titles without text (offset -1).
  double emptyTextShare = 0.1;
  uint64_t seed = 1;
};

// What GenerateLibrary wrote.
struct GeneratedLibrary {
  LibraryPaths paths;
  int32_t titles = 0;
  int32_t titlesWithText = 0;
  int32_t deepestDepth = 0;
  int64_t titleBytes = 0;    // sum of the title lengths, without indentation and line ends
  int64_t outlineBytes = 0;  // sizes of the three files
  int64_t indexBytes = 0;
  int64_t dataBytes = 0;
  // Text offset of each title in pre-order (-1 for no text); records lie in title order.
  std::vector<int32_t> offsets;
};

// Seeded source of Chinese titles and texts in the stored code page.
class TextGenerator {
 public:
  explicit TextGenerator(uint64_t seed);

  // A text of exactly `bytes` bytes (rounded down to an even number): paragraphs that begin with
  // two ideographic spaces, sentences with full-width punctuation, CR LF between paragraphs, no
  // line end after the last one.
  std::string Text(int64_t bytes);
  // The same, appended to *out.
  void AppendText(std::string* out, int64_t bytes);
  // A title for a title at `depth`, `number` being its place among its siblings (from 1):
  // a book name at the top, "第N章 ..." style titles below.
  std::string Title(int depth, int32_t number);
  // One of the 3755 common characters, as its two bytes.
  void AppendCharacter(std::string* out);

  uint64_t NextRandom();
  // Uniform in [0, bound).
  uint32_t Below(uint32_t bound);

 private:
  uint64_t FState;
};

// Builds the outline of options.titles titles in memory (offsets all -1), with the same shape
// and titles GenerateLibrary writes for these options.
void GenerateOutline(const GeneratorOptions& options, Outline* outline);

// Writes the library whose outline file is outlinePath (index and data beside it, named by
// LibraryPaths::FromBase), replacing existing files. Leftover commit files of an earlier library
// at that place are removed. Errors name the file ("Cannot create file %s").
Status GenerateLibrary(const GeneratorOptions& options, const std::filesystem::path& outlinePath,
                       GeneratedLibrary* result);

// Removes every file of the library (the three files, temporary and commit files, the lock).
void RemoveLibrary(const LibraryPaths& paths);

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_LIBRARY_GENERATOR_H_
