/*
 * Builds a synthetic library from a seed: a random walk gives the outline its shape, random GB2312
 * characters fill titles and texts, and the result goes to disk as data, index and outline files.
 * Shape, titles and texts each draw from a generator of their own, seeded from the same option, so
 * other text settings leave shape and titles unchanged. One walk over the finished outline streams
 * the data records and collects their offsets; index and outline are written after the data file
 * has closed without error. A failure while writing removes the whole library.
 */
#include "bench/library_generator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <limits>
#include <system_error>

#include "library/env.h"
#include "library/outline.h"
#include "library/outline_file.h"

namespace veltrane::bench {
namespace {

constexpr int kCommonCharacters = 3755;  // GB2312 level 1: B0A1..D7F9

// The two bytes of each level-1 character, high byte first, built once.
const std::array<uint16_t, kCommonCharacters>& CommonCharacters() {
  static const std::array<uint16_t, kCommonCharacters> table = [] {
    std::array<uint16_t, kCommonCharacters> t{};
    int n = 0;
    // 40 lead bytes with 94 trail bytes each, less the five unassigned codes, give 40 * 94 - 5 =
    // 3755, so n ends exactly at the table size. The bounds and kCommonCharacters must change
    // together.
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
      const int lastTrail = lead == 0xD7 ? 0xF9 : 0xFE;  // D7FA..D7FE are unassigned
      for (int trail = 0xA1; trail <= lastTrail; ++trail) t[n++] = uint16_t(lead << 8 | trail);
    }
    return t;
  }();
  return table;
}

constexpr char kIdeographicSpace[] = "\xA1\xA1";
constexpr char kComma[] = "\xA3\xAC";          // ，
constexpr char kPeriod[] = "\xA1\xA3";         // 。
constexpr char kQuestion[] = "\xA3\xBF";       // ？
constexpr char kExclamation[] = "\xA3\xA1";    // ！
constexpr char kChapterPrefix[] = "\xB5\xDA";  // 第
constexpr std::array<const char*, 4> kChapterWords = {
    "\xD5\xC2",  // 章
    "\xBD\xDA",  // 节
    "\xB6\xCE",  // 段
    "\xC6\xAA",  // 篇
};

void AppendLittleEndian32(std::string* out, int32_t value) {
  // Shifting the unsigned value fixes the byte order whatever the host's is; -1 becomes FF FF FF
  // FF.
  const auto u = static_cast<uint32_t>(value);
  const char bytes[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF),
                         char(u >> 24 & 0xFF)};
  out->append(bytes, 4);
}

// Walks out the outline's shape: books at the top, then a random walk over the depths below
// that favours the shallower levels, so sibling lists stay short and every depth occurs.
class ShapeWalker {
 public:
  ShapeWalker(uint64_t seed, int32_t titles)
      : FRandom(seed ^ 0x5ca1ab1e0ddba11ULL), FBookSize(std::clamp(titles / 100, 4, 1000)) {}

  // Depth of the next title; also counts its number among its siblings.
  int NextDepth() {
    int depth;
    // Depth grows by at most one per title, starting from 0; BuildOutline relies on this to find a
    // parent.
    if (FPrevious < 0) {
      depth = 0;
    } else if (FPrevious == 0) {
      depth = 1;  // every book has at least one chapter
    } else if (FRandom.Below(uint32_t(FBookSize)) == 0) {
      depth = 0;
    } else {
      // 20% go one level down, 25% one level up, the rest stay. At kMaxDepth the first case falls
      // through to the second, so 45% go up; at depth 1 only a new book leads upwards, so 80%
      // stay.
      const uint32_t r = FRandom.Below(100);
      if (r < 20 && FPrevious < kMaxDepth) {
        depth = FPrevious + 1;
      } else if (r < 45 && FPrevious > 1) {
        depth = FPrevious - 1;
      } else {
        depth = FPrevious;
      }
    }
    // Going deeper starts a new sibling list, going back up resumes the old one: depths 0, 1, 2,
    // 2, 1, 2 get the numbers 1, 1, 1, 2, 2, 1.
    if (depth > FPrevious) {
      FNumbers[depth] = 0;
    }
    ++FNumbers[depth];
    FPrevious = depth;
    return depth;
  }
  int32_t Number(int depth) const { return FNumbers[depth]; }

 private:
  TextGenerator FRandom;
  int32_t FBookSize;
  int FPrevious = -1;
  std::array<int32_t, kMaxDepth + 1> FNumbers{};
};

// Builds the outline; the last title of each depth is kept so that appending is O(1).
void BuildOutline(const GeneratorOptions& options, Outline* outline) {
  outline->Clear();
  ShapeWalker shape(options.seed, options.titles);
  TextGenerator titles(options.seed ^ 0x7177e5ULL);
  std::array<Outline::Node*, kMaxDepth + 1> last{};
  for (int32_t i = 0; i < options.titles; ++i) {
    const int depth = shape.NextDepth();
    // The level above is filled by now, since the walk descends one level at a time. Entries
    // deeper than the current title may belong to an earlier branch, but are overwritten before
    // they are read.
    Outline::Node* parent = depth == 0 ? nullptr : last[depth - 1];
    last[depth] = outline->Append(parent, titles.Title(depth, shape.Number(depth)));
  }
}

// Written through the library's own file layer (wide paths on Windows), closed without a sync:
// a generated library needs no durability.
class OutputFile {
 public:
  // A constructor can't return a status, so a failed open is kept in FStatus and comes out of
  // Close.
  explicit OutputFile(const std::filesystem::path& path) {
    FStatus = Env::Default()->NewWritableFile(path, &FFile);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes) {
    // After the first error further writes are dropped, so callers may write on and check only
    // Close.
    if (!FStatus.IsOk() || bytes.empty()) return;
    FStatus = FFile->Append(bytes);
  }
  Status Close() {
    if (FFile != nullptr) {
      const Status closed = FFile->Close();
      // The file is closed even after a failed write, but the earlier error wins.
      if (FStatus.IsOk()) FStatus = closed;
      FFile.reset();
    }
    return FStatus;
  }

 private:
  std::unique_ptr<WritableFile> FFile;
  Status FStatus;
};

Status WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  OutputFile file(path);
  file.Write(bytes);
  return file.Close();
}

void RemoveCommitFiles(const LibraryPaths& paths) {
  std::error_code ignored;
  for (const auto* path : {&paths.compaction, &paths.newOutline, &paths.newIndex, &paths.commit}) {
    std::filesystem::remove(*path, ignored);
  }
}

}  // namespace

TextGenerator::TextGenerator(uint64_t seed) : FState(seed) {}

uint64_t TextGenerator::NextRandom() {
  // splitmix64: fast, and good enough to make texts look random.
  uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint32_t TextGenerator::Below(uint32_t bound) {
  // Scales the upper 32 random bits to the bound without a division: an upper half of 0x80000000
  // with bound 10 gives 5. The result stays below the bound.
  return uint32_t(((NextRandom() >> 32) * uint64_t(bound)) >> 32);
}

void TextGenerator::AppendCharacter(std::string* out) {
  const uint16_t c = CommonCharacters()[Below(kCommonCharacters)];
  out->push_back(char(c >> 8));
  out->push_back(char(c & 0xFF));
}

std::string TextGenerator::Text(int64_t bytes) {
  std::string text;
  AppendText(&text, bytes);
  return text;
}

void TextGenerator::AppendText(std::string* out, int64_t bytes) {
  std::string& text = *out;
  // *out may already hold other data, such as earlier records; lengths are measured from here.
  const size_t base = text.size();
  const auto size = size_t(std::max<int64_t>(0, bytes) / 2 * 2);
  text.reserve(base + size + 64);
  // Every piece is two or four bytes long, so cutting at an even length keeps whole
  // characters and never splits CR LF.
  while (text.size() - base < size) {
    text.append(kIdeographicSpace).append(kIdeographicSpace);
    const uint32_t sentences = 1 + Below(6);
    // The size is checked only between sentences, so the last one usually overshoots and is cut by
    // the resize below.
    for (uint32_t s = 0; s < sentences && text.size() - base < size; ++s) {
      const uint32_t clauses = 1 + Below(4);
      for (uint32_t c = 0; c < clauses; ++c) {
        const uint32_t characters = 3 + Below(10);
        for (uint32_t k = 0; k < characters; ++k) AppendCharacter(&text);
        if (c + 1 < clauses) text.append(kComma);
      }
      const uint32_t end = Below(10);
      text.append(end == 0 ? kQuestion : end == 1 ? kExclamation : kPeriod);
    }
    text.append("\r\n");
  }
  text.resize(base + size);
  // If the cut falls right after a line end, a full stop of the same two bytes takes its place and
  // the length stays exact. The size test keeps an empty request from changing what was in *out
  // before.
  if (size >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.replace(text.size() - 2, 2, kPeriod);
  }
}

std::string TextGenerator::Title(int depth, int32_t number) {
  std::string title;
  if (depth == 0) {
    const uint32_t characters = 2 + Below(7);
    for (uint32_t k = 0; k < characters; ++k) AppendCharacter(&title);
    return title;
  }
  // Depths 1 to 4 take the four words in turn and depth 5 starts over; depth 2 with number 3
  // begins "第3节".
  title.append(kChapterPrefix).append(std::to_string(number)).append(kChapterWords[(depth - 1) % 4]);
  title.append(kIdeographicSpace);
  const uint32_t characters = 2 + Below(9);
  for (uint32_t k = 0; k < characters; ++k) AppendCharacter(&title);
  return title;
}

void GenerateOutline(const GeneratorOptions& options, Outline* outline) {
  BuildOutline(options, outline);
}

Status GenerateLibrary(const GeneratorOptions& options, const std::filesystem::path& outlinePath,
                       GeneratedLibrary* result) {
  // Checked first, so bad options leave *result and existing files untouched.
  if (options.titles < 0 || options.textBytes < 0 || options.emptyTextShare < 0 ||
      options.emptyTextShare > 1) {
    return Status::InvalidArgument("Invalid generator options for " + outlinePath.string());
  }
  *result = GeneratedLibrary();
  result->paths = LibraryPaths::FromBase(outlinePath);
  const LibraryPaths& paths = result->paths;
  RemoveCommitFiles(paths);

  Outline outline;
  BuildOutline(options, &outline);
  result->titles = outline.Count();

  // Data file: records in title order, written through one reusable buffer.
  TextGenerator texts(options.seed ^ 0xda7aULL);
  // The share in millionths: 0.1 becomes 100000, and at 1 every draw lies below the threshold.
  const auto emptyThreshold = uint32_t(options.emptyTextShare * 1000000.0);
  constexpr size_t kFlushBytes = 8 << 20;
  std::string buffer;
  // Leaves room for the record that crosses the flush mark.
  buffer.reserve(kFlushBytes + size_t(options.textBytes) * 2 + 16);
  OutputFile data(paths.data);
  std::string index;
  index.reserve(size_t(result->titles) * 4);
  result->offsets.reserve(size_t(result->titles));
  int64_t position = 0;
  for (Outline::Node* node = outline.First(); node != nullptr; node = outline.Next(node)) {
    const int32_t depth = outline.Depth(node);
    result->deepestDepth = std::max(result->deepestDepth, depth);
    result->titleBytes += int64_t(outline.Title(node).size());
    int32_t offset = Outline::kNoText;
    const bool empty = options.textBytes == 0 || texts.Below(1000000) < emptyThreshold;
    if (!empty) {
      const int64_t spread = std::max<int64_t>(1, options.textBytes);
      // For 4096 this gives 2048 to 6143 bytes; the minimum of 2 guarantees one whole character.
      const int64_t length = std::max<int64_t>(2, options.textBytes / 2 + int64_t(texts.NextRandom() % uint64_t(spread)));
      // Tested before the cast to 32 bits below. The file is closed before removal because Windows
      // can refuse to delete an open one.
      if (position > std::numeric_limits<int32_t>::max()) {
        (void)data.Close();
        RemoveLibrary(paths);
        return Status::InvalidArgument("The generated data file " + paths.data.string() +
                                       " would pass the 2147483647-byte offset limit");
      }
      offset = int32_t(position);
      const size_t start = buffer.size();
      AppendLittleEndian32(&buffer, 0);  // the length, filled in below
      texts.AppendText(&buffer, length);
      // Measured rather than taken from length, which AppendText rounds down to even.
      const auto textLength = int64_t(buffer.size() - start - 4);
      buffer.push_back('\0');
      std::string header;
      AppendLittleEndian32(&header, int32_t(textLength + 1));
      buffer.replace(start, 4, header);
      // A record is a 4-byte length, the text and a NUL that the length includes: 10 bytes of text
      // store 11 and take up 15.
      position += textLength + 5;
      ++result->titlesWithText;
      // Flushed only between records, because start points into the buffer; position keeps
      // counting across flushes.
      if (buffer.size() >= kFlushBytes) {
        data.Write(buffer);
        buffer.clear();
      }
    }
    outline.SetTextOffset(node, offset);
    result->offsets.push_back(offset);
    // Titles without text get an entry too, so title i, counted from 0, is found at byte 4 * i of
    // the index.
    AppendLittleEndian32(&index, offset);
  }
  data.Write(buffer);
  Status status = data.Close();
  if (status.IsOk()) status = WriteFile(paths.index, index);
  if (status.IsOk()) status = WriteFile(paths.outline, FormatOutline(outline));
  if (!status.IsOk()) {
    RemoveLibrary(paths);
    return status;
  }
  result->dataBytes = position;
  result->indexBytes = int64_t(index.size());
  std::error_code ec;
  // A failed size query doesn't fail the call, as the files are already written.
  result->outlineBytes = int64_t(std::filesystem::file_size(paths.outline, ec));
  return Status::Ok();
}

void RemoveLibrary(const LibraryPaths& paths) {
  // Missing files are no error here, so this also clears a partly written library.
  std::error_code ignored;
  for (const auto* path : {&paths.outline, &paths.index, &paths.data, &paths.lock}) {
    std::filesystem::remove(*path, ignored);
  }
  RemoveCommitFiles(paths);
}

}  // namespace veltrane::bench
