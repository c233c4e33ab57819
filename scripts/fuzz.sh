#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded time
# (default 30 seconds of processor time, or the first argument) on its seed
# corpus. The targets run side by side, as many at a time as there are
# processors, each for its whole processor time: a machine with fewer
# processors, or a busy one, takes longer, never less care.
# Fails on any finding; a finding's input is left in build-fuzz/findings/.
# The last line is "fuzz: N passed, N failed", a target being one each.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz targets" >&2; exit 1; }
mkdir -p build-fuzz/findings
if ! { CXX=clang++ cmake -S . -B build-fuzz -DKOVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)"; } >build-fuzz/build.log 2>&1; then
  cat build-fuzz/build.log
  echo "fuzz targets: build failed"
  echo "fuzz: 0 passed, 1 failed"
  exit 1
fi
# Sets `spent` to the processor time, in whole seconds, that the shell's
# children have used: the times builtin, written to a file, since in a pipe
# or a command substitution it would speak for a subshell of its own.
count_spent() {
  local sums
  sums=$(mktemp)
  times >"$sums"
  spent=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d\n", t }' "$sums")
  rm -f "$sums"
}

# One target on a copy of its seeds, for `seconds` of processor time: the
# fuzzer's own limit is one of the clock, so on a busy machine it runs again
# on the corpus it has grown until its processor time is all spent. Its
# verdict goes to build-fuzz/NAME.result, so that the lines come out in the
# targets' order whatever order they end in.
run_target() {
  local target=$1 name seeds work count runs=0 round left=$seconds spent=0
  name=$(basename "$target")
  seeds=tests/fuzz/corpus/${name%_fuzz}
  work=$(mktemp -d)
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work"/; fi
  count=$(find "$work" -type f | wc -l)
  : >build-fuzz/"$name".log
  while [ "$left" -gt 0 ]; do
    if ! "$target" "$work" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 \
         -artifact_prefix=build-fuzz/findings/"$name"- -print_final_stats=1 >build-fuzz/"$name".round 2>&1; then
      cat build-fuzz/"$name".round >>build-fuzz/"$name".log
      { echo "fuzz $name: FINDING (see build-fuzz/$name.log)"; tail -n 30 build-fuzz/"$name".log; } \
        >build-fuzz/"$name".result
      rm -rf "$work" build-fuzz/"$name".round
      return
    fi
    cat build-fuzz/"$name".round >>build-fuzz/"$name".log
    round=$(grep -m1 '^stat::number_of_executed_units' build-fuzz/"$name".round | awk '{print $2}' || true)
    runs=$((runs + ${round:-0}))
    count_spent
    left=$((seconds - spent))
  done
  echo "fuzz $name: clean, ${seconds}s, seed corpus $count, $runs runs" >build-fuzz/"$name".result
  rm -rf "$work" build-fuzz/"$name".round
}

targets=(build-fuzz/tests/fuzz/*_fuzz)
at_once=$(nproc 2>/dev/null || echo 1)
[ "$at_once" -gt "${#targets[@]}" ] && at_once=${#targets[@]}
for target in "${targets[@]}"; do
  rm -f build-fuzz/"$(basename "$target")".result
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  run_target "$target" &
done
wait
passed=0
failed=0
for target in "${targets[@]}"; do
  result=build-fuzz/$(basename "$target").result
  if [ -f "$result" ] && head -n 1 "$result" | grep -q ': clean,'; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  if [ -f "$result" ]; then cat "$result"; else echo "fuzz $(basename "$target"): gave no verdict"; fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
