#!/bin/sh
# Builds the search benchmark, generates the store benchmark's 100 MB
# Shift-JIS document of 199,999 topics under the build directory and adds a
# last topic that alone holds the words searched for, then prints the
# figures: the search against grep -c -F, and the topic list's keys.
#
#   bench/run_search_bench.sh [BUILD_DIR] [RUNS]
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-5}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target search_bench search_screen_bench kovex make_document >/dev/null
data="$build_dir/bench-data"
mkdir -p "$data"
document="$data/search.txt"
if [ ! -f "$document" ]; then
  "$build_dir/bench/make_document" "$document" 100000000 199999 1 20000 200000
  # The last topic: 目標語 NeedleWord, in Shift-JIS with CR LF.
  printf 'Topic:zzlast\r\nthe last topic\r\n\226\332\225\127\214\352 NeedleWord\r\n' >> "$document"
fi
cat "$document" > /dev/null  # into the page cache, as for grep
"$build_dir/bench/search_bench" "$document" "$runs"
"$build_dir/bench/search_screen_bench" "$runs" "$build_dir/kovex" "$document" NeedleWord "[zzlast]"
