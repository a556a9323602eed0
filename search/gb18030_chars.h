// Character boundaries in GB18030 bytes, without decoding.
//
// A character is one byte (00-80, FF, and any byte that starts no longer character), two bytes
// (lead 81-FE, trail 40-7E or 80-FE) or four bytes (81-FE 30-39 81-FE 30-39) whose code is
// assigned to a character. These are exactly the characters the code-page layer decodes
// (text/gb18030.h): every two-byte code of that form is a character there, and a four-byte code
// that no character is assigned to decodes as its bytes, each on its own, so the search takes
// it apart too. A match then never covers less or more than the characters the window shows.
//
// Searching needs boundaries because a byte search can match across them: in GBK the trail byte
// of one character and the lead byte of the next can spell a third character. Walking forward
// from a known boundary finds every boundary. Walking backward is ambiguous in general, but a
// "sync" byte (00-2F, 3A-3F, 7F, FF) is never part of a longer character, so the byte after it
// always starts one: line breaks and ASCII punctuation resynchronise often in real text.
#ifndef VELTRANE_SEARCH_GB18030_CHARS_H_
#define VELTRANE_SEARCH_GB18030_CHARS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/gb18030_layout.h"

namespace veltrane::search {

// Bytes of the character that starts at text[at] (at < text.size()).
inline size_t CharLength(std::string_view text, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const size_t left = text.size() - at;
  const unsigned b0 = p[0];
  if (b0 < 0x81 || b0 == 0xFF || left < 2) return 1;
  const unsigned b1 = p[1];
  if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)) return 2;
  if (b1 >= 0x30 && b1 <= 0x39 && left >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 &&
      p[3] <= 0x39) {
    namespace gb = text::gb18030;
    const uint32_t number = gb::FourByteNumber(p);
    if (number < gb::kFourByteBmpCount ||
        (number >= gb::kFourByteSupplementaryFirst &&
         number < gb::kFourByteSupplementaryFirst + gb::kFourByteSupplementaryCount)) {
      return 4;
    }
  }
  return 1;
}

// True for a byte that always ends a character: a character of its own, or the trail byte of a
// two-byte one, never a lead or the second or third byte of a four-byte one.
inline bool IsSyncByte(unsigned char b) {
  return b < 0x30 || (b >= 0x3A && b <= 0x80) || b == 0xFF;
}

// Whether at is a character boundary, given a boundary floor <= at. Fast for runs of two-byte
// characters: it looks back only over bytes that can be lead bytes (81-FE) to the byte that
// ends a character before them (or floor); with no four-byte character in that run every
// character in it takes two bytes, so the distance decides. *start is the start of the
// character that contains at.
inline bool IsCharBoundary(std::string_view text, size_t at, size_t floor, size_t* start);

// The nearest position at or before `at` that certainly starts a character, looking back no
// further than floor (itself a known boundary).
inline size_t SyncPointBefore(std::string_view text, size_t at, size_t floor) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  while (at > floor) {
    if (IsSyncByte(p[at - 1])) return at;
    --at;
  }
  return floor;
}

// Start of the character that contains text[at] (or `at` itself when it starts one), for
// at <= text.size(); floor is a known boundary at or before at.
inline size_t CharStartAtOrBefore(std::string_view text, size_t at, size_t floor = 0) {
  size_t pos = SyncPointBefore(text, at, floor);
  for (;;) {
    if (pos >= at || pos >= text.size()) return pos;
    const size_t next = pos + CharLength(text, pos);
    if (next > at) return pos;
    pos = next;
  }
}

inline bool IsCharBoundary(std::string_view text, size_t at, size_t floor, size_t* start) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t run = at;
  while (run > floor && p[run - 1] >= 0x81 && p[run - 1] <= 0xFE) --run;
  if (run > floor && p[run - 1] >= 0x30 && p[run - 1] <= 0x39) {
    // A digit may be the second byte of a four-byte character: walk from a sure boundary.
    *start = CharStartAtOrBefore(text, at, floor);
    return *start == at;
  }
  // run is a boundary (floor, or just after a byte that ends a character) and the bytes from
  // there pair up into two-byte characters; with an odd count the last lead byte pairs with
  // the byte at `at` when that is a trail (or begins a four-byte character), else stands alone.
  if (((at - run) & 1) == 0 || CharLength(text, at - 1) == 1) {
    *start = at;
    return true;
  }
  *start = at - 1;
  return false;
}

// Start of the character just before the boundary at (0 when at is 0).
inline size_t PreviousCharStart(std::string_view text, size_t at) {
  return at == 0 ? 0 : CharStartAtOrBefore(text, at - 1);
}

// The first boundary at or after at.
inline size_t CharBoundaryAtOrAfter(std::string_view text, size_t at) {
  const size_t start = CharStartAtOrBefore(text, at);
  return start == at ? at : start + CharLength(text, start);
}

}  // namespace veltrane::search

#endif  // VELTRANE_SEARCH_GB18030_CHARS_H_
