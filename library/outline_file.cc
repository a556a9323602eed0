#include "library/outline_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "library/copy_short.h"
#include "library/little_endian.h"
#include "library/pool_blocks.h"

namespace veltrane {

namespace {

// The first CR, LF or NUL in [p, end), or end.
[[gnu::always_inline]] inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
    int mask = _mm_movemask_epi8(_mm_or_si128(hits, _mm_cmpeq_epi8(chunk, nul)));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

#if defined(__SSE2__)
// Bit i set where chunk's byte i ends a line (CR, LF, NUL) / is a TAB or SPACE.
inline unsigned LineEnds(__m128i chunk) {
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_setzero_si128()))));
}
inline unsigned Blanks(__m128i chunk) {
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')))));
}
#endif

// The line at p (before end): *level is its TABs and SPACEs, the result its end (the first CR,
// LF or NUL, or end). Neither is a blank, so the blanks never run past the line.
[[gnu::always_inline]] inline const char* ScanLine(const char* p, const char* end, size_t* level) {
#if defined(__SSE2__)
  // Most lines are shorter than 32 bytes: one look at 32 bytes finds both, without a branch per
  // byte.
  if (end - p >= 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const unsigned blanks = Blanks(low) | Blanks(high) << 16;
    const unsigned ends = LineEnds(low) | LineEnds(high) << 16;
    if (blanks != 0xFFFFFFFFu) {
      *level = size_t(__builtin_ctz(~blanks));
      return ends != 0 ? p + __builtin_ctz(ends) : FindLineEnd(p + 32, end);
    }
  }
#endif
  const char* text = p;
  while (text < end && (*text == '\t' || *text == ' ')) ++text;
  *level = size_t(text - p);
  return FindLineEnd(text, end);
}

// Lines are written with a run of 16 TABs whatever the depth, so a buffer has this many bytes
// to spare after the last line.
constexpr size_t kSlack = 16;

// The bytes of one line.
size_t LineSize(const Outline::Line& line) { return size_t(line.depth) + line.title.size() + 2; }

// Writes line at p, which has room for LineSize(line) + kSlack bytes; returns the end.
[[gnu::always_inline]] inline char* PutLine(char* p, const Outline::Line& line) {
  static constexpr char kTabs[16] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                     '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
  const auto depth = size_t(line.depth);
  if (depth <= sizeof kTabs) {
    std::memcpy(p, kTabs, sizeof kTabs);
  } else {
    std::memset(p, '\t', depth);
  }
  p += depth;
  CopyShort(p, line.title.data(), line.title.size());
  p += line.title.size();
  p[0] = '\r';
  p[1] = '\n';
  return p + 2;
}

// Turns outline file bytes into titles, piece by piece. Lines go to the outline in LoadLines
// batches, each with its indentation for the level error; offsets.Fill gives them their offsets.
// The pieces lie in a buffer with Outline::kLoadPadding bytes after its end.
template <typename Offsets>
class LineParser {
 public:
  LineParser(Outline* outline, Offsets& offsets) : FOutline(outline), FOffsets(offsets) {}

  // Adds the lines in [p, end). Unless last, a line whose end is not inside the piece is left,
  // and so is one ending in a CR at the very end (the first half of a CR LF, maybe): returns
  // where the lines not taken start. Done() after a NUL, which ends the text, or an error.
  const char* Parse(const char* p, const char* end, bool last) {
    while (p < end && !FDone) {
      size_t level = 0;
      const char* lineEnd = ScanLine(p, end, &level);
      const char* text = p + level;
      const char* next = lineEnd;
      if (lineEnd == end) {
        if (!last) break;
      } else if (*lineEnd == '\0') {  // a NUL ends the text
        FDone = true;
        if (p == lineEnd) break;
      } else if (*lineEnd == '\r' && lineEnd + 1 == end && !last) {
        break;
      } else {
        // CR LF is one line end; a lone CR or LF is one too (so LF CR ends a line and an empty one).
        next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
      }
      // The first line is top-level whatever its indentation.
      const int32_t depth = FFirst ? 0 : int32_t(std::min<size_t>(level, INT32_MAX));
      FBatch[FCount] = {std::string_view(text, size_t(lineEnd - text)), depth, 0};
      FLevels[FCount] = level;
      if (++FCount == kBatch) Flush();
      FFirst = false;
      p = next;
    }
    Flush();  // the batch points into this piece
    return p;
  }

  bool Done() const { return FDone; }
  const Status& Result() const { return FStatus; }

 private:
  static constexpr size_t kBatch = 256;

  void Flush() {
    if (FCount == 0) return;
    Status s = FOffsets.Fill({FBatch, FCount});
    if (!s.IsOk()) {
      FStatus = s;
      FDone = true;
      FCount = 0;
      return;
    }
    const size_t added = FOutline->LoadLines({FBatch, FCount}, true);
    if (added < FCount && FStatus.IsOk()) {
      FStatus = Status::Corruption("Invalid level (" + std::to_string(FLevels[added]) +
                                   ") for item \"" + std::string(FBatch[added].title) + "\"");
      FDone = true;
    }
    FCount = 0;
  }

  Outline* FOutline;
  Offsets& FOffsets;
  Outline::LoadLine FBatch[kBatch];
  size_t FLevels[kBatch];
  size_t FCount = 0;
  bool FFirst = true;
  bool FDone = false;
  Status FStatus;
};

constexpr size_t kPieceBytes = 256 << 10;

// Offset 0 for every title (the reader's offset when no index is given).
struct NoIndex {
  Status Fill(std::span<Outline::LoadLine>) { return Status::Ok(); }
};

// Reads the outline file's bytes as read pieces them out through a buffer small enough to stay
// in the cache while its lines are parsed (longer only for a longer line); the bytes of a line
// that runs past a piece move to the front for the next.
template <typename Offsets>
Status ReadAll(const ReadPiece& read, Outline* outline, Offsets& offsets) {
  LineParser<Offsets> parser(outline, offsets);
  size_t capacity = kPieceBytes;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity + Outline::kLoadPadding);
  size_t kept = 0;
  Status s;
  outline->BeginLoad();
  while (!parser.Done()) {
    if (kept == capacity) {  // one line fills the buffer
      auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2 + Outline::kLoadPadding);
      std::memcpy(larger.get(), buffer.get(), kept);
      buffer = std::move(larger);
      capacity *= 2;
    }
    size_t got = 0;
    s = read(buffer.get() + kept, capacity - kept, &got);
    if (!s.IsOk()) break;
    const char* end = buffer.get() + kept + got;
    const char* rest = parser.Parse(buffer.get(), end, got == 0);
    if (got == 0) break;
    kept = size_t(end - rest);
    std::memmove(buffer.get(), rest, kept);
  }
  outline->EndLoad();
  return s.IsOk() ? parser.Result() : s;
}

// Pieces of bytes held in memory.
ReadPiece PiecesOf(std::string_view* bytes) {
  return [bytes](char* out, size_t n, size_t* got) {
    *got = std::min(n, bytes->size());
    std::memcpy(out, bytes->data(), *got);
    bytes->remove_prefix(*got);
    return Status::Ok();
  };
}

// A buffer handed out piece by piece: bytes are put at Cursor() and go to the sink when
// there is no more room.
class PieceBuffer {
 public:
  PieceBuffer(const WritePiece& sink, size_t capacity)
      : FSink(sink), FData(new char[capacity]), FCapacity(capacity), FCursor(FData.get()) {}

  char* Cursor() const { return FCursor; }
  void Advance(char* to) { FCursor = to; }
  size_t Capacity() const { return FCapacity; }
  size_t Room() const { return FCapacity - size_t(FCursor - FData.get()); }

  Status Flush() {
    const std::string_view piece(FData.get(), size_t(FCursor - FData.get()));
    FCursor = FData.get();
    return piece.empty() ? Status::Ok() : FSink(piece);
  }

 private:
  const WritePiece& FSink;
  std::unique_ptr<char[]> FData;  // not zero-filled: every byte handed out was written
  size_t FCapacity;
  char* FCursor;
};

// A line too long for the buffer: its TABs and CR LF through the buffer, the title straight.
Status PutLongLine(PieceBuffer& out, const WritePiece& sink, const Outline::Line& line) {
  Status s = out.Flush();
  for (size_t tabs = size_t(line.depth); s.IsOk() && tabs > 0;) {
    const size_t run = std::min(tabs, out.Capacity());
    std::memset(out.Cursor(), '\t', run);
    out.Advance(out.Cursor() + run);
    tabs -= run;
    s = out.Flush();
  }
  if (s.IsOk() && !line.title.empty()) s = sink(line.title);
  if (s.IsOk()) {
    std::memcpy(out.Cursor(), "\r\n", 2);
    out.Advance(out.Cursor() + 2);
  }
  return s;
}

}  // namespace

std::string FormatOutline(const Outline& outline) {
  // The outline knows the file's size, so the whole file is one allocation.
  const size_t size =
      size_t(outline.TitleBytes() + outline.DepthSum() + 2 * int64_t(outline.Count()));
  std::string out;
  out.reserve(size + kSlack);
  AdviseHugePages(out.data(), size + kSlack);  // before the first touch
  out.resize(size + kSlack);
  size_t used = 0;
  Outline::Walker walk(outline);
  Outline::Line lines[256];
  while (const size_t n = walk.Next(lines)) {
    for (size_t i = 0; i < n; ++i) {
      const size_t line = LineSize(lines[i]);
      if (out.size() - used < line + kSlack) out.resize(used + line + kSlack);  // never, unless the figures lie
      used = size_t(PutLine(out.data() + used, lines[i]) - out.data());
    }
  }
  out.resize(used);
  return out;
}

Status ParseOutline(std::string_view bytes, Outline* outline) {
  NoIndex none;
  return ReadAll(PiecesOf(&bytes), outline, none);
}

Status ParseOutline(std::string_view bytes, std::string_view index, uint64_t dataSize,
                    Outline* outline, IndexFit* fit) {
  IndexReader reader(index, dataSize);
  Status s = ReadAll(PiecesOf(&bytes), outline, reader);
  *fit = reader.Fit(outline->Count());
  return s;
}

Status ReadOutline(const ReadPiece& read, IndexReader* index, Outline* outline) {
  return ReadAll(read, outline, *index);
}

Status WriteOutlineAndIndex(const Outline& outline, const WritePiece& outlineFile,
                            const WritePiece& indexFile) {
  const bool withOutline = bool(outlineFile);
  PieceBuffer out(outlineFile, withOutline ? kPieceBytes : 0);
  PieceBuffer index(indexFile, kPieceBytes / 4);
  Status s;
  Outline::Walker walk(outline);
  Outline::Line lines[256];
  while (const size_t n = walk.Next(lines)) {
    for (size_t i = 0; i < n && s.IsOk(); ++i) {
      const Outline::Line& line = lines[i];
      if (withOutline) {
        const size_t size = LineSize(line);
        if (out.Room() < size + kSlack) s = out.Flush();
        if (!s.IsOk()) break;
        if (size + kSlack <= out.Capacity()) {
          out.Advance(PutLine(out.Cursor(), line));
        } else {
          s = PutLongLine(out, outlineFile, line);
        }
      }
      if (s.IsOk() && index.Room() < kIndexEntrySize) s = index.Flush();
      if (!s.IsOk()) break;
      EncodeInt32LE(line.offset, index.Cursor());
      index.Advance(index.Cursor() + kIndexEntrySize);
    }
    if (!s.IsOk()) return s;
  }
  if (withOutline) s = out.Flush();
  if (s.IsOk()) s = index.Flush();
  return s;
}

}  // namespace veltrane
