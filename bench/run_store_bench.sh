#!/bin/sh
# Builds the store benchmark, generates a 100 MB Shift-JIS document of 200,000
# topics (two of them of 20,000 and 200,000 lines) under the build directory,
# and prints the figures: timings against grep, then the peak memory.
#
#   bench/run_store_bench.sh [BUILD_DIR] [RUNS]
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-5}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target store_bench make_document >/dev/null
data="$build_dir/bench-data"
mkdir -p "$data"
document="$data/store.txt"
if [ ! -f "$document" ]; then
  "$build_dir/bench/make_document" "$document" 100000000 200000 1 20000 200000
fi
"$build_dir/bench/store_bench" "$document" "$runs"
"$build_dir/bench/store_bench" --memory "$document" "$document.IDX"
