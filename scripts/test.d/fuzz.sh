#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in their own build
# folder and runs each for a bounded time on a small seed corpus, printing the coverage it
# started from and reached. The library targets run on in-memory files: nothing is written to
# disk but the corpus. Exits non-zero when a fuzzer finds a crash, leak or broken invariant; the
# input that did it is kept in $build/fuzz-artifacts/ (replay: the target with that file).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/common.sh"
build=${VELTRANE_FUZZ_BUILD_DIR:-$here/build-fuzz}
veltrane_check_build_dir "$build"
seconds=${VELTRANE_FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANE_BUILD_FUZZ=ON -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target library_open_fuzz codepage_fuzz search_fuzz export_fuzz help_sitemap_fuzz ebook_read_fuzz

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

# Runs one target for $2 seconds on its corpus and seeds; prints the coverage it started from
# (the seeds and the corpus of earlier runs) and the coverage it reached, and the fuzzer's final
# figures. Fails when the fuzzer did.
run_target() {
  local target=$1 time=$2 max_len=$3 corpus=$4 seeds=$5 log
  log=$build/fuzz-$target.log
  echo "fuzzing $target for ${time}s"
  set +e
  "$build/tests/fuzz/$target" -max_total_time="$time" -timeout=20 -rss_limit_mb=2048 \
    -max_len="$max_len" -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds" \
    >"$log" 2>&1
  local status=$?
  set -e
  local start end
  start=$(grep -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  end=$(grep -oE '(DONE|pulse|NEW|REDUCE) +cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
  echo "$target: coverage ${start:-?} edges at the start, ${end:-?} at the end"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    return "$status"
  fi
}

run_target library_open_fuzz "$seconds" 8192 "$corpus" "$seeds"

# The code page layer: any bytes decoded and encoded again come back unchanged.
mkdir -p "$build/fuzz-codepage-corpus" "$build/fuzz-codepage-seeds"
printf '\xc4\xe3\xba\xc3\r\n\x80\xff\x81\x30\x81\x30ab' >"$build/fuzz-codepage-seeds/mixed"
run_target codepage_fuzz "$((seconds / 4 + 1))" 4096 "$build/fuzz-codepage-corpus" \
  "$build/fuzz-codepage-seeds"

# The search and the decoder: options, pattern length, pattern, text.
mkdir -p "$build/fuzz-search-corpus" "$build/fuzz-search-seeds"
printf '\x00\x02\xd6\xd0a\xd6\xd0\x81\x30\x81\x30\x84\x31\xa5\x30\xd6\xd0' >"$build/fuzz-search-seeds/plain"
printf '\x05\x02\xa3\xc1x\xa3\xe1A\xa1\xa1 \x81\x40' >"$build/fuzz-search-seeds/folded"
run_target search_fuzz "$((seconds / 4 + 1))" 4096 "$build/fuzz-search-corpus" \
  "$build/fuzz-search-seeds"

# The export's target: an encoding byte, then path components (tests/fuzz/export_fuzz.cc).
mkdir -p "$build/fuzz-export-corpus" "$build/fuzz-export-seeds"
printf '\x00\x02' >"$build/fuzz-export-seeds/data-file"
printf '\x01\x0d' >"$build/fuzz-export-seeds/symlink"
printf '\x02\x11\x13\x0f\x02' >"$build/fuzz-export-seeds/up-and-back"
run_target export_fuzz "$((seconds / 6 + 1))" 12 "$build/fuzz-export-corpus" \
  "$build/fuzz-export-seeds"

# The help window's reader of contents and index files, seeded with the program's own.
mkdir -p "$build/fuzz-sitemap-corpus" "$build/fuzz-sitemap-seeds"
cp "$here"/help/src/*.hhc "$here"/help/src/*.hhk "$build/fuzz-sitemap-seeds/"
run_target help_sitemap_fuzz "$((seconds / 6 + 1))" 8192 "$build/fuzz-sitemap-corpus" \
  "$build/fuzz-sitemap-seeds"

# The e-book readers (EPUB, HTML) on bytes in memory; seeds of markup the book's parts hold.
mkdir -p "$build/fuzz-ebook-corpus" "$build/fuzz-ebook-seeds"
printf '<dc:title>x</dc:title><nav epub:type="toc"><ol><li><a href="a.xhtml#c">c</a><ol><li><span>s</span></li></ol></li></ol></nav><navMap><navPoint><navLabel><text>n</text></navLabel><content src="a.xhtml"/></navPoint></navMap><style>p{text-indent:2em}.s{white-space:pre}</style><p id="c" class="s">&amp;&#x4e2d;<ruby>a<rt>b</rt></ruby><br/><img/></p>' \
  >"$build/fuzz-ebook-seeds/markup"
printf '<html><head><meta charset="gbk"><title>\xc4\xe3</title></head><body><pre> a\r\n</pre><script>x</script></body>' \
  >"$build/fuzz-ebook-seeds/page"
run_target ebook_read_fuzz "$((seconds / 4 + 1))" 16384 "$build/fuzz-ebook-corpus" \
  "$build/fuzz-ebook-seeds"
