#!/usr/bin/env bash
# Builds the viewer and runs it; with no arguments it opens the sample guide.
# Only the program is built (not the tests or the benchmarks, whose libraries
# may be missing: the build leaves their tests out), so it needs nothing but
# the compiler, CMake, the C library and the header-only diff library the
# edit uses; run as root, it installs what is missing. Arguments are passed on
# as they are, so document paths are taken from where the command is given.
#
#   bash scripts/run.sh [options] [document]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build

packages=(cmake g++ make libdtl-dev)
missing=()
if command -v dpkg >/dev/null; then
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
  else
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  fi
fi

# The build's output is kept out of the way and shown whole when a step
# fails, so that what is missing can be read.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "run.sh: failed: $*" >&2
    exit 1
  fi
}
step cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
step cmake --build "$build_dir" --target kovex -j "$(nproc 2>/dev/null || echo 2)"
rm -f "$log"
trap - EXIT

if [ $# -eq 0 ]; then
  set -- "$root/samples/guide.txt"
fi
exec "$build_dir/kovex" "$@"
