// Simplified <-> traditional Chinese conversion of stored text, through OpenCC and its standard
// configurations.
//
// The stored bytes are decoded (text/codepage.h), every run of characters between escaped bytes
// is converted as UTF-8, and the result is encoded again: text the conversion does not change
// keeps its bytes, bytes that are not valid GB18030 stay where they were, and a produced
// character outside GBK is stored as a four-byte GB18030 character, as a typed one would be.
#ifndef VELTRANE_TEXT_CHINESE_CONVERT_H_
#define VELTRANE_TEXT_CHINESE_CONVERT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane::text {

enum class ChineseConversion {
  kSimplifiedToTraditional,  // s2t
  kTraditionalToSimplified,  // t2s
  kSimplifiedToTaiwan,       // s2tw: traditional with Taiwan's standard forms
  kTaiwanToSimplified,       // tw2s
};

// The OpenCC configuration file of a conversion ("s2t.json", ...).
const char* ChineseConversionConfig(ChineseConversion conversion);

// Where a build without the OpenCC library finds the dictionaries in text form
// (text/chinese_tables.h); by default the folder "opencc" beside the program. Set before the
// first conversion (tests point it at the build's).
void SetChineseTablesFolder(const std::string& utf8Folder);

// Called now and then during a conversion with the characters done and their total; returning
// false stops the conversion.
using ConvertProgress = std::function<bool(int64_t done, int64_t total)>;

// Converts stored bytes into out (overwritten). False, with *error naming the configuration and
// OpenCC's reason, when the conversion cannot be loaded (OpenCC's data files missing, or a build
// without OpenCC); out is then empty. A configuration is loaded once and kept for the run.
// OpenCC converts a few MB a second, so a long text goes in pieces cut at line breaks (no phrase
// spans one), with progress after each; when progress stops it, the result is false with
// *error empty and out empty.
bool ConvertChinese(ChineseConversion conversion, std::string_view stored, std::string& out,
                    std::string* error, const ConvertProgress& progress = {});

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CHINESE_CONVERT_H_
