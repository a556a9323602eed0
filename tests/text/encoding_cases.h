// The table of files detection must get right, shared by the tests and the survey tool.
#ifndef VELTRANE_TESTS_TEXT_ENCODING_CASES_H_
#define VELTRANE_TESTS_TEXT_ENCODING_CASES_H_

#include <string>
#include <vector>

#include "text/file_encoding.h"

namespace veltrane::text {

// utf8 in GBK (GB18030), in Big5 (characters it lacks left out), in UTF-16.
std::string Gbk(const char* utf8);
std::string Big5(const char* utf8);
std::string Utf16(const char* utf8, bool little_endian, bool bom);

// A stored text with every lone LF made CR LF.
std::string Normalized(std::string stored);

extern const char* const kLongChinese;
extern const char* const kTraditional;

struct DetectCase {
  const char* name;
  std::string bytes;
  TextEncoding expected;
  std::string stored;  // the file's text in the stored form (lone LFs not yet CR LF)
};

std::vector<DetectCase> DetectCases();

}  // namespace veltrane::text

#endif  // VELTRANE_TESTS_TEXT_ENCODING_CASES_H_
