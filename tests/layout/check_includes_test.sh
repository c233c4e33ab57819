#!/usr/bin/env bash
# The include check against the table of layers: the project's own tree with
# one author-tool file made to include a viewer header must fail at that
# line; a small tree shows each other fault named by file and line (an
# include the table does not allow, a narrowed module reached from a folder
# it does not name, a test above its folder, a file in no layer, a cycle in
# the table, a cycle of modules) and passes once they are gone.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
check="$source_dir/scripts/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
expect() {  # expect OUTPUT LINE...: each line is in the output
  local out=$1; shift
  for expected in "$@"; do
    grep -qF -- "$expected" <<<"$out" || { echo "missing: $expected"; status=1; }
  done
}

# The project's tree: the author tools never reach the viewer.
mkdir "$work/project"
cp -r "$source_dir/src" "$source_dir/tests" "$work/project/"
bash "$check" "$work/project" >/dev/null || { echo "the project's own tree was refused"; exit 1; }
export_file="$work/project/src/authoring/html_export.cpp"
lines=$(wc -l <"$export_file")
printf '#include "viewer/screen.h"\n' >>"$export_file"
if out=$(bash "$check" "$work/project"); then
  echo "an author tool that includes the viewer was let through"; exit 1
fi
expect "$out" "src/authoring/html_export.cpp:$((lines + 1)): includes viewer/screen.h (layer viewer), which the layer authoring may not use"

# A small tree of its own.
tree="$work/small"
mkdir -p "$tree/src/base" "$tree/src/host" "$tree/src/viewer" "$tree/src/tools" "$tree/src/driver" "$tree/tests/base"
cat >"$tree/src/layers.txt" <<'TABLE'
# folder  uses
host
base      host
viewer    base
tools     base   # a comment after a line
driver    viewer tools

host/screen   viewer driver
TABLE
touch "$tree/src/host/screen.h" "$tree/src/host/files.h" "$tree/src/base/chain.h" "$tree/src/viewer/window.h" \
      "$tree/src/driver/startup.h" "$tree/src/tools/check.h"
printf '#include "base/chain.h"\n#include "host/screen.h"\n' >"$tree/src/viewer/window.cpp"
printf '#include "viewer/window.h"\n#include "tools/check.h"\n#include "host/files.h"\n' >"$tree/src/driver/startup.cpp"
printf '#include "host/files.h"\n#include <vector>\n' >"$tree/src/tools/check.cpp"
printf '#include "host/screen.h"\n' >"$tree/src/host/files.cpp"
printf '#include "base/chain.h"\n#include "support/helper.h"\n' >"$tree/tests/base/chain_test.cpp"
bash "$check" "$tree" || { echo "a tree in order was refused"; exit 1; }

cp -r "$tree" "$work/faulty"
faulty="$work/faulty"
printf '// chains\n#include "viewer/window.h"\n' >"$faulty/src/base/chain.cpp"
printf '#include "host/files.h"\n\n#include "host/screen.h"\n' >"$faulty/src/tools/check.cpp"
printf '#include <string>\n#include "tools/check.h"\n' >"$faulty/tests/base/chain_test.cpp"
mkdir -p "$faulty/src/stray" && touch "$faulty/src/stray/lost.cpp" "$faulty/src/loose.h"
printf '#include "viewer/window.h"\n' >"$faulty/src/viewer/screen.h"
printf '#include "viewer/screen.h"\n' >"$faulty/src/viewer/window.h"
if out=$(bash "$check" "$faulty"); then
  echo "faults were let through"; exit 1
fi
expect "$out" \
  "src/base/chain.cpp:2: includes viewer/window.h (layer viewer), which the layer base may not use" \
  "src/tools/check.cpp:3: includes host/screen.h, which only viewer driver may include" \
  "tests/base/chain_test.cpp:2: includes tools/check.h (layer tools), which the layer base may not use" \
  "src/stray/lost.cpp: in no folder that src/layers.txt names" \
  "src/loose.h: in no folder that src/layers.txt names" \
  "module cycle:"
grep -q "module cycle:.*viewer/window.*viewer/screen\|module cycle:.*viewer/screen.*viewer/window" <<<"$out" ||
  { echo "the cycle does not name its modules"; status=1; }

# A table whose layers use each other, and one that names no layer.
cp -r "$tree" "$work/looped"
printf 'host viewer\n' >>"$work/looped/src/layers.txt"
sed -i 's/^host$//' "$work/looped/src/layers.txt"
printf 'shell nowhere\n' >>"$work/looped/src/layers.txt"
if out=$(bash "$check" "$work/looped"); then
  echo "a cycle in the table was let through"; exit 1
fi
expect "$out" "src/layers.txt: the layer host uses itself through the table" \
  "src/layers.txt: shell uses nowhere, which is no layer of the table"

[ "$status" -eq 0 ] || printf 'the check said:\n%s\n' "$out"
exit $status
