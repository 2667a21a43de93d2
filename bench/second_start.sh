#!/usr/bin/env bash
# The second-start hand-off, with the real program: a first tarnwick runs; each run starts a second one with an
# archive and measures, from that start, when the second process has exited (it handed the file over) and when the
# first one shows its question about the file. The question is answered Cancel, so the tree stays as it was.
# Runs on an X server and a session bus of its own: xvfb-run -a dbus-run-session -- bench/second_start.sh BIN_DIR [RUNS]
set -euo pipefail
bin="$1"
runs="${2:-10}"
work="$(mktemp -d)"
trap 'kill "$first" 2> /dev/null && wait "$first" 2> /dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
"$bin/bench_make_data" 1 "$work/Acme.twk" > /dev/null

"$bin/tarnwick" & first=$!
until xdotool search --onlyvisible --pid "$first" > /dev/null 2>&1; do sleep 0.05; done
sleep 0.5
main_windows="$(xdotool search --onlyvisible --pid "$first" | sort)"

now_ms() { date +%s%3N; }
exited_total=0
shown_total=0
for _ in $(seq "$runs"); do
    start=$(now_ms)
    "$bin/tarnwick" "$work/Acme.twk"
    exited=$(now_ms)
    while :; do
        question="$(comm -13 <(echo "$main_windows") <(xdotool search --onlyvisible --pid "$first" | sort) | head -1)"
        [ -n "$question" ] && break
        sleep 0.002
    done
    shown=$(now_ms)
    exited_total=$((exited_total + exited - start))
    shown_total=$((shown_total + shown - start))
    xdotool windowfocus --sync "$question" key Escape
    while xdotool search --onlyvisible --pid "$first" | grep -qx "$question"; do sleep 0.01; done
done
awk -v e="$exited_total" -v s="$shown_total" -v n="$runs" 'BEGIN {
    printf "second start exited (handed over): %.1f ms\nquestion shown by the first instance: %.1f ms\n", e / n, s / n }'
