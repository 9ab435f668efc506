#!/usr/bin/env bash
# The whole program on three sheets of 60 MB, just under the 64 MiB that
# Kelvorn reads of a sheet, side by side with `wc -l` on the same file: best
# wall time of five runs (each under /usr/bin/time) and peak resident memory,
# from /usr/bin/time -v.
#   tail:       the example sheet and a long tail of lines after the global row
#   first-line: the example sheet whose first (header) line is 60 MB long
#   cell-c3:    the example sheet whose cell C3 (bank 0, preset 1, PC1) is a
#               number followed by 60 MB of blanks
# Every one of them converts to the example's dump. Then a file of 64 MiB and
# one byte, which kelvorn refuses as no sheet after reading 64 MiB of it,
# beside `wc -c` on the same file, and /dev/zero, which never ends.
# Usage: bench/measure_large_sheet.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((60 * 1024 * 1024))
limit=$((64 * 1024 * 1024))

make_tail() {
  cp examples/presets.csv "$1"
  local line="notes,after,the,global,row,1,2,3,4,5,6,7,8,9,10,11,12,13"
  { yes "$line" || true; } | head -c $((size - $(stat -c %s "$1"))) >>"$1"
}

make_first_line() {
  { head -c "$size" /dev/zero | tr '\0' 'h'; echo; tail -n +2 examples/presets.csv; } >"$1"
}

make_cell_c3() {
  # Line 3 is "0,1,1,...": its third cell becomes "1" and the blanks after it.
  {
    head -n 2 examples/presets.csv
    printf '0,1,1'
    head -c "$size" /dev/zero | tr '\0' ' '
    sed -n '3p' examples/presets.csv | cut -d, -f4- | sed 's/^/,/'
    tail -n +4 examples/presets.csv
  } >"$1"
}

measure() {  # name, command...
  local name=$1 best="" rss=0
  shift
  for _ in 1 2 3 4 5; do
    rm -f "$work/out.syx"
    local start end wall kb
    start=$(date +%s%N)
    # A refusal ends with status 1; what a run wrote is checked after it.
    /usr/bin/time -v -o "$work/time" "$@" </dev/null >/dev/null || true
    end=$(date +%s%N)
    wall=$(awk "BEGIN {print ($end - $start) / 1e9}")
    kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time")
    if [[ -z $best ]] || awk "BEGIN {exit !($wall < $best)}"; then best=$wall; fi
    if ((kb > rss)); then rss=$kb; fi
  done
  printf '  %-10s %8.3f s %10d KB peak RSS\n' "$name" "$best" "$rss"
}

"$build/kelvorn" examples/presets.csv "$work/example.syx" </dev/null >/dev/null
for kind in tail first-line cell-c3; do
  sheet=$work/$kind.csv
  "make_${kind//-/_}" "$sheet"
  cat "$sheet" >/dev/null  # in the page cache for every run alike
  printf '%s: %d bytes, %d lines\n' "$kind" "$(stat -c %s "$sheet")" "$(wc -l <"$sheet")"
  measure "wc -l" wc -l "$sheet"
  measure "kelvorn" "$build/kelvorn" "$sheet" "$work/out.syx"
  cmp -s "$work/out.syx" "$work/example.syx" || { echo "  $kind: not the example's dump"; exit 1; }
  rm -f "$sheet"
done

sheet=$work/too-large.csv
{ cat examples/presets.csv; head -c "$limit" /dev/zero | tr '\0' ' '; } >"$sheet"
cat "$sheet" >/dev/null
printf 'too-large: %d bytes\n' "$(stat -c %s "$sheet")"
measure "wc -c" wc -c "$sheet"
measure "kelvorn" "$build/kelvorn" "$sheet" "$work/out.syx"
[[ ! -e $work/out.syx ]] || { echo "  too-large: a dump was written"; exit 1; }
rm -f "$sheet"
printf '/dev/zero:\n'
measure "kelvorn" "$build/kelvorn" /dev/zero "$work/out.syx"
