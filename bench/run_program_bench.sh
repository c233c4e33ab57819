#!/bin/sh
# The whole-program benchmark: builds kovex and the benchmark's programs,
# generates manuals of about 1, 10 and 100 MB under the build directory with
# their index files, UTF-8 copies and Info files, and prints the table of one
# session: first screens against grep, less, lv and info; a topic of 200,000
# lines; links and back steps; keys against less; the 100 MB manual and the
# keys' topics in Shift-JIS, EUC-JP and UTF-8 side by side. Not part of the
# test command. With "encodings" as the third argument, only the rows of the
# three encodings are printed; with "first", only the first screens with
# their index files (a second run of those is a second session's figures).
#
#   bench/run_program_bench.sh [BUILD_DIR] [RUNS] [encodings|first]     # defaults: build-bench, 7
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
runs=${2:-7}
part=${3:-all}
for tool in less lv info; do
  command -v $tool >/dev/null || sudo apt-get install -y $tool >/dev/null || apt-get install -y $tool >/dev/null
done
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVEX_BENCH=ON >/dev/null
cmake --build "$build_dir" -j4 --target kovex program_bench make_manual make_info search_screen_bench >/dev/null
build_dir=$(cd "$build_dir" && pwd)
kovex="$build_dir/kovex"
bench="$build_dir/bench/program_bench"
data="$build_dir/bench-data/program"
mkdir -p "$data/run"
export BENCH_DIR="$data/run"
grep=$(command -v grep); less=$(command -v less); lv=$(command -v lv); info=$(command -v info)

# name, bytes, topics, lines of the big topic (0: none)
make_one() {
  if [ ! -f "$data/$1.info" ]; then
    "$build_dir/bench/make_manual" "$data/$1.txt" "$2" "$3" 1 $4
    iconv -f CP932 -t UTF-8 "$data/$1.txt" | tr -d '\r' > "$data/$1.utf8"
    "$build_dir/bench/make_info" "$data/$1.utf8" "$data/$1.info"
    (cd "$data/run" && "$kovex" -M "-I$data/$1.IDX" "$data/$1.txt" </dev/null >/dev/null)
  fi
}
make_one m1 1000000 2000
make_one m10 10000000 20000
make_one m100 100000000 200000 200000
# The same size in short lines (about 40 bytes), and a manual of ten topics
# for the links.
make_one m100s 100000000 200000 "0 short"
make_one m10t 20000 10
# The shape of a printed manual: 100 MB of short lines (about 43 bytes) in
# about 40,000 topics.
make_one m100k 100000000 40000 "0 short"
# A text of 4,800 numbered lines for the page keys.
if [ ! -f "$data/pages.sjis" ]; then
  awk 'BEGIN { printf "Topic:main\n"
    for (i = 0; i < 4800; i++) printf "L%05d 日本語の文章を画面に表示してページごとに送る速さを測る見本です。\n", i }' \
    > "$data/pages.src"
  tail -n +2 "$data/pages.src" > "$data/pages.utf8"
  iconv -f UTF-8 -t CP932 "$data/pages.src" | sed 's/$/\r/' > "$data/pages.sjis"
fi

# Topics of 200, 20,000 and 200,000 numbered lines, a hotspot on each, for
# the keys.
for n in 200 20000 200000; do
  if [ ! -f "$data/keys$n.sjis" ]; then
    awk -v n=$n 'BEGIN { printf "Topic:main\n"
      for (i = 0; i < n; i++) printf "L%06d 日本語の文章を行ごとに送る見本 <k%06d:main>\n", i, i }' > "$data/keys$n.src"
    tail -n +2 "$data/keys$n.src" > "$data/keys$n.utf8"
    iconv -f UTF-8 -t CP932 "$data/keys$n.src" | sed 's/$/\r/' > "$data/keys$n.sjis"
  fi
done

# The 100 MB manual and the keys' topics in EUC-JP and UTF-8, converted by
# kovex --convert (which writes each copy's index file): every figure beside
# the Shift-JIS one's, in the same rounds and against the same peers.
encodings() {
  for enc in euc-jp utf-8; do
    [ -f "$data/m100.$enc.txt" ] || "$kovex" --convert=$enc "$data/m100.txt" "$data/m100.$enc.txt" >/dev/null
    for n in 20000 200000; do
      [ -f "$data/keys$n.$enc" ] || "$kovex" --convert=$enc "$data/keys$n.sjis" "$data/keys$n.$enc" >/dev/null
      rm -f "$data/keys$n.IDX"
    done
  done
  "$bench" encodings "$runs" "m100" "$kovex" "$grep" "$less" "$lv" "$info" "$data/m100.utf8" "$data/m100.info" \
    "$data/m100.txt" "$data/m100.IDX" "$data/m100.euc-jp.txt" "$data/m100.euc-jp.IDX" \
    "$data/m100.utf-8.txt" "$data/m100.utf-8.IDX"
  for n in 20000 200000; do
    "$bench" keys "$runs" "$kovex" "$less" 50 "$data/keys$n.sjis" "$data/keys$n.utf8" \
      "$data/keys$n.euc-jp" "$data/keys$n.utf8" "$data/keys$n.utf-8" "$data/keys$n.utf8"
  done
}
echo "kovex whole-program benchmark: terminal 24x80, TERM=xterm, LC_ALL=C.UTF-8; $(nproc) cores, $(uname -sr)"
if [ "$part" = encodings ]; then
  encodings
  exit 0
fi
for size in 1 10 100 100s 100k; do
  doc="$data/m$size.txt"
  echo "document m$size.txt: $(wc -c < "$doc") bytes, $(grep -c '^Topic:\|^@' "$doc") topics"
  "$bench" first "$runs" "m$size" "$kovex" "$doc" "$data/m$size.IDX" "$data/m$size.utf8" "$data/m$size.info" \
    "$grep" "$less" "$lv" "$info"
done
[ "$part" = first ] && exit 0
# Without an index file: main, among the first topics, beside lv, and the
# last topic by -T beside grep -c, on both shapes.
"$bench" scan "$runs" "m100, 200,000 topics" "$kovex" "$data/m100.txt" "$data/m100.utf8" big200000 "$grep" "$lv"
"$bench" scan "$runs" "m100k, 40,000 topics of short lines" "$kovex" "$data/m100k.txt" "$data/m100k.utf8" t039999 \
  "$grep" "$lv"
"$bench" topic "$runs" "m100 big200000 ($(wc -c < "$data/m100.txt.big") bytes)" "$kovex" "$data/m100.txt" \
  "$data/m100.IDX" big200000 "$data/m100.txt.big" "$grep"
"$bench" links "$runs" "m100, 200,000 topics" "$kovex" "$data/m100.txt" "$data/m100.IDX" 1000
"$bench" links "$runs" "m10t, 10 topics" "$kovex" "$data/m10t.txt" "$data/m10t.IDX" 1000
"$bench" pages "$runs" "$kovex" "$less" "$data/pages.sjis" "$data/pages.utf8" 200
"$bench" keys "$runs" "$kovex" "$less" 50 "$data/keys200.sjis" "$data/keys200.utf8" \
  "$data/keys20000.sjis" "$data/keys20000.utf8" "$data/keys200000.sjis" "$data/keys200000.utf8"
encodings
# The web export beside a copy of its own output tree, both under the build
# directory and removed after each round.
for size in 100 100k; do
  "$bench" html "$runs" "m$size, $(grep -c '^Topic:\|^@' "$data/m$size.txt") topics" "$kovex" "$data/m$size.txt" \
    "$data/html-m$size" "$(command -v cp)" "$(command -v rm)"
done
# 1 GB with its index file, generated here and removed at once: never kept.
large="$data/large"
mkdir -p "$large"
"$build_dir/bench/make_manual" "$large/g1.txt" 1000000000 2000000 3
iconv -f CP932 -t UTF-8 "$large/g1.txt" | tr -d '\r' > "$large/g1.utf8"
(cd "$data/run" && "$kovex" -M "-I$large/g1.IDX" "$large/g1.txt" </dev/null >/dev/null)
"$bench" large "$runs" "g1, 1 GB, $(grep -c '^Topic:\|^@' "$large/g1.txt") topics" "$kovex" "$large/g1.txt" \
  "$large/g1.IDX" "$large/g1.utf8" "$lv"
"$bench" scan "$runs" "g1, 1 GB, 2,000,000 topics" "$kovex" "$large/g1.txt" "$large/g1.utf8" t1999999 "$grep" "$lv"
rm -rf "$large"
# 1 GB of short lines in 400,000 topics, without its index file.
mkdir -p "$large"
"$build_dir/bench/make_manual" "$large/g1s.txt" 1000000000 400000 4 0 short
iconv -f CP932 -t UTF-8 "$large/g1s.txt" | tr -d '\r' > "$large/g1s.utf8"
"$bench" scan "$runs" "g1s, 1 GB, 400,000 topics of short lines" "$kovex" "$large/g1s.txt" "$large/g1s.utf8" t399999 \
  "$grep" "$lv"
rm -rf "$large"
# 5 GB of short lines in 2,000,000 topics, generated here and removed at
# once: offsets past 2^32 in the index file and the loads. A last topic holds
# the word searched for (目標語 NeedleWord); the index file has a name of its
# own, so that the runs without it find none beside the document. The same
# rows without the index file come first for the 100 MB manual of short
# lines, with the same last topic added to a copy.
needle='Topic:zzlast\r\nthe last topic\r\n\226\332\225\127\214\352 NeedleWord\r\n'
cat "$data/m100k.txt" > "$data/m100k-needle.txt"
printf "$needle" >> "$data/m100k-needle.txt"
mkdir -p "$large"
"$build_dir/bench/make_manual" "$large/g5.txt" 5000000000 2000000 5 0 short
printf "$needle" >> "$large/g5.txt"
iconv -f CP932 -t UTF-8 "$large/g5.txt" | tr -d '\r' > "$large/g5.utf8"
(cd "$data/run" && "$kovex" -M "-I$large/g5.index" "$large/g5.txt" </dev/null >/dev/null)
"$bench" large "$runs" "g5, 5 GB, $(grep -c '^Topic:\|^@' "$large/g5.txt") topics" "$kovex" "$large/g5.txt" \
  "$large/g5.index" "$large/g5.utf8" "$lv"
"$bench" far "$runs" "g5, 5 GB" "$kovex" "$large/g5.txt" "$large/g5.index" t1999999 "$large/g5.utf8" "$lv"
for doc in "$data/m100k-needle.txt" "$large/g5.txt"; do
  "$bench" unindexed "$runs" "$(basename "$doc")" "$kovex" "$doc" "$grep"
  (cd "$data/run" && "$build_dir/bench/search_screen_bench" "$runs" "$kovex" NeedleWord "[zzlast]" "$doc" NeedleWord)
done
"$bench" scan "$runs" "g5, 5 GB" "$kovex" "$large/g5.txt" "$large/g5.utf8" zzlast "$grep" "$lv"
rm -rf "$large" "$data/m100k-needle.txt"
# 1,000 Down keys against less, and bytes per line: the viewer benchmark.
sh "$source_dir/bench/run_viewer_bench.sh" "$build_dir"
