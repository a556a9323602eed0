// Text layer benchmarks: the selection transforms on 10 MB of pasted Chinese text against memcpy of
// the same bytes, and the code page conversions against Qt's own GB18030 converter.
//
// Each case reports RatioTimer's counters (ratio = our time / the baseline's, in the same run);
// the transforms also report speed_vs_memcpy, the inverse: their throughput as a share of
// memcpy's (1.0 = as fast as memcpy).
#include <benchmark/benchmark.h>

#include <string>

#include <QStringDecoder>
#include <QStringEncoder>

#include "bench/against_memcpy.h"
#include "bench/library_generator.h"
#include "bench/ratio_timer.h"
#include "text/codepage.h"
#include "text/transforms.h"

namespace {

using veltrane::bench::RatioTimer;

constexpr int64_t kTransformBytes = 10 << 20;
constexpr int64_t kLengthBytes = 5 << 20;

// Text as it arrives from a web page or a scanned book: the generator's paragraphs hard-wrapped
// every 76 bytes with CR LF, and a stray space after about one character in twenty.
std::string PastedChinese(int64_t bytes) {
  veltrane::bench::TextGenerator generator(42);
  const std::string text = generator.Text(bytes);
  std::string pasted;
  pasted.reserve(size_t(bytes) + size_t(bytes) / 10);
  int line = 0;
  for (size_t i = 0; i < text.size() && int64_t(pasted.size()) < bytes;) {
    const size_t length = uint8_t(text[i]) >= 0x80 ? 2 : 1;
    pasted.append(text, i, length);
    i += length;
    line += int(length);
    if (length == 2 && generator.Below(20) == 0) pasted += ' ';
    if (line >= 76) {
      pasted += "\r\n";
      line = 0;
    }
  }
  return pasted;
}

const std::string& TransformInput() {
  static const std::string text = PastedChinese(kTransformBytes);
  return text;
}

template <typename Transform>
void RunAgainstMemcpy(benchmark::State& state, Transform transform) {
  veltrane::bench::RunAgainstMemcpy(state, TransformInput(), transform);
}

void BM_CompressSpaces(benchmark::State& state) {
  RunAgainstMemcpy(state, [](const std::string& in, std::string& out) {
    veltrane::text::CompressSpaces(in, out);
  });
}
BENCHMARK(BM_CompressSpaces)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MergeLines(benchmark::State& state) {
  RunAgainstMemcpy(state, [](const std::string& in, std::string& out) {
    veltrane::text::MergeLines(in, out);
  });
}
BENCHMARK(BM_MergeLines)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SplitLines(benchmark::State& state) {
  const auto width = int32_t(state.range(0));
  RunAgainstMemcpy(state, [width](const std::string& in, std::string& out) {
    veltrane::text::SplitLines(in, width, out);
  });
}
BENCHMARK(BM_SplitLines)->Arg(70)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Decoding 10 MB of stored text, against Qt's plain GB18030 decoder on the same bytes.
void BM_DecodeStored(benchmark::State& state) {
  const std::string& input = TransformInput();
  const QByteArrayView view(input.data(), qsizetype(input.size()));
  RatioTimer().Run(
      state,
      [&] {
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        QString plain = decoder.decode(view);
        benchmark::DoNotOptimize(plain.size());
      },
      [&] { benchmark::DoNotOptimize(veltrane::text::DecodeStored(input).size()); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_DecodeStored)->UseManualTime()->Unit(benchmark::kMillisecond);

// Encoding the same text back (10 MB of bytes), against Qt's plain GB18030 encoder.
void BM_EncodeStored(benchmark::State& state) {
  const QString text = veltrane::text::DecodeStored(TransformInput());
  RatioTimer().Run(
      state,
      [&] {
        QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
        QByteArray plain = encoder.encode(text);
        benchmark::DoNotOptimize(plain.size());
      },
      [&] { benchmark::DoNotOptimize(veltrane::text::EncodeStored(text).size()); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TransformInput().size()));
}
BENCHMARK(BM_EncodeStored)->UseManualTime()->Unit(benchmark::kMillisecond);

// The editor's total length of a 5 MB text, against encoding it (the obvious way to count).
void BM_EditorStoredLength(benchmark::State& state) {
  const std::string stored = PastedChinese(kLengthBytes);
  const QString text = veltrane::text::StoredToEditor(stored);
  RatioTimer().Run(
      state, [&] { benchmark::DoNotOptimize(veltrane::text::EditorToStored(text).size()); },
      [&] { benchmark::DoNotOptimize(veltrane::text::EditorStoredLength(text)); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}
BENCHMARK(BM_EditorStoredLength)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
