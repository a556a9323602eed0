// veltrane-gen: writes a large generated library for benchmarks and demos.
//
//   veltrane-gen --titles N [--text-bytes B] [--empty-share F] [--seed S] --out PATH.tre
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/library_generator.h"

namespace {

constexpr char kUsage[] =
    "Usage: veltrane-gen --titles N [--text-bytes B] [--empty-share F] [--seed S] --out PATH.tre\n"
    "Writes a library of N generated Chinese titles (outline PATH.tre, index and data beside it).\n"
    "  --titles N       number of titles (0 or more)\n"
    "  --text-bytes B   average text length of a title with text, in bytes (default 4096)\n"
    "  --empty-share F  share of titles without text, 0 to 1 (default 0.1)\n"
    "  --seed S         seed of the generator (default 1); the same seed gives the same bytes\n"
    "  --out PATH.tre   the outline file to write\n";

// True only when the whole text is a number that fits T. For "12x" from_chars stores 12 and stops
// at the x, so the result is false although *value has changed; callers must stop on false.
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Returns the exit status so that main can end with return Fail(...); a bad command line and a
// failed generation both give 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "veltrane-gen: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  veltrane::bench::GeneratorOptions options;
  std::string out;
  bool haveTitles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Each option but the help ones takes the next argument as its value, even one that starts
    // with dashes, so an unknown name in last place is reported as missing its value.
    if (i + 1 >= argc) return Fail("missing value after " + std::string(arg) + "\n" + kUsage);
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--titles") {
      ok = ParseNumber(value, &options.titles) && options.titles >= 0;
      haveTitles = true;
    } else if (arg == "--text-bytes") {
      ok = ParseNumber(value, &options.textBytes) && options.textBytes >= 0;
    } else if (arg == "--seed") {
      ok = ParseNumber(value, &options.seed);
    } else if (arg == "--empty-share") {
      char* end = nullptr;
      // strtod needs a terminated string, which a string_view does not promise. Comparing end with
      // the copy's end rejects trailing characters, as in "0.5x", and the range test also turns
      // away nan, which compares false.
      const std::string copy(value);
      options.emptyTextShare = std::strtod(copy.c_str(), &end);
      ok = end == copy.c_str() + copy.size() && options.emptyTextShare >= 0 &&
           options.emptyTextShare <= 1;
    } else if (arg == "--out") {
      out = value;
    } else {
      return Fail("unknown option " + std::string(arg) + "\n" + kUsage);
    }
    if (!ok) return Fail("invalid value \"" + std::string(value) + "\" for " + std::string(arg));
  }
  // Checked after the loop because the options come in any order. The flag, not the number, tells
  // whether --titles was given, since 0 is a valid count; an empty --out value counts as missing.
  if (!haveTitles || out.empty()) return Fail(std::string("--titles and --out are required\n") + kUsage);

  veltrane::bench::GeneratedLibrary library;
  const veltrane::Status status = veltrane::bench::GenerateLibrary(options, out, &library);
  if (!status.IsOk()) return Fail(status.ToString());
  std::printf("%s: %d titles (%d with text, deepest depth %d); outline %lld bytes, index %lld bytes, "
              "data %lld bytes\n",
              library.paths.outline.c_str(), library.titles, library.titlesWithText,
              library.deepestDepth, static_cast<long long>(library.outlineBytes),
              static_cast<long long>(library.indexBytes),
              static_cast<long long>(library.dataBytes));
  return 0;
}
