#!/usr/bin/env bash
# Runs the Linux build's programs and the Windows build's under wine on the
# same sheets, and fails unless both print the same (the console's CR LF
# read as LF), end with the same exit status and write the same bytes: the
# example sheet, the fuzz seeds (CR LF, NUL bytes, bad values) and generated
# sheets, each converted and its dump decoded again, and the overview's page
# of each sheet and of its dump.
#
#   tests/parity/same_as_linux.sh LINUX_BUILD WINDOWS_BUILD
#
# WINEPREFIX and WINEDEBUG are taken as they are set; the Windows programs run
# as the Windows tests run them (cmake/run_under_wine.sh).
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/sheets"
cp "$source_dir/examples/presets.csv" "$source_dir"/tests/fuzz/corpus/sheet/*.csv "$work/sheets/"
"$linux/tests/kelvorn-make-sheets" "$work/sheets"

# run SIDE PROGRAM ARGS...: runs one program in SIDE's folder with Enter as
# its input; leaves its output in out.txt, its exit status in status.txt and
# what it (or wine) wrote on standard error in err.txt, which is shown when
# the sides differ.
run() {
  local side=$1 program=$2
  shift 2
  local status=0
  if [[ $side == windows ]]; then
    (cd "$work/$side" && printf '\n' |
      bash "$source_dir/cmake/run_under_wine.sh" wine "$windows/$program.exe" "$@" 2>err.txt |
      tr -d '\r' >out.txt) ||
      status=$?
  else
    (cd "$work/$side" && printf '\n' | "$linux/$program" "$@" >out.txt 2>err.txt) ||
      status=$?
  fi
  echo "$status" >"$work/$side/status.txt"
}

# same FILE...: fails unless each file is the same on both sides, or absent
# from both.
same() {
  for file in "$@"; do
    if [[ -e $work/linux/$file || -e $work/windows/$file ]] &&
        ! cmp -s "$work/linux/$file" "$work/windows/$file"; then
      echo "the builds differ on $sheet: $file"
      diff <(od -c "$work/linux/$file" 2>&1) <(od -c "$work/windows/$file" 2>&1) | head -20
      for side in linux windows; do
        echo "$side: exit status $(cat "$work/$side/status.txt"), standard error:"
        head -c 2000 "$work/$side/err.txt"
      done
      exit 1
    fi
  done
}

count=0
for path in "$work"/sheets/*.csv; do
  sheet=$(basename "$path")
  for side in linux windows; do
    rm -rf "${work:?}/$side" && mkdir "$work/$side"
    run "$side" kelvorn "../sheets/$sheet" out.syx
  done
  same out.txt status.txt out.syx
  if [[ -e $work/linux/out.syx ]]; then
    for side in linux windows; do
      run "$side" kelvorn-decode out.syx back.csv
    done
    same out.txt status.txt back.csv
    for side in linux windows; do
      run "$side" kelvorn-overview out.syx dump.html
    done
    same out.txt status.txt dump.html
  fi
  for side in linux windows; do
    run "$side" kelvorn-overview "../sheets/$sheet" page.html
  done
  same out.txt status.txt page.html
  count=$((count + 1))
done
echo "the Linux and the Windows build print and write the same for $count sheets"
