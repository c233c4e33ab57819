#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in this order: the
# whole suite in the normal build, the same with the block scanner's plain
# form forced (KOVEX_SCAN_FORM=plain), the whole suite built with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checking, and the
# fuzz targets for a bounded time each. Every stage runs even when one before
# it failed. The last line sums up all four and is always of the form
#
#   kovex: N passed, N failed
#
# (a test of either suite or a fuzz target is one each; a build that fails
# counts as one failure); the exit status is 0 only when nothing failed.
#
#   bash scripts/test.sh [--fuzz-seconds N]    (N defaults to 30)
set -uo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --fuzz-seconds=*) fuzz_seconds=${1#*=}; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

# Everything the build, the tests and the fuzz targets need from Debian: add
# a package here. The clang runtime is added below, for the clang installed.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libvterm-dev
  libdtl-dev
  clang
  groff-base man-db
  strace
  chromium-headless-shell fonts-ipafont-gothic
)

# Ends before any test could run, still with the summing-up line.
give_up() {
  echo "$1" >&2
  echo "kovex: 0 passed, 1 failed"
  exit 1
}

# The package lists, fetched once, and only when something is to be installed.
update_lists() {
  [ -n "${lists_updated:-}" ] && return 0
  [ "$(id -u)" -eq 0 ] || return 0
  apt-get update || give_up "apt-get update failed"
  lists_updated=1
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    give_up "missing packages: ${missing[*]} (run as root to install them)"
  fi
  update_lists
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" ||
    give_up "could not install: ${missing[*]}"
}

install_missing "${packages[@]}"
# The sanitizer and fuzzer runtime of the clang that builds the fuzz targets.
clang_major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
[ -n "$clang_major" ] || give_up "cannot tell the version of clang++"
runtime=libclang-rt-$clang_major-dev
if ! dpkg -s "$runtime" >/dev/null 2>&1; then
  update_lists
  if ! apt-cache show "$runtime" >/dev/null 2>&1; then
    runtime=libclang-common-$clang_major-dev  # where releases before 15 kept it
  fi
fi
install_missing "$runtime"

jobs=$(nproc 2>/dev/null || echo 2)
total_passed=0
total_failed=0

# Adds the counts of a CTest log's summary line; a log without one (the run
# did not get that far) is one failure.
count_ctest() {
  local line passed failed
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then
    total_failed=$((total_failed + 1))
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
  passed=$(( $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed ))
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# Configures and builds into a directory; on failure shows the build's
# output, counts one failure and returns non-zero.
build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if cmake -S . -B "$dir" "$@" >"$dir/build.log" 2>&1 &&
     cmake --build "$dir" -j "$jobs" >>"$dir/build.log" 2>&1; then
    return 0
  fi
  cat "$dir/build.log"
  echo "build in $dir failed"
  total_failed=$((total_failed + 1))
  return 1
}

echo "== normal build"
if build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKOVEX_REQUIRE_TESTS=ON; then
  (cd build && ctest --output-on-failure -j "$jobs") 2>&1 | tee build/ctest.log
  count_ctest build/ctest.log
fi

# The block scanner takes the widest form the processor has; the suite runs
# once more in the normal build with its plain form forced, so that the
# paths another processor takes are run too (the run-command check, which
# builds a copy of the tree, is left out: it scans nothing of its own).
echo "== the plain scanner forced"
if [ -x build/kovex ]; then
  (cd build && KOVEX_SCAN_FORM=plain ctest --output-on-failure -j "$jobs" -E '^RunScriptWithoutTestLibraries$') \
    2>&1 | tee build/ctest-plain.log
  count_ctest build/ctest-plain.log
fi

echo "== sanitizer build (address, undefined, leak)"
if build build-sanitize -DKOVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DKOVEX_REQUIRE_TESTS=ON; then
  if (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$jobs" >ctest.log 2>&1); then
    grep -E 'tests passed' build-sanitize/ctest.log
  else
    cat build-sanitize/ctest.log
  fi
  count_ctest build-sanitize/ctest.log
fi

echo "== fuzz targets, ${fuzz_seconds}s each"
fuzz_log=$(mktemp)
bash scripts/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$fuzz_log"
fuzz_line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed$' "$fuzz_log" | tail -n 1)
rm -f "$fuzz_log"
if [ -n "$fuzz_line" ]; then
  total_passed=$((total_passed + $(sed -E 's/fuzz: ([0-9]+) passed.*/\1/' <<<"$fuzz_line")))
  total_failed=$((total_failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$fuzz_line")))
else
  total_failed=$((total_failed + 1))
fi

echo "kovex: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
