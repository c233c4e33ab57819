#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for
# a bounded time each, the whole suite built with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checking, and the whole suite in the
# normal build, whose CTest summary line ends the output.
#
#   bash scripts/test.sh [--fuzz-seconds N]    (N defaults to 30)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --fuzz-seconds=*) fuzz_seconds=${1#*=}; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libdtl-dev clang libclang-rt-14-dev
          groff-base man-db)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)

echo "== include order"
bash scripts/check_includes.sh

echo "== fuzz targets, ${fuzz_seconds}s each"
bash scripts/fuzz.sh "$fuzz_seconds"

echo "== sanitizer build (address, undefined, leak)"
cmake -S . -B build-sanitize -DKOVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j "$jobs" >/dev/null
if (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$jobs" >ctest.log 2>&1); then
  echo "sanitizer build: $(grep -E 'tests passed' build-sanitize/ctest.log)"
else
  cat build-sanitize/ctest.log
  echo "sanitizer build: tests failed" >&2
  exit 1
fi

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cd build
ctest --output-on-failure -j "$jobs"
