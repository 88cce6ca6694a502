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

# One paint of 26 rows and one hover move, in-process, pinned with the
# wineserver on one CPU as the other timed steps are.
step_window_paint_hover() {
    cpu=${BENCH_CPU:-1}
    wineserver -k 2>/dev/null
    taskset -c "$cpu" wineserver -p
    taskset -c "$cpu" wine "$build/bench/velmorant_bench_window.exe" </dev/null | tr -d '\r'
    status=$?
    wineserver -k 2>/dev/null
    wineserver -p
    return $status
}

# The process id of the running velmorant.exe of this prefix.
find_program_pid() {
    for p in /proc/[0-9]*; do
        tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q 'velmorant\.exe' || continue
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
        echo "${p#/proc/}"
        return 0
    done
    return 1
}

cpu_ticks() {
    # utime and stime, fields 14 and 15 (the name in field 2 has no spaces)
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# CPU time of the real program, shown, at the default refresh interval.
step_idle_cpu() {
    seconds=${IDLE_SECONDS:-60}
    wine reg delete 'HKCU\Software\Orvitane\Velmorant' /f >/dev/null 2>&1
    wine "$build/velmorant.exe" </dev/null >/dev/null 2>&1 &
    wine "$build/velctl.exe" wait >/dev/null 2>&1
    pid=$(find_program_pid) || { echo "idle: velmorant.exe not found"; return 1; }
    sleep 2
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    hz=$(getconf CLK_TCK)
    wine "$build/velctl.exe" close >/dev/null 2>&1
    wait
    wine reg delete 'HKCU\Software\Orvitane\Velmorant' /f >/dev/null 2>&1
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
        printf "idle: velmorant.exe shown, default interval: %.1f ms CPU in %d s (%.3f %%)\n",
               t * 1000 / hz, s, t * 100 / hz / s }'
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
# one-window program, interleaved, pinned with the wineserver on one CPU.
step_start() {
    cpu=${BENCH_CPU:-1}
    wineserver -k 2>/dev/null
    taskset -c "$cpu" wineserver -p
    taskset -c "$cpu" wine "$build/bench/start_bench.exe" ${START_RUNS:-15} \
        "Z:$(echo "$build/release/velmorant.exe" | tr / '\\')" \
        "Z:$(echo "$build/bench/velmorant_minimal_window.exe" | tr / '\\')" </dev/null | tr -d '\r'
    status=$?
    wineserver -k 2>/dev/null
    wineserver -p
    return $status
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
