// A generated novel for the clean-up and chapter split benchmarks: the generator's Chinese text
// with a heading line "第N章 ..." before each chapter, stored bytes (GB18030, CR LF).
#ifndef VELTRANE_BENCH_NOVEL_H_
#define VELTRANE_BENCH_NOVEL_H_

#include <cstdint>
#include <string>

#include "bench/library_generator.h"

namespace veltrane::bench {

// About `bytes` bytes in `chapters` chapters of equal size, after a short preface.
inline std::string Novel(int64_t bytes, int32_t chapters, uint64_t seed = 7) {
  TextGenerator generator(seed);
  std::string novel = generator.Text(600) + "\r\n\r\n";
  const int64_t chapterBytes = bytes / chapters;
  for (int32_t i = 1; i <= chapters; ++i) {
    // 第 + the number in ASCII digits + 章 + a generated title
    novel += "\xB5\xDA" + std::to_string(i) + "\xD5\xC2 " + generator.Title(1, i) + "\r\n";
    generator.AppendText(&novel, chapterBytes - 40);
    novel += "\r\n\r\n";
  }
  return novel;
}

}  // namespace veltrane::bench

#endif  // VELTRANE_BENCH_NOVEL_H_
