// The few hundred characters that make up most of any Chinese text, in both the simplified
// forms (mainland, GBK) and the traditional ones (Taiwan and Hong Kong, Big5). Detection gives a
// reading of a file's bytes credit for each of them it yields: a misread file yields characters
// at random, which are seldom among these.
#ifndef VELTRANE_TEXT_COMMON_HANZI_H_
#define VELTRANE_TEXT_COMMON_HANZI_H_

namespace veltrane::text {

bool IsCommonHanzi(char32_t c);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_COMMON_HANZI_H_
