#!/usr/bin/env bash
# The run command on a machine without the tests' libraries: a copy of the
# tree as a fresh clone would have it, GoogleTest not to be found and
# pkg-config finding nothing (so no libvterm), run from another directory
# with a document path relative to that directory. It must build the program
# alone and show the document.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What a clone holds: the tracked files and those about to be, never a build.
mkdir "$work/clone"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
   xargs -0 cp --parents -t "$work/clone" 2>/dev/null) || {
  echo "cannot list the tree's files with git"; exit 1; }

mkdir "$work/no-pkgconfig"
export PKG_CONFIG_LIBDIR="$work/no-pkgconfig"
# The cache keeps the switch for run.sh's own configure.
if ! cmake -S "$work/clone" -B "$work/clone/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"; echo "the tree does not configure without GoogleTest"; exit 1
fi
grep -q "GoogleTest not found" "$work/configure.log" || {
  cat "$work/configure.log"; echo "GoogleTest was found after all"; exit 1; }

mkdir -p "$work/elsewhere/docs"
printf 'Title:Fresh\r\nTopic:main\r\nA line from the fresh machine\r\n' >"$work/elsewhere/docs/fresh.txt"
cd "$work/elsewhere"
status=0
printf 'q' | bash ../clone/scripts/run.sh docs/fresh.txt >"$work/screen.out" 2>"$work/run.err" || status=$?
if [ "$status" -ne 0 ] || ! grep -q "A line from the fresh machine" "$work/screen.out"; then
  echo "run.sh ended with status $status"; cat "$work/run.err"; exit 1
fi
if ls "$work/clone/build/tests"/*_tests >/dev/null 2>&1; then
  echo "run.sh built test programs"; exit 1
fi
[ -x "$work/clone/build/kovex" ] || { echo "no program built"; exit 1; }
