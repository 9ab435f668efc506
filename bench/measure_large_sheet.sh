#!/usr/bin/env bash
# The whole program on a 200 MB sheet (the example sheet and a long tail of
# lines after the global row), side by side with `wc -l` on the same file:
# best wall time of five runs (each under /usr/bin/time) and peak resident
# memory, from /usr/bin/time -v.
# Usage: bench/measure_large_sheet.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sheet=$work/large.csv
cp examples/presets.csv "$sheet"
line="notes,after,the,global,row,1,2,3,4,5,6,7,8,9,10,11,12,13"
{ yes "$line" || true; } | head -c $((200 * 1024 * 1024 - $(stat -c %s "$sheet"))) >>"$sheet"
cat "$sheet" >/dev/null  # in the page cache for every run alike

measure() {  # name, command...
  local name=$1 best="" rss=0
  shift
  for _ in 1 2 3 4 5; do
    rm -f "$work/out.syx"
    local start end wall kb
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" </dev/null >/dev/null
    end=$(date +%s%N)
    wall=$(awk "BEGIN {print ($end - $start) / 1e9}")
    kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time")
    if [[ -z $best ]] || awk "BEGIN {exit !($wall < $best)}"; then best=$wall; fi
    if ((kb > rss)); then rss=$kb; fi
  done
  printf '%-10s %8.3f s %10d KB peak RSS\n' "$name" "$best" "$rss"
}

printf 'sheet: %d bytes, %d lines\n' "$(stat -c %s "$sheet")" "$(wc -l <"$sheet")"
measure "wc -l" wc -l "$sheet"
measure "kelvorn" "$build/kelvorn" "$sheet" "$work/out.syx"
