#!/usr/bin/env bash
# Runs a Windows program under wine for the build and the tests:
#
#   run_under_wine.sh WINE PROGRAM.exe [ARGS...]
#
# WINEPREFIX and WINEDEBUG come from the caller. Now and then (a few times in
# thousands of starts, never on demand) wine ends a program at its very start:
# nothing printed, a failing status, no reason given. Every program run this
# way prints something whenever it runs at all (a test program its test list
# or results, Kelvorn's programs their banner or a usage line), so such a
# start is made once more, after a line on standard error that says so; any
# run that printed a byte keeps its own output and status, but for a run
# that printed nothing but wine's own line of a lost wine server ("wine
# client error:..."), which is such a start too. Standard output
# and standard error are passed on once the program has ended, each to its
# own stream. With KELVORN_WINE_RESTARTS naming a file, each such line is
# also added to it, for CI to show.
set -u
wine=$1
shift
out=$(mktemp) && err=$(mktemp) || exit 125
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if ((status == 0)) || [[ -s $out ]] || { [[ -s $err ]] && grep -qv '^wine client error:' "$err"; }; then
    break
  fi
  if ((attempt == 1)); then
    line="run_under_wine.sh: wine ended $* at once with status $status and no output of its own;"
    line+=" starting it once more"
    echo "$line" >&2
    if [[ -n ${KELVORN_WINE_RESTARTS:-} ]]; then
      echo "$line" >>"$KELVORN_WINE_RESTARTS"
    fi
  fi
done
cat "$out"
cat "$err" >&2
exit "$status"
