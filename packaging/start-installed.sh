#!/usr/bin/env bash
# Starts each program of an unpacked package as a user would, on the X server and session bus it is given (run by
# scripts/package --check under xvfb-run and dbus-run-session): the program must show its window, with the window
# class its desktop entry promises, and end when the session asks it to.
#   start-installed.sh ROOT PROGRAM...
set -euo pipefail

root=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$@"; do
  binary="$root/usr/bin/$program"
  entry=$(grep -l "^Exec=$program\\( \\|$\\)" "$root"/usr/share/applications/*.desktop)
  log=$(mktemp)
  "$binary" >"$log" 2>&1 &
  pid=$!
  if ! window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1) ||
     [ -z "$window" ]; then
    fail "$program showed no window within 30 seconds"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed 's/^/  | /' "$log"
    continue
  fi
  title=$(xdotool getwindowname "$window")
  class=$(xprop -id "$window" WM_CLASS | sed 's/^WM_CLASS(STRING) = //')
  wanted_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  # The desktop matches the window to its launcher by either part of WM_CLASS.
  case "$class" in
    "\"$wanted_class\", "* | *", \"$wanted_class\"") ;;
    *) fail "$program: WM_CLASS is $class, its desktop entry $(basename "$entry") says StartupWMClass=$wanted_class" ;;
  esac
  # A logout ends the programs with SIGTERM: Tarnwick quits in order (and saves); Brevette, which keeps nothing
  # but its window frame, ends by the signal itself.
  kill -TERM "$pid"
  status=0
  timeout 30 tail --pid="$pid" -f /dev/null || fail "$program did not end within 30 seconds of SIGTERM"
  wait "$pid" || status=$?
  case "$program" in
    tarnwick | tarnwick-classic) expected=0 ;;
    *) expected=143 ;;
  esac
  [ "$status" = "$expected" ] || fail "$program ended with status $status, not $expected"
  echo "$program: window \"$title\", WM_CLASS $class, ended with status $status"
  if grep -q . "$log"; then
    echo "$program wrote:"
    sed 's/^/  | /' "$log"
  fi
  rm -f "$log"
done

if [ -n "${XDG_DATA_HOME:-}" ] && [[ " $* " == *" tarnwick "* ]]; then
  [ -f "$XDG_DATA_HOME/Tarnwick/jobData.twk" ] || fail "tarnwick saved no job data file as it quit"
fi
exit $((failures > 0))
