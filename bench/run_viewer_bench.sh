#!/bin/sh
# The viewer's benchmark: builds kovex and viewer_bench, writes the same
# Japanese text as Shift-JIS (for kovex) and UTF-8 (for less) under the build
# directory, and prints the figures of one run. Not part of the test command.
#
#   bench/run_viewer_bench.sh [BUILD_DIR]      # default: build-bench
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
