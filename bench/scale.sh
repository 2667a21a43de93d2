#!/usr/bin/env bash
# The figures at scale, each a ratio or a figure against its goal, on the benchmark tree of 100,000 and 1,000,000
# tasks (bench_make_data 100 and 1000):
#   1. tarnwick-report --format csv, text and xml against `timew export` of a Timewarrior database with the same
#      entries (bench_make_timew: 24 monthly files, tags and annotations), paired runs, medians (bench_pair);
#   2. the peak memory of tarnwick-report at 100,000 tasks against the size of its file;
#   3. the first mapped window of tarnwick with 0, 100,000 and 1,000,000 tasks against a bare Qt window
#      (bench_bare_window), under an X server and a session bus of their own (bench_first_map);
#   4. the longest stall of the event loop around a rename, a task edit and a periodic save, and the quit with the
#      save (bench_stall).
# Usage: bench/scale.sh BIN_DIR WORK_DIR [PAIRS]   (PAIRS: paired runs at 100,000 tasks, default 11; 1,000,000 take
# a third of them, at least 3). Every file it writes lies under WORK_DIR. Needs timew, xvfb-run and dbus-run-session.
set -euo pipefail
bin="$(cd "$1" && pwd)"
work="$2"
pairs="${3:-11}"
pairs_1m=$(( pairs / 3 > 3 ? pairs / 3 : 3 ))
here="$(cd "$(dirname "$0")" && pwd)"

mkdir -p "$work/tmp" "$work/config"
work="$(cd "$work" && pwd)"
# Shipped report settings: nothing of the user's is read.
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data-none"

sizes=(100000 1000000)
declare -A per_job=([100000]=100 [1000000]=1000)
declare -A runs=([100000]="$pairs" [1000000]="$pairs_1m")
for tasks in "${sizes[@]}"; do
    [ -f "$work/jobData-$tasks.twk" ] || "$bin/bench_make_data" "${per_job[$tasks]}" "$work/jobData-$tasks.twk"
    if [ ! -f "$work/timew-$tasks/timewarrior.cfg" ]; then
        rm -rf "$work/timew-$tasks"
        "$bin/bench_make_timew" "${per_job[$tasks]}" "$work/timew-$tasks"
    fi
    exported=$(TIMEWARRIORDB="$work/timew-$tasks" timew export | grep -c '^{"id"' || true)
    if [ "$exported" -ne "$tasks" ]; then
        echo "scale: timew export printed $exported entries, not $tasks" >&2
        exit 1
    fi
done

echo "== tarnwick-report against timew export (median ms of each, median ratio; goal <= 0.10)"
for tasks in "${sizes[@]}"; do
    for format in csv text xml; do
        TIMEWARRIORDB="$work/timew-$tasks" "$bin/bench_pair" --runs "${runs[$tasks]}" --name "$format, $tasks" \
            --goal 0.10 -- "$bin/tarnwick-report" --format "$format" "$work/jobData-$tasks.twk" -- timew export
    done
done
echo

echo "== Peak memory of tarnwick-report, 100000 tasks (goal: at most the file's size + 16 MB)"
file_bytes=$(stat -c %s "$work/jobData-100000.twk")
for format in csv text xml; do
    peak_kb=$( { /usr/bin/time -f %M "$bin/tarnwick-report" --format "$format" "$work/jobData-100000.twk" \
        > /dev/null; } 2>&1 | tail -1)
    awk -v f="$format" -v p="$peak_kb" -v s="$file_bytes" 'BEGIN {
        over = (p * 1024 - s) / 1e6
        printf "%-5s peak %.1f MB, file %.1f MB: file + %.1f MB (%s)\n", f, p * 1024 / 1e6, s / 1e6, over,
               over <= 16 ? "met" : "not met" }'
done
echo

echo "== First mapped window of tarnwick against a bare Qt window (median ms of each, median ratio)"
for tasks in 0 "${sizes[@]}"; do
    mkdir -p "$work/data-$tasks/Tarnwick"
    if [ "$tasks" -gt 0 ]; then
        cp "$work/jobData-$tasks.twk" "$work/data-$tasks/Tarnwick/jobData.twk"
    fi
done
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
    bin="$1"; work="$2"; pairs="$3"; pairs_1m="$4"
    for tasks in 0 100000 1000000; do
        goal=2; n="$pairs"
        [ "$tasks" -eq 1000000 ] && goal=3 && n="$pairs_1m"
        # The unmeasured first run leaves the outline of the job data file beside it, as any earlier session does;
        # from then on each run starts from the same files: a killed run leaves nothing else that the next would load.
        XDG_DATA_HOME="$work/data-$tasks" QT_QPA_PLATFORM=xcb "$bin/bench_first_map" --runs "$n" \
            --name "tarnwick, $tasks tasks" --goal "$goal" -- "$bin/tarnwick" -- "$bin/bench_bare_window"
    done' scale "$bin" "$work" "$pairs" "$pairs_1m"
echo

echo "== Longest stall of the event loop, and the quit with the save (whole application, offscreen)"
XDG_DATA_HOME="$work/data-stall" "$bin/bench_stall" 100 1000
