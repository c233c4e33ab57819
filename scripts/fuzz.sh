#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded time
# (default 30 seconds, or the first argument) on its seed corpus. Fails on any
# finding; a finding's input is left in build-fuzz/findings/. The last line
# is "fuzz: N passed, N failed", a target being one each.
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
passed=0
failed=0
for target in build-fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=tests/fuzz/corpus/${name%_fuzz}
  work=$(mktemp -d)
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work"/; fi
  count=$(find "$work" -type f | wc -l)
  if "$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix=build-fuzz/findings/"$name"- -print_final_stats=1 >build-fuzz/"$name".log 2>&1; then
    runs=$(grep -m1 '^stat::number_of_executed_units' build-fuzz/"$name".log | awk '{print $2}')
    echo "fuzz $name: clean, ${seconds}s, seed corpus $count, ${runs:-?} runs"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FINDING (see build-fuzz/$name.log)"
    tail -n 30 build-fuzz/"$name".log
    failed=$((failed + 1))
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
