#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. The layers and
# their order are read from KOVEX_LAYERS in CMakeLists.txt, the one place they
# are written: an entry is a folder under src/ or one module of a folder
# (its .cpp and the .h beside it). A test under tests/<folder>/ stands at the
# highest layer of src/<folder>/. Every offending include is printed as
# file:line, and so is a source file that belongs to no layer.
#
#   bash scripts/check_includes.sh [repository root]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layers=$(awk '
  /^set\(KOVEX_LAYERS/ { inside = 1; next }
  inside && /^\)/ { exit }
  inside {
    sub(/#.*/, "")
    if (NF >= 2) print $1, $2
  }' CMakeLists.txt)
if [ -z "$layers" ]; then
  echo "CMakeLists.txt: no KOVEX_LAYERS list" >&2
  exit 1
fi

files=$(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | LC_ALL=C sort)

# awk reads the layer list first, then the file names, then each file.
printf '%s\n' "$files" | awk -v layers="$layers" '
  BEGIN {
    n = split(layers, entry, "\n")
    for (i = 1; i <= n; ++i) {
      split(entry[i], part, " ")
      name[i] = part[1]
      if (part[2] ~ /\.cpp$/) {
        stem = part[2]; sub(/\.cpp$/, "", stem)
        module_rank[stem] = i
        folder = stem; sub(/\/[^\/]*$/, "", folder)
      } else {
        folder = part[2]
        folder_rank[folder] = i
      }
      top_rank[folder] = i   # entries are lowest first: the last one wins
    }
    failed = 0
  }
  # The layer of a path relative to src/, 0 when it belongs to none.
  function rank_of(path,   stem, folder) {
    stem = path; sub(/\.(cpp|h)$/, "", stem)
    if (stem in module_rank) return module_rank[stem]
    folder = path; sub(/\/[^\/]*$/, "", folder)
    if (folder in folder_rank) return folder_rank[folder]
    return 0
  }
  {
    file = $0
    if (file ~ /^src\//) {
      own = rank_of(substr(file, 5))
      if (own == 0) {
        print file ": belongs to no layer of KOVEX_LAYERS in CMakeLists.txt"
        failed = 1
        next
      }
    } else {
      folder = file; sub(/^tests\//, "", folder); sub(/\/.*/, "", folder)
      if (!(folder in top_rank)) next   # e2e, fuzz, support: above every layer
      own = top_rank[folder]
    }
    line_number = 0
    while ((getline text < file) > 0) {
      ++line_number
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      header = text
      sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
      target = rank_of(header)
      if (target == 0 || target <= own) continue
      printf "%s:%d: includes %s (layer %s) from layer %s\n", file, line_number, header, name[target], name[own]
      failed = 1
    }
    close(file)
  }
  END { exit failed }
'
