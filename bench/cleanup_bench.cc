// The clean-up transforms on a 10 MB e-book against memcpy of the same bytes (speed_vs_memcpy:
// their throughput as a share of memcpy's), and OpenCC's conversion speed on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/against_memcpy.h"
#include "bench/novel.h"
#include "bench/ratio_timer.h"
#include "text/chinese_convert.h"
#include "text/cleanup_transforms.h"

namespace {

constexpr int64_t kBytes = 10 << 20;

// A downloaded book: chapters of indented paragraphs, hard-wrapped every 76 bytes with CR LF,
// a blank line between paragraphs, and after every `every`-th character a full-width letter,
// digit and "！" (besides the generator's own ！ and ？).
std::string MakeBook(int every) {
  {
    const std::string novel = veltrane::bench::Novel(kBytes, 1000);
    std::string out;
    out.reserve(novel.size() + novel.size() / 8);
    int line = 0, characters = 0;
    for (size_t i = 0; i < novel.size();) {
      if (novel.compare(i, 2, "\r\n") == 0) {
        out += "\r\n\r\n";
        i += 2;
        line = 0;
        continue;
      }
      const size_t length = uint8_t(novel[i]) >= 0x80 ? 2 : 1;
      out.append(novel, i, length);
      i += length;
      line += int(length);
      if (++characters % every == 0) out += "\xA3\xC1\xA3\xB1\xA3\xA1";  // Ａ１！
      if (line >= 76) {
        out += "\r\n";
        line = 0;
      }
    }
    return out;
  }
}

// Full-width forms now and then (a letter, a digit and a ！ every 1,000 characters).
const std::string& Book() {
  static const std::string book = MakeBook(1000);
  return book;
}

// Dense: 3 full-width forms every 100 characters, a worst case for the width transforms.
const std::string& DenseBook() {
  static const std::string book = MakeBook(100);
  return book;
}

template <typename Transform>
void RunAgainstMemcpy(benchmark::State& state, Transform transform, bool dense = false) {
  veltrane::bench::RunAgainstMemcpy(state, dense ? DenseBook() : Book(), transform);
}

#define VELTRANE_CLEANUP_CASE(Name)                                                      \
  void BM_##Name(benchmark::State& state) { RunAgainstMemcpy(state, veltrane::text::Name); } \
  BENCHMARK(BM_##Name)->UseManualTime()->Unit(benchmark::kMillisecond)

VELTRANE_CLEANUP_CASE(ToHalfWidth);
VELTRANE_CLEANUP_CASE(ToFullWidth);
void BM_ToHalfWidthDense(benchmark::State& state) {
  RunAgainstMemcpy(state, veltrane::text::ToHalfWidth, true);
}
BENCHMARK(BM_ToHalfWidthDense)->UseManualTime()->Unit(benchmark::kMillisecond);
VELTRANE_CLEANUP_CASE(RemoveBlankLines);
VELTRANE_CLEANUP_CASE(CollapseBlankLines);
VELTRANE_CLEANUP_CASE(ReflowParagraphs);
VELTRANE_CLEANUP_CASE(IndentParagraphs);
VELTRANE_CLEANUP_CASE(RemoveIndentation);

// OpenCC converts at its own speed (dictionary look-ups per character); the 10 MB book against
// memcpy, for scale. The first call loads the dictionaries and is left out.
void BM_ConvertChinese(benchmark::State& state) {
  const auto conversion = veltrane::text::ChineseConversion(state.range(0));
  RunAgainstMemcpy(state, [conversion](const std::string& in, std::string& out) {
    std::string error;
    if (!veltrane::text::ConvertChinese(conversion, in, out, &error)) std::abort();
  });
}
BENCHMARK(BM_ConvertChinese)
    ->Arg(int(veltrane::text::ChineseConversion::kSimplifiedToTraditional))
    ->Arg(int(veltrane::text::ChineseConversion::kTraditionalToSimplified))
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
