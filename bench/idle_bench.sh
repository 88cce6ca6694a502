#!/bin/sh
# The idle cost of the real program, counted per refresh with the work it
# makes the wineserver and the shell (explorer.exe of the Wine desktop)
# do: bench/idle_bench.sh BUILD_DIR, inside the test environment (run.sh).
#
# The wineserver alone idles at a few tenths of a percent, so a total over
# a fixed time hides a refresh's share. Instead the program refreshes
# every PERIOD ms, its shortest interval (it reads a shorter one as a
# second), for at least REFRESHES refreshes; the server's and the shell's
# CPU without the program, over the same time, is taken off, and what
# remains per refresh is set against the default 3 s interval. CPU time
# is read in nanoseconds from each thread's schedstat, so a refresh of a
# millisecond or less shows in a minute of them.
set -u
build=$(cd "${1:-build}" && pwd)
refreshes=${IDLE_REFRESHES:-60}
period=${IDLE_PERIOD:-1000}
interval=3000
helper="$build/bench/velmorant_bench_idle.exe"
key='HKCU\Software\Orvitane\Velmorant'
if [ "$period" -lt 1000 ]; then
    echo "idle: IDLE_PERIOD=$period is below the program's shortest interval; 1000 is used"
    period=1000
fi
. "$(dirname "$0")/cpus.sh"

# Process ids of this prefix's processes whose command line has the word.
pids_of() {
    for p in /proc/[0-9]*; do
        { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -q "$1" || continue
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
        echo "${p#/proc/}"
    done
}

# Nanoseconds on a CPU of all threads of the given processes.
cpu_ns() {
    for p in "$@"; do
        cat /proc/"$p"/task/*/schedstat 2>/dev/null
    done | awk '{ total += $1 } END { printf "%.0f\n", total }'
}

now_ms() {
    date +%s%3N
}

server_and_shell() {
    pids_of wineserver
    pids_of 'explorer\.exe'
}

# The wineserver's and the shell's CPU nanoseconds per millisecond with no
# program.
baseline() {
    set -- $(server_and_shell)
    t0=$(cpu_ns "$@")
    m0=$(now_ms)
    sleep "${IDLE_BASELINE_SECONDS:-20}"
    t1=$(cpu_ns "$@")
    m1=$(now_ms)
    awk -v t=$((t1 - t0)) -v ms=$((m1 - m0)) 'BEGIN { printf "%.6f\n", t / ms }'
}

# measure DRIVES shown|tray BASE: one run of the real program.
measure() {
    drives=$1
    mode=$2
    base=$3
    wine reg delete "$key" /f >/dev/null 2>&1
    wine reg add "$key" /v ShowTime /t REG_DWORD /d "$period" /f >/dev/null 2>&1
    wine reg add "$key" /v ExFree /t REG_DWORD /d 0 /f >/dev/null 2>&1
    $launch wine "$build/velmorant.exe" </dev/null >/dev/null 2>&1 &
    wine "$build/velctl.exe" wait >/dev/null 2>&1
    if [ "$mode" = tray ]; then
        wine "$helper" hide >/dev/null 2>&1 || echo "idle: the window did not go into the tray"
    fi
    program=$(pids_of 'velmorant\.exe' | head -n 1)
    [ -n "$program" ] || { echo "idle: velmorant.exe not found"; return 1; }
    others=$(server_and_shell)
    sleep 1
    p0=$(cpu_ns "$program")
    o0=$(cpu_ns $others)
    m0=$(now_ms)
    sleep $(((refreshes * period + 999) / 1000 + 1))
    p1=$(cpu_ns "$program")
    o1=$(cpu_ns $others)
    m1=$(now_ms)
    wine "$build/velctl.exe" close >/dev/null 2>&1
    wait
    wine reg delete "$key" /f >/dev/null 2>&1
    # The refresh timer is periodic and a refresh takes a few
    # milliseconds, so no tick is lost at this period.
    n=$(((m1 - m0) / period))
    awk -v n="$n" -v p=$((p1 - p0)) -v o=$((o1 - o0)) -v ms=$((m1 - m0)) -v base="$base" \
        -v iv="$interval" -v d="$drives" -v mode="$mode" 'BEGIN {
        own = p / 1e6 / n
        extra = (o - base * ms) / 1e6 / n
        if (extra < 0) extra = 0
        printf "idle: %2d drives, %-5s  per refresh %.2f ms own, %.2f ms with the wineserver and the shell; " \
               "at %d ms: %.3f %% own, %.3f %% with them (%d refreshes)\n",
               d, mode, own, own + extra, iv, own * 100 / iv, (own + extra) * 100 / iv, n }'
}

# pin on|off: the wineserver, the shell and the programs started after
# this on one CPU (children inherit it), or back on every CPU the caller
# allows.
pin() {
    if [ "$1" = on ]; then cpus=$cpu; else cpus=$unpinned; fi
    for p in $(server_and_shell); do
        taskset -a -p -c "$cpus" "$p" >/dev/null 2>&1
    done
    launch="taskset -c $cpus"
}

unpinned=$(allowed_cpu_list)
cpu=${IDLE_CPU:-$(allowed_cpus | tail -n 1)}
status=0
for pinning in pinned unpinned; do
    if [ $pinning = pinned ]; then pin on; else pin off; fi
    echo "idle: $pinning (the wineserver, the shell and the program on CPU $cpu when pinned)"
    for drives in 5 26; do
        letters=$(wine "$helper" define "$drives" 2>/dev/null | tr -d '\r')
        [ $(( ${#letters} + 2 )) -ge "$drives" ] || { echo "idle: could not define $drives drives"; status=1; }
        base=$(baseline)
        for mode in shown tray; do
            measure "$drives" "$mode" "$base" || status=1
        done
        if [ "$drives" = 26 ]; then
            $launch wine "$helper" tipcost "${IDLE_TIP_RUNS:-500}" </dev/null 2>&1 | tr -d '\r' || status=1
        fi
        [ -n "$letters" ] && wine "$helper" remove "$letters" >/dev/null 2>&1
    done
done
pin off
exit $status
