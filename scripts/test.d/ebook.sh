#!/usr/bin/env bash
# E-books against the tools users have: books that pandoc and calibre's ebook-convert make from
# Chinese text, and a packaged book (live-manual-epub), imported with veltrane-lib; our own
# books (horizontal and vertical, made from the imported tree) checked by epubcheck (no error,
# no warning), read by calibre's ebook-meta, and turned back into text by ebook-convert.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRANE_BUILD_DIR:-$here/build}
lib=$build/cli/veltrane-lib

fail() {
  echo "ebook test FAILED: $*" >&2
  exit 1
}
[ -x "$lib" ] || fail "$lib is not built"
for tool in pandoc ebook-convert ebook-meta java; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
epubcheck_jar=/usr/share/java/epubcheck.jar
[ -f "$epubcheck_jar" ] || fail "epubcheck is missing (scripts/setup.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen HOME=$work LANG=C.UTF-8

# An empty library.
new_library() { : >"$1.tre"; : >"$1.idx"; : >"$1.dat"; }
# "DEPTH<TAB>TITLE" per title.
tree() { "$lib" list "$1" | cut -f2,3; }

cat >book.md <<'MD'
# 第一章 出发

　　清晨，他推开门，看见院子里落满了雪。

　　“走吧。”她说。

## 第一节 山路

　　山路很长。

# 第二章 归来

　　三年后，他回到了村子。
MD
expected_tree=$(printf '0\t测试之书\n1\t第一章 出发\n2\t第一节 山路\n1\t第二章 归来')

# pandoc
pandoc book.md -o pandoc.epub --metadata title=测试之书 --metadata lang=zh-CN 2>/dev/null
new_library p
"$lib" import p.tre pandoc.epub >/dev/null
[ "$(tree p.tre)" = "$expected_tree" ] || fail "pandoc's book gave the titles $(tree p.tre)"
[ "$("$lib" cat p.tre 2)" = "　　山路很长。" ] || fail "pandoc's book: text of 第一节 is $("$lib" cat p.tre 2)"
[ "$("$lib" cat p.tre 1)" = "$(printf '　　清晨，他推开门，看见院子里落满了雪。\r\n　　“走吧。”她说。')" ] ||
  fail "pandoc's book: text of 第一章 is $("$lib" cat p.tre 1)"
echo "pandoc's EPUB imports with its chapters"

# calibre, with its table of contents made from the headings
cp book.md book.txt
ebook-convert book.txt calibre.epub --formatting-type markdown --title 测试之书 \
  --level1-toc '//h:h1' --level2-toc '//h:h2' >/dev/null 2>&1 || fail "ebook-convert could not make a book"
new_library c
"$lib" import c.tre calibre.epub >/dev/null
[ "$(tree c.tre)" = "$expected_tree" ] || fail "calibre's book gave the titles $(tree c.tre)"
[ "$("$lib" cat c.tre 3)" = "三年后，他回到了村子。" ] || fail "calibre's book: text of 第二章 is $("$lib" cat c.tre 3)"
echo "calibre's EPUB imports with its chapters"

# A book packaged by Debian.
manual=/usr/share/doc/live-manual/epub/live-manual.en.epub
[ -f "$manual" ] || fail "$manual is missing (scripts/setup.sh installs live-manual-epub)"
new_library m
"$lib" import m.tre "$manual" >/dev/null
titles=$("$lib" list m.tre | wc -l)
[ "$titles" -gt 100 ] || fail "the live manual gave only $titles titles"
n=$("$lib" list m.tre | awk -F'\t' '$3 == "1.1 For the impatient" { print $1 }')
[ -n "$n" ] || fail "the live manual has no chapter 1.1"
"$lib" cat m.tre "$n" | grep -q "impatient" || fail "chapter 1.1 of the live manual has no text"
echo "the live manual imports: $titles titles"

# Our books, made from the pandoc book's titles.
"$lib" export-epub p.tre 0 ours.epub --author 某作者 >/dev/null
"$lib" export-epub p.tre 0 vertical.epub --vertical --lang zh-TW >/dev/null
for book in ours.epub vertical.epub; do
  java -jar "$epubcheck_jar" "$book" >check.txt 2>&1 || { cat check.txt; fail "epubcheck refused $book"; }
  grep -q "No errors or warnings detected" check.txt || { cat check.txt; fail "epubcheck warned about $book"; }
done
echo "epubcheck: no errors or warnings (horizontal and vertical)"

meta=$(ebook-meta ours.epub 2>/dev/null)
echo "$meta" | grep -q "Title *: 测试之书" || fail "ebook-meta read no title: $meta"
echo "$meta" | grep -q "Author(s) *: 某作者" || fail "ebook-meta read no author: $meta"
echo "$meta" | grep -q "Languages *: zho" || fail "ebook-meta read no language: $meta"
ebook-convert ours.epub out.txt >/dev/null 2>&1 || fail "ebook-convert could not read our book"
for line in "第一节 山路" "清晨，他推开门，看见院子里落满了雪。" "“走吧。”她说。" "三年后，他回到了村子。"; do
  grep -q "$line" out.txt || fail "ebook-convert's text of our book lacks $line"
done
echo "calibre reads our book's metadata and text"
echo "ebook test passed"
