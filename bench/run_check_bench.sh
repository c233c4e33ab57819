#!/bin/sh
# The author's check against the viewer's own scan: builds kovex and the
# manual generator, writes a manual of about 100 MB (200,000 topics, links in
# most of them) under the build directory with no index file beside it, and
# times, run by run in turn, `kovex --check` of it and the viewer opening it
# without an index file (the scan, the first screen, and the end when its
# input ends). Prints the medians side by side and the median of the ratios
# of each pair. Not part of the test command.
#
#   bench/run_check_bench.sh [BUILD_DIR] [RUNS]     # defaults: build-bench, 7
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-7}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target kovex make_manual >/dev/null
build_dir=$(cd "$build_dir" && pwd)
kovex="$build_dir/kovex"
data="$build_dir/bench-data/check"
mkdir -p "$data"
doc="$data/m100.txt"
[ -f "$doc" ] || "$build_dir/bench/make_manual" "$doc" 100000000 200000 1 200000
rm -f "$data/m100.IDX"

now() { date +%s%N; }
scan_times=""; check_times=""; ratios=""
i=0
while [ $i -lt "$runs" ]; do
  t0=$(now); "$kovex" "$doc" </dev/null >/dev/null; t1=$(now)
  "$kovex" --check "$doc" >/dev/null || true; t2=$(now)
  scan=$(( (t1 - t0) / 1000 )); check=$(( (t2 - t1) / 1000 ))
  scan_times="$scan_times $scan"; check_times="$check_times $check"
  ratios="$ratios $(awk "BEGIN { printf \"%.3f\", $check / $scan }")"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "document $doc: $(wc -c < "$doc") bytes, $(grep -c '^Topic:\|^@' "$doc") topics, no index file; $runs runs each, in turn"
echo "kovex DOC (scan, first screen, end): median $(awk "BEGIN { printf \"%.3f\", $(median "$scan_times") / 1e6 }") s"
echo "kovex --check DOC:                   median $(awk "BEGIN { printf \"%.3f\", $(median "$check_times") / 1e6 }") s"
echo "check / scan, median of the pairs:   $(median "$ratios")"
