#!/bin/sh
# Builds the search benchmark, generates the store benchmark's 100 MB
# Shift-JIS document of 199,999 topics under the build directory and adds a
# last topic that alone holds the words searched for, then prints the
# figures: the search against grep -c -F, and the topic list's keys. Then the
# count of every match and the hit list's first screen beside grep in every
# round, on that document and on a manual of short lines of the same size,
# each also in EUC-JP and UTF-8, for a text of one match, one of thousands
# and one of a large share of the lines; and the search on the screen in the
# document and its EUC-JP and UTF-8 copies, taking turns in every round.
#
#   bench/run_search_bench.sh [BUILD_DIR] [RUNS]
#
# With SEARCH_BENCH_BEFORE naming another search_bench (an earlier build),
# each count row is also given by it, in turn with this one.
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-5}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target search_bench search_screen_bench kovex make_document make_manual >/dev/null
data="$build_dir/bench-data"
mkdir -p "$data"
# The last topic: 目標語 NeedleWord, in Shift-JIS with CR LF.
last_topic() { printf 'Topic:zzlast\r\nthe last topic\r\n\226\332\225\127\214\352 NeedleWord\r\n' >> "$1"; }
document="$data/search.txt"
if [ ! -f "$document" ]; then
  "$build_dir/bench/make_document" "$document" 100000000 199999 1 20000 200000
  last_topic "$document"
fi
cat "$document" > /dev/null  # into the page cache, as for grep
"$build_dir/bench/search_bench" "$document" "$runs"

# The short lines: make_manual's 100 MB in 200,000 topics, about 43 bytes a line.
short="$data/short.txt"
if [ ! -f "$short" ]; then
  "$build_dir/bench/make_manual" "$short" 100000000 200000 1 0 short
  last_topic "$short"
fi
for shape in search short; do
  for encoding in euc-jp utf-8; do
    [ -f "$data/$shape-$encoding.txt" ] ||
      "$build_dir/kovex" --convert=$encoding "$data/$shape.txt" "$data/$shape-$encoding.txt" >/dev/null
  done
done
# The search on the screen, typed in UTF-8, in the three encodings in turn:
# the ASCII word and 目標語, each given to grep as its copy has it.
word_sjis=$(printf '\226\332\225\127\214\352')
word_euc=$(printf '\314\334\311\270\270\354')
word_utf8=$(printf '\347\233\256\346\250\231\350\252\236')
for copy in "$data/search-euc-jp.txt" "$data/search-utf-8.txt"; do cat "$copy" > /dev/null; done
"$build_dir/bench/search_screen_bench" "$runs" "$build_dir/kovex" NeedleWord "[zzlast]" "$document" NeedleWord \
  "$data/search-euc-jp.txt" NeedleWord "$data/search-utf-8.txt" NeedleWord
"$build_dir/bench/search_screen_bench" "$runs" "$build_dir/kovex" "$word_utf8" "[zzlast]" "$document" "$word_sjis" \
  "$data/search-euc-jp.txt" "$word_euc" "$data/search-utf-8.txt" "$word_utf8"
# Texts as Shift-JIS bytes: 目次設定, and ト for the short lines (in ト
# and ソフト, nearly every other line), kovex for the long ones.
mokuji=$(printf '\226\332\216\237\220\335\222\350')
to=$(printf '\203\147')
count_row() {  # document, encoding's converter name, label, Shift-JIS text
  text=$(printf '%s' "$4" | iconv -f CP932 -t "$2")
  cat "$1" > /dev/null
  echo "$3"
  if [ -n "$SEARCH_BENCH_BEFORE" ]; then
    printf '  before: '; "$SEARCH_BENCH_BEFORE" --count "$1" "$runs" "$text" 2>/dev/null | sed -n 1p
    printf '  after:  '; "$build_dir/bench/search_bench" --count "$1" "$runs" "$text" 2>/dev/null | sed -n 1p
    printf '  after:  '; "$build_dir/bench/search_bench" --count "$1" "$runs" "$text" 2>/dev/null | sed -n 2p
  else
    "$build_dir/bench/search_bench" --count "$1" "$runs" "$text" 2>/dev/null | sed 's/^/  /'
  fi
}
for shape in search short; do
  for file in "$shape.txt CP932 Shift-JIS" "$shape-euc-jp.txt EUC-JP-MS EUC-JP" "$shape-utf-8.txt UTF-8 UTF-8"; do
    set -- $file
    dense=kovex; dense_label=kovex
    if [ $shape = short ]; then dense=$to; dense_label="ト"; fi
    count_row "$data/$1" "$2" "$shape lines, $3, \"needleword\" (one match)" needleword
    count_row "$data/$1" "$2" "$shape lines, $3, \"目次設定\" (thousands)" "$mokuji"
    count_row "$data/$1" "$2" "$shape lines, $3, \"$dense_label\" (a large share of the lines)" "$dense"
  done
done
