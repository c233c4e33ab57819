#!/bin/sh
# Builds the work file benchmark and prints its figures for a topic of
# 200,000 lines, generated in a temporary directory that is removed after.
#
#   bench/run_work_encoding_bench.sh [BUILD_DIR] [LINES] [RUNS]
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
lines=${2:-200000}
runs=${3:-5}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target work_encoding_bench >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build_dir/bench/work_encoding_bench" "$data" "$lines" "$runs"
