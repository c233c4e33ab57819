#!/bin/sh
# The viewer's benchmark: builds kovex and viewer_bench, writes the same
# Japanese text as Shift-JIS (for kovex) and UTF-8 (for less) under the build
# directory, and prints the figures of one run. Not part of the test command.
#
#   bench/run_viewer_bench.sh [BUILD_DIR] [WRAPPED_LINES]   # defaults: build-bench, 200000
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build-bench}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target kovex viewer_bench >/dev/null

data="$build_dir/bench-data/viewer"
mkdir -p "$data"
# 1,100 lines: "L" and the line's index, then 33 double-byte characters.
awk 'BEGIN {
  printf "Title:Viewer bench\nTopic:main\n"
  for (i = 0; i < 1100; i++)
    printf "L%04d 日本語の文章を画面に表示して行ごとに送る速さを測るための見本です。\n", i
}' > "$data/source.utf8"
tail -n +3 "$data/source.utf8" > "$data/text.utf8"           # what less shows
iconv -f UTF-8 -t CP932 "$data/source.utf8" | sed 's/$/\r/' > "$data/text.sjis"

"$build_dir/bench/viewer/viewer_bench" "$build_dir/kovex" "$(command -v less)" "$data/text.sjis" "$data/text.utf8"

# Wrapped: one topic of long lines, each of three rows of 80 columns, every
# row "R" and its index in seven digits, then 36 double-byte characters.
lines=${2:-200000}
wrapped="$data/wrapped"
mkdir -p "$wrapped"
awk -v lines="$lines" 'BEGIN {
  printf "Title:Wrapped bench\nTopic:main\n"
  for (i = 0; i < lines; i++) {
    for (p = 0; p < 3; p++)
      printf "R%07d日本語の長い文章を折り返して画面に表示してその行ごとに送る速さを測る見本", 3 * i + p
    printf "\n"
  }
}' > "$wrapped/source.utf8"
tail -n +3 "$wrapped/source.utf8" > "$wrapped/text.utf8"
iconv -f UTF-8 -t CP932 "$wrapped/source.utf8" | sed 's/$/\r/' > "$wrapped/text.sjis"
printf 'Wrap=1\r\n' > "$wrapped/kovex.ini"
echo
"$build_dir/bench/viewer/viewer_bench" --wrapped "$(cd "$build_dir" && pwd)/kovex" "$(command -v less)" \
  text.sjis text.utf8 "$(cd "$wrapped" && pwd)" $((lines * 3))
