/*
 * Replaces words and characters of UTF-8 text by the longest dictionary key found at each place.
 * ChineseTables::Load reads the dictionaries a conversion names into one group for segmentation
 * and a chain of groups for replacement; Convert cuts the text with the first, then takes every
 * segment through the chain in order. Both stages rely on MatchPrefix, which gives the key's
 * length in bytes so that the caller can step over it.
 */
#include "text/chinese_tables.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace veltrane::text {

namespace {

// Bytes of the UTF-8 character starting at text[0] (1 for a byte that starts none), within text.
size_t CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // Stray continuation bytes and leads from F8 up count as one byte, so a walk always advances. A
  // lead of E4 gives 3, cut to 2 when only two bytes are left.
  const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  return std::min(n, text.size());
}

// The longest prefix of text no longer than limit that ends on a character boundary.
size_t Boundary(std::string_view text, size_t limit) {
  // With two three-byte characters and limit 4, text[4] is a continuation byte, so end goes back
  // to 3.
  size_t end = std::min(limit, text.size());
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return end;
}

// Each conversion's segmentation dictionary and chain of dictionary groups, as in OpenCC's
// s2t.json, t2s.json, s2tw.json and tw2s.json.
struct Configuration {
  std::vector<const char*> segmentation;
  std::vector<std::vector<const char*>> chain;
};

Configuration ConfigurationOf(ChineseConversion conversion) {
  switch (conversion) {
    case ChineseConversion::kSimplifiedToTraditional:
      return {{"STPhrases"}, {{"STPhrases", "STCharacters"}}};
    case ChineseConversion::kTraditionalToSimplified:
      return {{"TSPhrases"}, {{"TSPhrases", "TSCharacters"}}};
    case ChineseConversion::kSimplifiedToTaiwan:
      return {{"STPhrases"}, {{"STPhrases", "STCharacters"}, {"TWVariants"}}};
    case ChineseConversion::kTaiwanToSimplified:
      return {{"TSPhrases"},
              {{"TWVariantsRevPhrases", "TWVariantsRev"}, {"TSPhrases", "TSCharacters"}}};
  }
  return {};
}

}  // namespace

bool ChineseDictionary::Load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "Cannot open file " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    // An empty key is refused too, since CharLength below reads its first byte.
    if (tab == 0 || tab == std::string::npos) {
      *error = "Cannot read file " + file.string() + ": line " + std::to_string(number) +
               " has no key and value";
      return false;
    }
    // For a one-byte key K with the values A and B, tab is 1 and space is 3, so the value takes 3
    // - 1 - 1 = 1 byte: A.
    const size_t space = line.find(' ', tab + 1);
    std::string key = line.substr(0, tab);
    size_t& longest = FLongestByFirst[key.substr(0, CharLength(key))];
    longest = std::max(longest, key.size());
    // emplace keeps the first of two entries with the same key. It also moves key away, so the
    // length has to be taken before.
    FEntries.emplace(std::move(key),
                     line.substr(tab + 1, space == std::string::npos ? std::string::npos
                                                                    : space - tab - 1));
  }
  return true;
}

// Starts at the length of the longest key with this first character and shortens it by one
// character at a time, so the first hit is the longest key: a 9-byte limit over three-byte
// characters tries 9, 6, 3. *keyLength is set only on a match, and the returned pointer belongs to
// the dictionary.
const std::string* ChineseDictionary::MatchPrefix(std::string_view text, size_t* keyLength) const {
  if (text.empty()) return nullptr;
  const auto first = FLongestByFirst.find(text.substr(0, CharLength(text)));
  if (first == FLongestByFirst.end()) return nullptr;
  for (size_t length = Boundary(text, first->second); length > 0;) {
    const auto found = FEntries.find(text.substr(0, length));
    if (found != FEntries.end()) {
      *keyLength = length;
      return &found->second;
    }
    // One character shorter.
    do {
      --length;
    } while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
  }
  return nullptr;
}

std::unique_ptr<ChineseTables> ChineseTables::Load(ChineseConversion conversion,
                                                   const std::filesystem::path& folder,
                                                   std::string* error) {
  auto tables = std::unique_ptr<ChineseTables>(new ChineseTables);
  // A dictionary named both for segmentation and in the chain, as STPhrases is, is read once.
  std::map<std::string, const ChineseDictionary*> loaded;
  auto get = [&](const char* name) -> const ChineseDictionary* {
    const auto found = loaded.find(name);
    if (found != loaded.end()) return found->second;
    auto dictionary = std::make_unique<ChineseDictionary>();
    if (!dictionary->Load(folder / (std::string(name) + ".txt"), error)) return nullptr;
    // Held by unique_ptr, so the plain pointers in the groups stay valid when FDictionaries grows.
    tables->FDictionaries.push_back(std::move(dictionary));
    return loaded[name] = tables->FDictionaries.back().get();
  };
  const Configuration configuration = ConfigurationOf(conversion);
  for (const char* name : configuration.segmentation) {
    const ChineseDictionary* dictionary = get(name);
    if (dictionary == nullptr) return nullptr;
    tables->FSegmentation.push_back(dictionary);
  }
  for (const auto& step : configuration.chain) {
    Group group;
    for (const char* name : step) {
      const ChineseDictionary* dictionary = get(name);
      if (dictionary == nullptr) return nullptr;
      group.push_back(dictionary);
    }
    tables->FChain.push_back(std::move(group));
  }
  return tables;
}

const std::string* ChineseTables::Match(const Group& group, std::string_view text,
                                        size_t* keyLength) {
  // An earlier dictionary wins even when a later one has a longer key here, so the order of names
  // in ConfigurationOf matters.
  for (const ChineseDictionary* dictionary : group) {
    if (const std::string* value = dictionary->MatchPrefix(text, keyLength)) return value;
  }
  return nullptr;
}

std::string ChineseTables::Convert(std::string_view utf8) const {
  // Segments: each matched key alone, the characters between matches together.
  std::vector<std::string> segments;
  std::string gathered;
  for (size_t at = 0; at < utf8.size();) {
    size_t length = 0;
    // Only the key's length counts here, not its value. Cutting xABy at the key AB gives x, AB, y,
    // and no key of a later step can then match B and y together.
    if (Match(FSegmentation, utf8.substr(at), &length) != nullptr) {
      if (!gathered.empty()) segments.push_back(std::move(gathered));
      gathered.clear();
      segments.emplace_back(utf8.substr(at, length));
    } else {
      length = CharLength(utf8.substr(at));
      gathered.append(utf8.substr(at, length));
    }
    at += length;
  }
  if (!gathered.empty()) segments.push_back(std::move(gathered));

  for (const Group& step : FChain) {
    for (std::string& segment : segments) {
      std::string converted;
      converted.reserve(segment.size());
      const std::string_view text = segment;
      for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        if (const std::string* value = Match(step, text.substr(at), &length)) {
          converted += *value;
        } else {
          length = CharLength(text.substr(at));
          converted.append(text.substr(at, length));
        }
        // Steps over the key, not the value, so a replacement is not looked up again in the same
        // step.
        at += length;
      }
      // text is a view of segment, so segment may be replaced only after the walk.
      segment = std::move(converted);
    }
  }
  std::string out;
  out.reserve(utf8.size());
  for (const std::string& segment : segments) out += segment;
  return out;
}

}  // namespace veltrane::text
