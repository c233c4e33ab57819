#!/bin/sh
# The author's check against the viewer's own scan: builds kovex and the
# manual generator, writes a manual of about 100 MB (200,000 topics, links in
# most of them) under the build directory with no index file beside it, and
# times, run by run in turn, `kovex --check` of it and the viewer opening it
# without an index file (the scan, the first screen, and the end when its
# input ends). Prints the medians side by side and the median of the ratios
# of each pair, for the manual and for its EUC-JP and UTF-8 copies (made by
# kovex --convert, their index files removed), all three in every round.
# Not part of the test command.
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
for enc in euc-jp utf-8; do
  [ -f "$data/m100.$enc.txt" ] || "$kovex" --convert=$enc "$doc" "$data/m100.$enc.txt" >/dev/null
  rm -f "$data/m100.$enc.IDX"
done

now() { date +%s%N; }
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
names="sjis euc-jp utf-8"
file_of() { if [ "$1" = sjis ]; then echo "$doc"; else echo "$data/m100.$1.txt"; fi; }
for name in sjis eucjp utf8; do eval "scan_$name='' check_$name='' ratio_$name=''"; done
i=0
while [ $i -lt "$runs" ]; do
  for name in $names; do
    file=$(file_of $name)
    t0=$(now); "$kovex" "$file" </dev/null >/dev/null; t1=$(now)
    "$kovex" --check "$file" >/dev/null || true; t2=$(now)
    scan=$(( (t1 - t0) / 1000 )); check=$(( (t2 - t1) / 1000 ))
    key=$(echo $name | tr -d -)
    eval "scan_$key=\"\$scan_$key $scan\"; check_$key=\"\$check_$key $check\""
    eval "ratio_$key=\"\$ratio_$key $(awk "BEGIN { printf \"%.3f\", $check / $scan }")\""
  done
  i=$((i + 1))
done
for name in $names; do
  file=$(file_of $name)
  key=$(echo $name | tr -d -)
  eval "scans=\$scan_$key; checks=\$check_$key; ratios=\$ratio_$key"
  echo "$name: $file: $(wc -c < "$file") bytes, $(grep -c '^Topic:\|^@' "$file") topics, no index file; $runs runs each, in turn"
  echo "  kovex DOC (scan, first screen, end): median $(awk "BEGIN { printf \"%.3f\", $(median "$scans") / 1e6 }") s"
  echo "  kovex --check DOC:                   median $(awk "BEGIN { printf \"%.3f\", $(median "$checks") / 1e6 }") s"
  echo "  check / scan, median of the pairs:   $(median "$ratios")   (goal <= 2)"
done
