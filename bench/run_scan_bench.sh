#!/bin/sh
# The whole scan of a document without its index file, beside grep, in one
# run: kovex -M with "q" from a pipe from the start to the exit, and the
# first screen of the last topic by -T (the scan alone), against
# grep -c '^Topic:' over the same bytes, at 100 MB and 1 GB in two shapes:
# short lines (about 43 bytes, 40,000 topics per 100 MB) and the project's
# manuals (lines of 55 to 80 bytes, now and then one longer than a piece,
# 200,000 topics per 100 MB and a topic of 200,000 lines at the end). The
# documents are generated under the build directory and the 1 GB ones
# removed at the end of their rows. Not part of the test command.
#
#   bench/run_scan_bench.sh [BUILD_DIR] [RUNS] [KOVEX_BEFORE]    # defaults: build-bench, 7
#
# KOVEX_BEFORE, another build of kovex, adds its -M to every round.
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-7}
before=$3
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target kovex program_bench make_manual >/dev/null
build_dir=$(cd "$build_dir" && pwd)
kovex="$build_dir/kovex"
bench="$build_dir/bench/program_bench"
data="$build_dir/bench-data/scan"
mkdir -p "$data/run"
export BENCH_DIR="$data/run"
grep=$(command -v grep)

# name, bytes, topics, big topic's lines ("0 short": short lines), last topic
row() {
  [ -f "$data/$1.txt" ] || "$build_dir/bench/make_manual" "$data/$1.txt" "$2" "$3" 1 $4
  cat "$data/$1.txt" > /dev/null  # into the page cache, as for every round
  "$bench" whole "$runs" "$1, $(wc -c < "$data/$1.txt") bytes, $(grep -c '^Topic:\|^@' "$data/$1.txt") topics" \
    "$kovex" "$data/$1.txt" "$grep" "$5" $before
}
echo "kovex whole-scan benchmark: $(nproc) cores, $(uname -sr)"
row s100 100000000 40000 "0 short" t039999
row l100 100000000 200000 200000 big200000
row s1000 1000000000 400000 "0 short" t399999
rm -f "$data/s1000.txt"
row l1000 1000000000 2000000 200000 big200000
rm -f "$data/l1000.txt" "$data/l1000.txt.big" "$data/l100.txt.big"
