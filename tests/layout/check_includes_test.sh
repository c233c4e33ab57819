#!/usr/bin/env bash
# The include-order check must name each upward include by file and line,
# and a source file that no layer claims, and pass a tree that keeps the order.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cat >"$tree/CMakeLists.txt" <<'LIST'
set(KOVEX_LAYERS
  base      base
  reserve   driver/reserve.cpp
  viewer    viewer
  driver    driver
)
LIST
mkdir -p "$tree/src/base" "$tree/src/viewer" "$tree/src/driver" "$tree/tests/base"
touch "$tree/src/viewer/window.h" "$tree/src/driver/reserve.h" "$tree/src/driver/startup.h"
printf '#include "base/chain.h"\n' >"$tree/src/viewer/window.cpp"
printf '#include "driver/reserve.h"\n#include "viewer/window.h"\n' >"$tree/src/driver/startup.cpp"
printf '#include "driver/reserve.h"\n' >"$tree/src/viewer/screen.cpp"
bash "$check" "$tree" || { echo "a tree in order was refused"; exit 1; }

printf '// chains\n#include "viewer/window.h"\n' >"$tree/src/base/chain.cpp"
printf '#include "driver/startup.h"\n' >"$tree/src/driver/reserve.cpp"
printf '#include <string>\n\n#include "viewer/window.h"\n' >"$tree/tests/base/chain_test.cpp"
mkdir -p "$tree/src/stray" && touch "$tree/src/stray/lost.cpp"
if out=$(bash "$check" "$tree"); then
  echo "upward includes were let through"; exit 1
fi
status=0
for expected in \
    "src/base/chain.cpp:2: includes viewer/window.h (layer viewer) from layer base" \
    "src/driver/reserve.cpp:1: includes driver/startup.h (layer driver) from layer reserve" \
    "tests/base/chain_test.cpp:3: includes viewer/window.h (layer viewer) from layer base" \
    "src/stray/lost.cpp: belongs to no layer"; do
  grep -qF "$expected" <<<"$out" || { echo "missing: $expected"; status=1; }
done
[ "$status" -eq 0 ] || printf 'the check said:\n%s\n' "$out"
exit $status
