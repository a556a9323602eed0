// Simplified <-> traditional conversion from OpenCC's dictionaries in their text form, for the
// builds that have no OpenCC library (Windows), with OpenCC's rules so that both give the same
// bytes.
//
// A dictionary file holds one entry a line: the key, a TAB, then one or more values separated by
// spaces; the first value is the one used. The text form is what `opencc_dict -f ocd2 -t text`
// writes from the dictionaries Debian ships (the build makes them).
//
// The rules: the text is first cut into segments by the segmentation dictionary, taking at each
// place the longest key that starts there as a segment of its own, and gathering the characters
// where no key starts into segments between them. Then each step of the chain converts every
// segment on its own: at each place the longest key of the step's dictionaries (the first
// dictionary of a group that has a key there wins) is replaced by its value, any other character
// kept. The four configurations are the ones of OpenCC's s2t, t2s, s2tw and tw2s.
//
// Qt-free. A loaded converter is read-only, so one may be used from several threads.
#ifndef VELTRANE_TEXT_CHINESE_TABLES_H_
#define VELTRANE_TEXT_CHINESE_TABLES_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/chinese_convert.h"

namespace veltrane::text {

class ChineseDictionary {
 public:
  // False with *error naming the file when it cannot be read or holds a line without a TAB.
  bool Load(const std::filesystem::path& file, std::string* error);
  // The value of the longest key that text starts with (within its first `length` bytes), and
  // that key's length in bytes; nullptr when no key starts there.
  const std::string* MatchPrefix(std::string_view text, size_t* keyLength) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> FEntries;
  // The longest key starting with each first character: most places need one look-up.
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> FLongestByFirst;
};

class ChineseTables {
 public:
  // Loads the dictionaries a conversion needs from folder ("STPhrases.txt", ...).
  static std::unique_ptr<ChineseTables> Load(ChineseConversion conversion,
                                             const std::filesystem::path& folder,
                                             std::string* error);
  // Converts UTF-8 text; bytes that are not UTF-8 are kept one by one.
  std::string Convert(std::string_view utf8) const;

 private:
  using Group = std::vector<const ChineseDictionary*>;
  static const std::string* Match(const Group& group, std::string_view text, size_t* keyLength);

  std::vector<std::unique_ptr<ChineseDictionary>> FDictionaries;
  Group FSegmentation;
  std::vector<Group> FChain;
};

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CHINESE_TABLES_H_
