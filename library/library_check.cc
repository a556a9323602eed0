#include "library/library_check.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "library/commit.h"
#include "library/env.h"
#include "library/little_endian.h"
#include "library/outline.h"
#include "library/outline_file.h"
#include "library/status.h"

namespace veltrane {
namespace {

using Kind = LibraryProblem::Kind;

std::optional<std::string> ReadWholeFile(Env* env, const std::filesystem::path& path) {
  std::string bytes;
  if (!env->ReadFile(path, &bytes).IsOk()) return std::nullopt;
  return bytes;
}

// Start offset of every line, split as the outline reader splits: CR, LF and CR LF end a line,
// a final line without terminator counts, a NUL ends the text.
std::vector<int64_t> LineStarts(std::string_view bytes) {
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, size_t(static_cast<const char*>(nul) - bytes.data()));
  }
  std::vector<int64_t> starts;
  size_t p = 0;
  while (p < bytes.size()) {
    starts.push_back(int64_t(p));
    while (p < bytes.size() && bytes[p] != '\r' && bytes[p] != '\n') ++p;
    if (p < bytes.size()) p += (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') ? 2 : 1;
  }
  return starts;
}

// Reads the data file front to back in large blocks: the walk asks for the bytes it needs in
// ascending order (a record's length, the text of a record a title names, its last byte), and
// each block read serves every request inside it, so the file costs a few large reads and about
// one pass, whatever the number of records. The middle of a record no title names is never read.
class BlockReader {
 public:
  BlockReader(const RandomRWFile& file, int64_t size) : FFile(file), FSize(size) {}

  // n bytes (n <= kBlock) at offset, inside the file; nullptr when they could not be read.
  const char* At(int64_t offset, size_t n) {
    if (offset < FStart || offset + int64_t(n) > FStart + int64_t(FHeld)) {
      if (FBuffer.empty()) FBuffer.resize(size_t(std::min<int64_t>(kBlock, std::max<int64_t>(FSize, 1))));
      const size_t want = size_t(std::min<int64_t>(int64_t(FBuffer.size()), FSize - offset));
      size_t got = 0;
      FStart = offset;
      FHeld = 0;
      if (want < n || !FFile.Read(uint64_t(offset), want, FBuffer.data(), &got).IsOk()) return nullptr;
      FHeld = got;
      if (got < n) return nullptr;
    }
    return FBuffer.data() + (offset - FStart);
  }

  static constexpr int64_t kBlock = 4 << 20;

 private:
  const RandomRWFile& FFile;
  int64_t FSize;
  std::string FBuffer;
  int64_t FStart = 0;
  size_t FHeld = 0;
};

class Checker {
 public:
  Checker(const LibraryPaths& paths, Env* env) : FPaths(paths), FEnv(env) {}

  LibraryCheckResult Run() {
    CheckCommitFiles();
    CheckOutline();
    CheckIndex();
    WalkData();
    MatchOffsets();
    return std::move(FResult);
  }

 private:
  void Add(Kind kind, const std::filesystem::path& file, int64_t offset, std::string message) {
    FResult.problems.push_back(LibraryProblem{kind, file, offset, std::move(message)});
  }

  void CheckCommitFiles() {
    switch (LibraryCommitter(FEnv, FPaths).InspectMarker()) {
      case Committer::MarkerState::kNone:
        break;
      case Committer::MarkerState::kTorn:
        Add(Kind::kPendingCommit, FPaths.commit, -1,
            "An interrupted save left a torn commit marker: it never reached its commit point, "
            "so opening the library rolls it back (removes its temporary files and keeps the "
            "library as it was)");
        break;
      case Committer::MarkerState::kNotUnderstood:
        Add(Kind::kPendingCommit, FPaths.commit, -1,
            "A commit marker of another layout (another build's) or naming unknown files: "
            "opening the library changes nothing and sets the marker and its temporary files "
            "aside");
        break;
      case Committer::MarkerState::kComplete:
        Add(Kind::kPendingCommit, FPaths.commit, -1,
            "An interrupted save is committed but not finished; opening the library completes "
            "it while its new files are intact, rolls it back when no file was replaced yet and "
            "the library is still the old one, and otherwise sets it aside, changing nothing");
        break;
    }
    for (const auto* path : {&FPaths.newOutline, &FPaths.newIndex, &FPaths.compaction}) {
      if (FEnv->FileExists(*path)) FResult.leftovers.push_back(*path);
    }
  }

  void CheckOutline() {
    const std::optional<std::string> bytes = ReadWholeFile(FEnv, FPaths.outline);
    if (!bytes) {
      Add(Kind::kMissingFile, FPaths.outline, -1, "Cannot open file " + FPaths.outline.string());
      FOutlineMissing = true;
      return;
    }
    const std::vector<int64_t> lines = LineStarts(*bytes);
    FResult.titles = int32_t(lines.size());
    Outline outline;
    const Status status = ParseOutline(*bytes, &outline);
    if (!status.IsOk()) {
      const auto bad = size_t(outline.Count());
      Add(Kind::kOutlineLevel, FPaths.outline, bad < lines.size() ? lines[bad] : -1,
          status.Message() + " on line " + std::to_string(bad + 1));
    }
  }

  void CheckIndex() {
    const std::optional<std::string> bytes = ReadWholeFile(FEnv, FPaths.index);
    if (!bytes) {
      Add(Kind::kMissingFile, FPaths.index, -1, "Cannot open file " + FPaths.index.string());
      return;
    }
    const auto size = int64_t(bytes->size());
    const int64_t entries = size / 4;
    if (size % 4 != 0) {
      Add(Kind::kIndexSize, FPaths.index, entries * 4,
          "The index file's size (" + std::to_string(size) + " bytes) is not a multiple of 4");
    }
    FResult.indexFits = !FOutlineMissing && entries == FResult.titles && size % 4 == 0;
    if (entries != FResult.titles && !FOutlineMissing) {
      Add(Kind::kIndexSize, FPaths.index, std::min<int64_t>(entries, FResult.titles) * 4,
          "The index holds " + std::to_string(entries) + " entries for " +
              std::to_string(FResult.titles) + " titles");
    }
    const int64_t checked = FOutlineMissing ? entries : std::min<int64_t>(entries, FResult.titles);
    FOffsets.reserve(size_t(checked));
    for (int64_t i = 0; i < checked; ++i) {
      const int32_t offset = DecodeInt32LE(bytes->data() + i * 4);
      if (offset == Outline::kNoText) continue;
      ++FResult.titlesWithText;
      if (offset < 0) {
        Add(Kind::kInvalidOffset, FPaths.index, i * 4,
            "Title " + std::to_string(i) + " has the invalid text offset " + std::to_string(offset));
        continue;
      }
      FOffsets.emplace_back(offset, int32_t(i));
    }
    std::sort(FOffsets.begin(), FOffsets.end());
  }

  enum class RecordState { kComplete, kShort, kBadLength, kPastEnd, kNoNul, kUnreadable };

  // What lies at pos: a complete record (its length in *length) or why not. With nulAt, the
  // record's text is read too and *nulAt set to the first NUL before its last byte (-1: none).
  RecordState Examine(BlockReader& reader, int64_t pos, int32_t* length, int64_t* nulAt = nullptr) {
    const int64_t end = FResult.dataBytes;
    if (end - pos < 4) return RecordState::kShort;
    const char* header = reader.At(pos, 4);
    if (header == nullptr) return RecordState::kUnreadable;
    *length = DecodeInt32LE(header);
    if (*length < 1) return RecordState::kBadLength;
    if (*length > end - pos - 4) return RecordState::kPastEnd;
    const int64_t last = pos + 4 + *length - 1;
    if (nulAt != nullptr) {
      *nulAt = -1;
      for (int64_t at = pos + 4; at < last && *nulAt < 0;) {
        const size_t n = size_t(std::min<int64_t>(BlockReader::kBlock, last - at));
        const char* piece = reader.At(at, n);
        if (piece == nullptr) return RecordState::kUnreadable;
        if (const void* nul = std::memchr(piece, '\0', n)) {
          *nulAt = at + (static_cast<const char*>(nul) - piece);
        }
        at += int64_t(n);
      }
    }
    const char* lastByte = reader.At(last, 1);
    if (lastByte == nullptr) return RecordState::kUnreadable;
    return *lastByte == '\0' ? RecordState::kComplete : RecordState::kNoNul;
  }

  // Walks the records from offset 0. Where something that is no complete record stands, the walk
  // goes on at the first offset after it that a title names and that holds a complete record (a
  // crash may tear a record and later saves append behind it), and the skipped bytes are
  // reported as one damaged span.
  void WalkData() {
    uint64_t size = 0;
    std::unique_ptr<RandomRWFile> file;
    if (!FEnv->GetFileSize(FPaths.data, &size).IsOk() ||
        !FEnv->NewReadOnlyRandomFile(FPaths.data, &file).IsOk()) {
      Add(Kind::kMissingFile, FPaths.data, -1, "Cannot open file " + FPaths.data.string());
      FDataMissing = true;
      return;
    }
    FResult.dataBytes = int64_t(size);
    BlockReader reader(*file, FResult.dataBytes);
    const int64_t end = FResult.dataBytes;
    auto candidate = FOffsets.begin();
    auto named = FOffsets.begin();  // the first offset at or after pos
    int64_t pos = 0;
    while (pos < end) {
      while (named != FOffsets.end() && named->first < pos) ++named;
      const bool isNamed = named != FOffsets.end() && named->first == pos;
      int32_t length = 0;
      int64_t nulAt = -1;
      const RecordState state = Examine(reader, pos, &length, isNamed ? &nulAt : nullptr);
      if (state == RecordState::kComplete) {
        FRecords.emplace_back(pos, length);
        if (nulAt >= 0) FInnerNuls.emplace_back(pos, nulAt);
        pos += 4 + int64_t(length);
        continue;
      }
      int64_t resume = end;
      while (candidate != FOffsets.end() && candidate->first <= pos) ++candidate;
      for (; candidate != FOffsets.end(); ++candidate) {
        int32_t ignored = 0;
        if (Examine(reader, candidate->first, &ignored) == RecordState::kComplete) {
          resume = candidate->first;
          break;
        }
      }
      ReportDamage(state, pos, length, resume);
      FDamaged.emplace_back(pos, resume);
      pos = resume;
    }
  }

  void ReportDamage(RecordState state, int64_t pos, int32_t length, int64_t resume) {
    const int64_t end = FResult.dataBytes;
    const std::string skipped =
        resume < end ? "; the " + std::to_string(resume - pos) + " bytes up to offset " +
                           std::to_string(resume) + ", where readable records go on, are skipped"
                     : "; the rest of the file cannot be read as records";
    const std::string cure = " (compacting the library removes bytes no title names)";
    switch (state) {
      case RecordState::kShort:
        Add(Kind::kTornTail, FPaths.data, pos,
            "Torn record at the end of the file: " + std::to_string(end - pos) +
                " bytes, too short for a length" + cure);
        break;
      case RecordState::kPastEnd:
        if (resume == end) {
          Add(Kind::kTornTail, FPaths.data, pos,
              "Torn record at the end of the file: its length " + std::to_string(length) +
                  " runs " + std::to_string(length - (end - pos - 4)) + " bytes past the end" + cure);
        } else {
          Add(Kind::kBadRecordLength, FPaths.data, pos,
              "Record with the length " + std::to_string(length) +
                  ", which runs past the end of the file" + skipped + cure);
        }
        break;
      case RecordState::kBadLength:
        Add(Kind::kBadRecordLength, FPaths.data, pos,
            "Record with the invalid length " + std::to_string(length) + skipped + cure);
        break;
      case RecordState::kNoNul:
        Add(Kind::kMissingNul, FPaths.data, pos + 4 + length - 1,
            "The record at offset " + std::to_string(pos) + " does not end in NUL" + skipped);
        break;
      case RecordState::kUnreadable:
        Add(Kind::kMissingFile, FPaths.data, pos, "Cannot read file " + FPaths.data.string());
        break;
      case RecordState::kComplete:
        break;
    }
  }

  // Every offset against the record starts: both lists are sorted, so one merge pass.
  void MatchOffsets() {
    FResult.records = int64_t(FRecords.size());
    std::vector<bool> referenced(FRecords.size(), false);
    size_t r = 0;
    for (size_t k = 0; k < FOffsets.size() && !FDataMissing; ++k) {
      const int32_t offset = FOffsets[k].first;
      const int32_t title = FOffsets[k].second;
      // Built only for a problem: most offsets have none.
      const auto who = [&] {
        return "Title " + std::to_string(title) + "'s text offset " + std::to_string(offset);
      };
      while (r < FRecords.size() && FRecords[r].first < offset) ++r;
      const bool isRecord = r < FRecords.size() && FRecords[r].first == offset;
      if (isRecord && referenced[r]) {
        Add(Kind::kSharedRecord, FPaths.index, int64_t(title) * 4,
            who() + " is also the record of title " + std::to_string(FOffsets[k - 1].second) +
                "; titles never share a record");
      } else if (isRecord) {
        referenced[r] = true;
        CheckInnerNul(FRecords[r].first, title);
      } else {
        ReportNonRecord(offset, int64_t(title) * 4, who(), r);
      }
    }
    for (size_t i = 0; i < FRecords.size(); ++i) {
      if (!referenced[i]) FResult.unreferencedBytes += 4 + int64_t(FRecords[i].second);
    }
  }

  // A NUL before the record's last byte (found by the walk): the program's text ends there,
  // the rest is lost.
  void CheckInnerNul(int64_t start, int32_t title) {
    const auto found = std::lower_bound(FInnerNuls.begin(), FInnerNuls.end(),
                                        std::make_pair(start, int64_t(-1)));
    if (found == FInnerNuls.end() || found->first != start) return;
    const int64_t at = found->second;
    Add(Kind::kNulInRecord, FPaths.data, at,
        "Title " + std::to_string(title) + "'s text (the record at offset " +
            std::to_string(start) + ") holds a NUL " + std::to_string(at - start - 4) +
            " bytes in; the program shows only the text before it");
  }

  // An offset that is not the start of a complete record; next is the first record after it.
  void ReportNonRecord(int32_t offset, int64_t entry, const std::string& who, size_t next) {
    const std::string data = FPaths.data.filename().string();
    if (offset >= FResult.dataBytes) {
      Add(Kind::kOffsetPastEnd, FPaths.index, entry,
          who + " lies past the end of " + data + " (" + std::to_string(FResult.dataBytes) +
              " bytes)");
      return;
    }
    // The last damaged span starting at or before offset.
    auto span = std::upper_bound(FDamaged.begin(), FDamaged.end(),
                                 std::make_pair(int64_t(offset), INT64_MAX));
    if (span != FDamaged.begin() && offset < std::prev(span)->second) {
      --span;
      if (span->first == offset) {
        Add(Kind::kOffsetAtDamagedRecord, FPaths.index, entry,
            who + " names the damaged record at offset " + std::to_string(offset) + " of " + data);
      } else {
        Add(Kind::kOffsetInDamagedBytes, FPaths.index, entry,
            who + " lies in the damaged bytes from offset " + std::to_string(span->first) +
                " of " + data);
      }
      return;
    }
    std::string where = "a record";
    if (next > 0) where = "the record at offset " + std::to_string(FRecords[next - 1].first);
    Add(Kind::kOffsetInsideRecord, FPaths.index, entry,
        who + " points into the middle of " + where + " of " + data);
  }

  const LibraryPaths& FPaths;
  LibraryCheckResult FResult;
  std::vector<std::pair<int32_t, int32_t>> FOffsets;  // (text offset, title position)
  std::vector<std::pair<int64_t, int32_t>> FRecords;  // (start, length) of complete records
  std::vector<std::pair<int64_t, int64_t>> FDamaged;  // [start, end) of bytes that are no record
  std::vector<std::pair<int64_t, int64_t>> FInnerNuls;  // (start, first NUL) of named records
  Env* FEnv;
  bool FOutlineMissing = false;
  bool FDataMissing = false;
};

}  // namespace

LibraryCheckResult CheckLibrary(const LibraryPaths& paths, Env* env) {
  return Checker(paths, env != nullptr ? env : Env::Default()).Run();
}

}  // namespace veltrane
