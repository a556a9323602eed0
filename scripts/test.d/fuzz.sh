#!/usr/bin/env bash
# Builds the library-open fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) in its own
# build folder and runs it for a bounded time on a small seed corpus. Exits non-zero when the
# fuzzer finds a crash, leak or broken invariant; the input that did it is kept in
# $build/fuzz-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${VELTRANE_FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANE_BUILD_FUZZ=ON -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target library_open_fuzz codepage_fuzz help_sitemap_fuzz

# Seeds: outline length, index length, marker length (2 bytes each, little-endian), then the
# outline, index and marker bytes, then the data file.
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
mkdir -p "$seeds" "$corpus" "$artifacts"
# Two titles, the second nested with a text; a record "ab" at offset 0.
printf '\x07\x00\x08\x00\x00\x00A\r\n\tB\r\n\xff\xff\xff\xff\x00\x00\x00\x00\x03\x00\x00\x00ab\x00' \
  >"$seeds/nested"
# Mixed line ends and SPACE levels (five titles), a stale record and a torn tail.
printf '\x09\x00\x14\x00\x00\x00X\n Y\r\rZ\n\r\x08\x00\x00\x00\x0e\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x04\x00\x00\x00old\x00\x02\x00\x00\x00x\x00\x02\x00\x00\x00y\x00\x05\x00\x00\x00\xc4\xe3' \
  >"$seeds/line-ends"
# An interrupted commit: a complete marker naming both temporary files.
printf '\x03\x00\x04\x00\x48\x00T\r\n\x00\x00\x00\x00veltrane commit 2\nlib.tre.new 3 00000000 -\nlib.idx.new 4 00000000 -\nend\n\x02\x00\x00\x00t\x00' \
  >"$seeds/marker"
# Damaged: a level jump, and a negative record length.
printf '\x08\x00\x00\x00\x00\x00A\r\n\t\tB\r\n' >"$seeds/level-jump"
printf '\x03\x00\x04\x00\x00\x00A\r\n\x00\x00\x00\x00\xfb\xff\xff\xff' >"$seeds/negative-length"

echo "fuzzing the library open path for ${seconds}s"
"$build/tests/fuzz/library_open_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -max_len=8192 -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds" 2>&1 |
  tail -n 40
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"

# The code page layer: any bytes decoded and encoded again come back unchanged.
mkdir -p "$build/fuzz-codepage-corpus" "$build/fuzz-codepage-seeds"
printf '\xc4\xe3\xba\xc3\r\n\x80\xff\x81\x30\x81\x30ab' >"$build/fuzz-codepage-seeds/mixed"
echo "fuzzing the code page layer for $((seconds / 4 + 1))s"
"$build/tests/fuzz/codepage_fuzz" -max_total_time="$((seconds / 4 + 1))" -timeout=20 \
  -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$build/fuzz-codepage-corpus" "$build/fuzz-codepage-seeds" 2>&1 | tail -n 20
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"

# The help window's reader of contents and index files, seeded with the program's own.
mkdir -p "$build/fuzz-sitemap-corpus" "$build/fuzz-sitemap-seeds"
cp "$here"/help/src/*.hhc "$here"/help/src/*.hhk "$build/fuzz-sitemap-seeds/"
echo "fuzzing the help contents and index reader for $((seconds / 6 + 1))s"
"$build/tests/fuzz/help_sitemap_fuzz" -max_total_time="$((seconds / 6 + 1))" -timeout=20 \
  -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$build/fuzz-sitemap-corpus" "$build/fuzz-sitemap-seeds" 2>&1 | tail -n 20
exit "${PIPESTATUS[0]}"
