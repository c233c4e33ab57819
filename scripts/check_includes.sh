#!/usr/bin/env bash
# Fails on an include that the table of layers (src/layers.txt, the one place
# it is written) does not allow: a file of one folder of src/ may include
# headers of its own folder and of the folders its folder uses, directly or
# through the folders it names; a module the table names on a line of its own
# only from the folders listed there. A test under tests/<folder>/ stands in
# that folder's layer; the other test folders stand above every layer.
# Also fails on a cycle in the table, on a source file in a folder the table
# does not name, and on a cycle of modules (a module is a .h and its .cpp,
# which includes what either includes). Every fault is printed, an include
# as file:line.
#
#   bash scripts/check_includes.sh [repository root]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

if [ ! -f src/layers.txt ]; then
  echo "src/layers.txt: no table of layers" >&2
  exit 1
fi

files=$(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | LC_ALL=C sort)

# awk reads the table first, then the file names, then each file.
printf '%s\n' "$files" | awk '
  # The table: "folder uses..." lines and "folder/module folders..." lines.
  FNR == NR {
    sub(/#.*/, "")
    if (NF == 0) next
    if ($1 ~ /\//) {
      restricted[$1] = 1
      for (i = 2; i <= NF; ++i) may_include[$1, $i] = 1
      allowed_list[$1] = ""
      for (i = 2; i <= NF; ++i) allowed_list[$1] = allowed_list[$1] (i > 2 ? " " : "") $i
      next
    }
    layer[$1] = 1
    order[++layers] = $1
    for (i = 2; i <= NF; ++i) uses[$1, $i] = 1
    next
  }
  { listed[++file_count] = $0 }
  function fail(text) { print text; failed = 1 }
  # Which layers a layer reaches: the closure of the table, by search.
  function reach_from(start, at,   j, next_layer) {
    for (j = 1; j <= layers; ++j) {
      next_layer = order[j]
      if (!((at, next_layer) in uses) || ((start, next_layer) in reaches)) continue
      reaches[start, next_layer] = 1
      reach_from(start, next_layer)
    }
  }
  function module_of(path,   stem) {
    stem = path; sub(/\.(cpp|h)$/, "", stem)
    return stem
  }
  function folder_of(path,   folder) {
    folder = path; sub(/\/.*/, "", folder)
    return folder
  }
  # Depth-first over the modules of src/: state 1 on the path, 2 finished.
  function visit(module,   k, m, target, text) {
    state[module] = 1
    path[++depth] = module
    for (k = 1; k <= edge_count[module]; ++k) {
      target = edge[module, k]
      if (state[target] == 1) {
        text = "module cycle:"
        for (m = 1; m <= depth; ++m) if (path[m] == target) break
        for (; m <= depth; ++m) text = text " " path[m] " ->"
        fail(text " " target)
      } else if (state[target] == 0) {
        visit(target)
      }
    }
    --depth
    state[module] = 2
  }
  END {
    failed = 0
    for (key in uses) {
      split(key, pair, SUBSEP)
      if (!(pair[2] in layer)) fail("src/layers.txt: " pair[1] " uses " pair[2] ", which is no layer of the table")
    }
    for (key in restricted) {
      if (!(folder_of(key) in layer)) fail("src/layers.txt: " key " is in no layer of the table")
    }
    for (j = 1; j <= layers; ++j) reach_from(order[j], order[j])
    for (j = 1; j <= layers; ++j)
      if ((order[j], order[j]) in reaches) fail("src/layers.txt: the layer " order[j] " uses itself through the table")

    for (f = 1; f <= file_count; ++f) {
      file = listed[f]
      relative = file; sub(/^(src|tests)\//, "", relative)
      own = folder_of(relative)
      in_src = file ~ /^src\//
      if (in_src && (relative !~ /\// || !(own in layer))) {
        fail(file ": in no folder that src/layers.txt names")
        continue
      }
      if (!in_src && !(own in layer)) continue   # e2e, fuzz, support: above every layer
      module = module_of(relative)
      line_number = 0
      while ((getline text < file) > 0) {
        ++line_number
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        header = text
        sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
        target = folder_of(header)
        if (!(target in layer)) continue
        if (target != own && !((own, target) in reaches)) {
          fail(sprintf("%s:%d: includes %s (layer %s), which the layer %s may not use", file, line_number, header, target, own))
          continue
        }
        target_module = module_of(header)
        if (target != own && (target_module in restricted) && !((target_module, own) in may_include))
          fail(sprintf("%s:%d: includes %s, which only %s may include", file, line_number, header, allowed_list[target_module]))
        if (in_src && target_module != module && !((module, target_module) in has_edge)) {
          has_edge[module, target_module] = 1
          edge[module, ++edge_count[module]] = target_module
          modules[module] = 1
        }
      }
      close(file)
    }
    for (module in modules) if (state[module] == 0) visit(module)
    exit failed
  }
' src/layers.txt -
