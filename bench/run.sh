#!/bin/sh
# Prints the benchmark figures: bench/run.sh BUILD_DIR (make bench).
# Starts the test environment (virtual screen, prefix, wineserver) for the
# run and stops it again. Each benchmark is one step below; add a step by
# writing a function step_NAME and adding NAME to STEPS.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
env_dir="$build/testenv"

STEPS=${BENCH_STEPS:-"release start window_paint_hover idle_cpu folders soak"}
. "$here/cpus.sh"

# Runs a Windows program with a wineserver of its own, both pinned to one
# CPU (BENCH_CPU), then gives the run its unpinned wineserver back.
run_pinned() {
    cpu=$(pinned_cpu)
    wineserver -k 2>/dev/null
    taskset -c "$cpu" wineserver -p
    taskset -c "$cpu" wine "$@" </dev/null | tr -d '\r'
    status=$?
    wineserver -k 2>/dev/null
    wineserver -p
    return $status
}

# Prints each figure line of the input and under it the line of the same
# measure (its words before the first figure, under the same heading: a
# line without figures, such as "idle: pinned") that the build of
# c97b1b3, before the drives were asked on their own threads, printed in a
# run recorded in bench/before-c97b1b3.txt.
with_before() {
    awk -v recorded="$here/before-c97b1b3.txt" '
    function measure(line, l) {
        l = line
        gsub(/ +/, " ", l)
        if (match(l, / ratio of the medians /)) return substr(l, 1, RSTART + RLENGTH - 1)
        if (match(l, / (per refresh|tip when)/)) return substr(l, 1, RSTART - 1)
        if (match(l, / [0-9.]+ (ms|us)/)) return substr(l, 1, RSTART - 1)
        return ""
    }
    function heading(line) { split(line, w, " "); return w[1] " " w[2] }
    function note(line, m) {
        m = measure(line)
        if (m == "") section = heading(line)
        return section "|" m
    }
    BEGIN {
        section = ""
        while ((getline line < recorded) > 0) {
            k = note(line)
            if (measure(line) != "") before[k] = line
        }
        section = ""
    }
    {
        print
        k = note($0)
        if (measure($0) != "" && (k in before)) print "  before (c97b1b3): " before[k]
        fflush()
    }'
}

# One paint of 26 rows and one hover move, in-process, pinned with the
# wineserver on one CPU as the other timed steps are.
step_window_paint_hover() {
    run_pinned "$build/bench/velmorant_bench_window.exe" | with_before
}

# The real program's idle cost per refresh, its own and with the
# wineserver's and the shell's, and the tray tip's share of a refresh.
step_idle_cpu() {
    sh "$here/idle_bench.sh" "$build" | with_before
}

# The shipped exe in the zip of make dist: its size and debug sections.
step_release() {
    zip=$(ls "$build"/velmorant-*.zip 2>/dev/null | head -n 1)
    [ -n "$zip" ] || { echo "release: no zip in $build (make dist)"; return 1; }
    exe=$(mktemp)
    unzip -p "$zip" velmorant.exe >"$exe"
    size=$(wc -c <"$exe")
    debug=$(i686-w64-mingw32-objdump -h "$exe" | grep -c '\.debug')
    rm -f "$exe"
    echo "release: $(basename "$zip"): velmorant.exe $size bytes, $debug debug sections (goal: 0)"
}

# The start of the shipped exe until its rows are drawn, against a minimal
# one-window program, interleaved, pinned with the wineserver on one CPU:
# with the prefix's own drives (C: and Z:), and with all 26 letters, three
# of them not ready (the idle benchmark's helper defines and removes them).
step_start() {
    for drives in own 26; do
        letters=""
        label="own drives"
        if [ $drives = 26 ]; then
            letters=$(wine "$build/bench/velmorant_bench_idle.exe" define 26 2>/dev/null | tr -d '\r')
            label="26 letters, 3 not ready"
        fi
        figures=$(run_pinned "$build/bench/start_bench.exe" ${START_RUNS:-41} \
            "Z:$(echo "$build/release/velmorant.exe" | tr / '\\')" \
            "Z:$(echo "$build/bench/velmorant_minimal_window.exe" | tr / '\\')" "$label")
        echo "$figures" | with_before
        [ -n "$letters" ] && wine "$build/bench/velmorant_bench_idle.exe" remove "$letters" >/dev/null 2>&1
        [ $drives = 26 ] && thread_starts "$label" "$figures"
    done
    return 0
}

# What the start with 26 letters spends on starting the drives' 26 query
# threads: the same starts in a bare program, pinned as the start is, and
# the ratio of the start with that time taken out. Under Wine every new
# thread's first act is to clear 960 KiB of its stack, a cost a thread
# start on Windows does not have.
thread_starts() {
    threads=$(run_pinned "$build/bench/velmorant_bench_threads.exe" ${START_RUNS:-41} 26)
    [ -n "$threads" ] || { echo "start ($1): the thread starts could not be timed"; return 1; }
    printf "%s\n%s\n" "$threads" "$2" | awk -v label="$1" '
        NR == 1 { t = $1; low = $2; high = $3 }
        / until its rows are drawn / { p = $(NF - 5) }
        / a minimal one-window program / { m = $(NF - 5) }
        END {
            printf "start (%s): 26 thread starts in a bare program   %6.1f ms median (%.1f to %.1f), %.2f ms a thread\n",
                   label, t, low, high, t / 26
            if (m > 0) printf "start (%s): ratio of the medians with the thread starts taken out  %.2f\n", label, (p - t) / m
        }'
}

# The folder scan against a bare walk, du, ncdu and gdu.
step_folders() {
    sh "$here/folders_bench.sh" "$build"
}

# The long soak of the real program: figures at its start and end.
step_soak() {
    wine "$build/bench/velmorant_soak.exe" ${SOAK_REFRESHES:-20000} </dev/null
}

sh "$here/../tests/testenv.sh" start "$env_dir" >/dev/null 2>&1 || { echo "the test environment did not start"; exit 1; }
trap 'sh "$here/../tests/testenv.sh" stop "$env_dir"' EXIT INT TERM
. "$env_dir/env"

status=0
for step in $STEPS; do
    "step_$step" || status=1
done
exit $status
