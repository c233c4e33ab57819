#!/usr/bin/env bash
# Builds the viewer and runs it; with no arguments it opens the sample guide.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
if [ $# -eq 0 ]; then
  set -- samples/guide.txt
fi
exec build/kovex "$@"
