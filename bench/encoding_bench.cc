// Loading a 20 MB text file with encoding detection against loading it in an encoding given
// beforehand (the same read and conversion, no detection), in GBK, UTF-8 and Big5.
//
// ratio = load with detection / load with the encoding given. Detection looks at the first 64
// KiB only, so the ratio should stay close to 1 (the bound is 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "bench/library_generator.h"
#include "bench/ratio_timer.h"
#include "text/codepage.h"
#include "text/text_file.h"

namespace {

using veltrane::bench::RatioTimer;
using veltrane::text::TextEncoding;

constexpr int64_t kFileBytes = 20 << 20;

const QTemporaryDir& Folder() {
  static const QTemporaryDir dir;
  return dir;
}

// The generator's Chinese text, 20 MB of it in the given encoding, written once.
QString FileIn(TextEncoding encoding) {
  const QString path = Folder().filePath(QString::fromUtf8(veltrane::text::EncodingName(encoding)));
  if (QFile::exists(path)) return path;
  veltrane::bench::TextGenerator generator(7);
  const std::string gbk = generator.Text(kFileBytes);
  QByteArray bytes(gbk.data(), qsizetype(gbk.size()));
  if (encoding != TextEncoding::kGb18030) {
    const QString text = veltrane::text::DecodeStored(gbk);
    bytes = encoding == TextEncoding::kUtf8 ? text.toUtf8()
                                            : QByteArray(QStringEncoder("Big5").encode(text));
    bytes.truncate(kFileBytes);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "Cannot create file %s\n", qPrintable(path));
  }
  return path;
}

void BM_LoadWithDetection(benchmark::State& state, TextEncoding encoding) {
  if (encoding == TextEncoding::kBig5 && !QStringEncoder("Big5").isValid()) {
    state.SkipWithError("no Big5 converter to write the file");
    return;
  }
  const QString path = FileIn(encoding);
  std::string stored;
  RatioTimer timer;
  timer.Run(
      state,
      [&] {
        if (!veltrane::text::LoadTextFile(path, &stored, encoding).IsOk()) state.SkipWithError("load");
        benchmark::DoNotOptimize(stored.data());
      },
      [&] {
        if (!veltrane::text::LoadTextFile(path, &stored).IsOk()) state.SkipWithError("load");
        benchmark::DoNotOptimize(stored.data());
      });
}

BENCHMARK_CAPTURE(BM_LoadWithDetection, gbk, TextEncoding::kGb18030)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWithDetection, utf8, TextEncoding::kUtf8)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWithDetection, big5, TextEncoding::kBig5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
