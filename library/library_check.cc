#include "library/library_check.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "library/little_endian.h"
#include "library/outline.h"
#include "library/outline_file.h"
#include "library/status.h"

namespace veltrane {
namespace {

using Kind = LibraryProblem::Kind;

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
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

// Reads small pieces of a large file through one window, so walking the records costs one read
// for many short records.
class WindowedReader {
 public:
  explicit WindowedReader(const std::filesystem::path& path) : FFile(path, std::ios::binary) {}
  bool IsOpen() const { return bool(FFile); }

  // Copies n bytes (n <= kWindow) at offset; false when the file could not be read there.
  bool Read(int64_t offset, size_t n, char* out) {
    if (offset < FStart || offset + int64_t(n) > FStart + int64_t(FWindow.size())) {
      FWindow.resize(kWindow);
      FFile.clear();
      FFile.seekg(offset);
      FFile.read(FWindow.data(), std::streamsize(kWindow));
      FWindow.resize(size_t(FFile.gcount()));
      FStart = offset;
      if (FWindow.size() < n) return false;
    }
    std::memcpy(out, FWindow.data() + (offset - FStart), n);
    return true;
  }

 private:
  static constexpr size_t kWindow = 256 << 10;
  std::ifstream FFile;
  std::vector<char> FWindow;
  int64_t FStart = 0;
};

class Checker {
 public:
  explicit Checker(const LibraryPaths& paths) : FPaths(paths) {}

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
    std::error_code ec;
    if (std::filesystem::exists(FPaths.commit, ec)) {
      Add(Kind::kPendingCommit, FPaths.commit, -1,
          "An interrupted save is committed but not finished; opening the library finishes it "
          "while its files still match it, and sets it aside otherwise");
    }
    for (const auto* path : {&FPaths.newOutline, &FPaths.newIndex, &FPaths.compaction}) {
      if (std::filesystem::exists(*path, ec)) FResult.leftovers.push_back(*path);
    }
  }

  void CheckOutline() {
    const std::optional<std::string> bytes = ReadWholeFile(FPaths.outline);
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
    const std::optional<std::string> bytes = ReadWholeFile(FPaths.index);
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

  // What lies at pos: a complete record (its length in *length) or why not.
  RecordState Examine(WindowedReader& reader, int64_t pos, int32_t* length) {
    const int64_t end = FResult.dataBytes;
    char header[4];
    if (end - pos < 4) return RecordState::kShort;
    if (!reader.Read(pos, 4, header)) return RecordState::kUnreadable;
    *length = DecodeInt32LE(header);
    if (*length < 1) return RecordState::kBadLength;
    if (*length > end - pos - 4) return RecordState::kPastEnd;
    char last = 0;
    if (!reader.Read(pos + 4 + *length - 1, 1, &last)) return RecordState::kUnreadable;
    return last == '\0' ? RecordState::kComplete : RecordState::kNoNul;
  }

  // Walks the records from offset 0. Where something that is no complete record stands, the walk
  // goes on at the first offset after it that a title names and that holds a complete record (a
  // crash may tear a record and later saves append behind it), and the skipped bytes are
  // reported as one damaged span.
  void WalkData() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(FPaths.data, ec);
    WindowedReader reader(FPaths.data);
    if (ec || !reader.IsOpen()) {
      Add(Kind::kMissingFile, FPaths.data, -1, "Cannot open file " + FPaths.data.string());
      FDataMissing = true;
      return;
    }
    FResult.dataBytes = int64_t(size);
    const int64_t end = FResult.dataBytes;
    auto candidate = FOffsets.begin();
    int64_t pos = 0;
    while (pos < end) {
      int32_t length = 0;
      const RecordState state = Examine(reader, pos, &length);
      if (state == RecordState::kComplete) {
        FRecords.emplace_back(pos, length);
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
      const auto [offset, title] = FOffsets[k];
      const std::string who =
          "Title " + std::to_string(title) + "'s text offset " + std::to_string(offset);
      while (r < FRecords.size() && FRecords[r].first < offset) ++r;
      const bool isRecord = r < FRecords.size() && FRecords[r].first == offset;
      if (isRecord && referenced[r]) {
        Add(Kind::kSharedRecord, FPaths.index, int64_t(title) * 4,
            who + " is also the record of title " + std::to_string(FOffsets[k - 1].second) +
                "; titles never share a record");
      } else if (isRecord) {
        referenced[r] = true;
        CheckInnerNul(FRecords[r].first, FRecords[r].second, title);
      } else {
        ReportNonRecord(offset, int64_t(title) * 4, who, r);
      }
    }
    for (size_t i = 0; i < FRecords.size(); ++i) {
      if (!referenced[i]) FResult.unreferencedBytes += 4 + int64_t(FRecords[i].second);
    }
  }

  // A NUL before the record's last byte: the program's text ends there, the rest is lost.
  void CheckInnerNul(int64_t start, int32_t length, int32_t title) {
    if (!FContents.is_open()) FContents.open(FPaths.data, std::ios::binary);
    FContents.clear();
    FContents.seekg(start + 4);
    std::vector<char> piece(std::min<size_t>(size_t(length), 1 << 16));
    for (int64_t done = 0; done < length - 1;) {
      const auto n = std::streamsize(std::min<int64_t>(int64_t(piece.size()), length - 1 - done));
      FContents.read(piece.data(), n);
      if (FContents.gcount() != n) return;  // unreadable: the walk reports that
      if (const void* nul = std::memchr(piece.data(), '\0', size_t(n))) {
        const int64_t at = start + 4 + done + (static_cast<const char*>(nul) - piece.data());
        Add(Kind::kNulInRecord, FPaths.data, at,
            "Title " + std::to_string(title) + "'s text (the record at offset " +
                std::to_string(start) + ") holds a NUL " + std::to_string(at - start - 4) +
                " bytes in; the program shows only the text before it");
        return;
      }
      done += n;
    }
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
  std::ifstream FContents;  // record texts, for CheckInnerNul
  bool FOutlineMissing = false;
  bool FDataMissing = false;
};

}  // namespace

LibraryCheckResult CheckLibrary(const LibraryPaths& paths) { return Checker(paths).Run(); }

}  // namespace veltrane
