// Which encoding a text file is in, for files that say nothing about it.
//
// A byte order mark decides (UTF-8, UTF-16 LE or BE). Without one, detection looks at a window
// of at most kDetectWindow bytes, starting where the first byte that is not plain ASCII is (a
// file that is pure ASCII is the same in every candidate and is reported as GB18030, the stored
// form):
//   - UTF-16 without a BOM: zero bytes, nearly all at the odd (little endian) or the even (big
//     endian) positions;
//   - otherwise each reading of the bytes that is possible is scored: UTF-8 (only when the window
//     is valid UTF-8 but for a character cut at either end of it and a few invalid sequences, one
//     in fifty of its characters at most), GB18030/GBK, and Big5 (with the Hong Kong extension). A reading earns points
//     for what real text is made of: common Chinese characters (the GB2312 first level, Big5's
//     frequent characters, a list of the most common ones), Chinese punctuation, letters that
//     form words (accented letters beside ASCII letters, runs of Cyrillic or Greek); it loses
//     them for what a misreading yields: a scatter of accented, Greek or Cyrillic letters
//     between no ASCII ones, private-use and extension codes, Chinese characters glued to ASCII
//     letters, bytes that do not decode. The highest score wins. Ties go to UTF-8 (valid UTF-8
//     that scores as well as GBK is rare by chance), then to GB18030 (the stored form: its
//     bytes are kept as they are).
// This is why short GBK files that happen to be valid UTF-8 ("茅台", "陆路 木目牛") are read as
// GBK, while French or Russian UTF-8 stays UTF-8.
//
// Pure function of the bytes, safe from any thread; the tables it needs are built on first use.
#ifndef VELTRANE_TEXT_ENCODING_DETECT_H_
#define VELTRANE_TEXT_ENCODING_DETECT_H_

#include <cstddef>
#include <string_view>

#include "text/file_encoding.h"

namespace veltrane::text {

inline constexpr size_t kDetectWindow = 64 * 1024;

struct EncodingGuess {
  TextEncoding FEncoding = TextEncoding::kGb18030;  // never kDetect or kUtf16
  size_t FBomLength = 0;                            // bytes of the BOM to skip
};

EncodingGuess DetectEncoding(std::string_view bytes);

// The choice resolved against the file: kDetect detects, kUtf16 takes its byte order from the
// BOM or from detection (little endian when neither tells), the others are kept; FBomLength is
// the BOM of the resolved encoding that the file starts with.
EncodingGuess ResolveEncoding(std::string_view bytes, TextEncoding choice);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_ENCODING_DETECT_H_
