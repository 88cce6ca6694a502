#!/bin/sh
# Prints the benchmark figures: bench/run.sh BUILD_DIR (make bench).
# Starts the test environment (virtual screen, prefix, wineserver) for the
# run and stops it again. Each benchmark is one step below; add a step by
# writing a function step_NAME and adding NAME to STEPS.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
env_dir="$build/testenv"

STEPS="window_paint_hover idle_cpu folders soak"

# One paint of 26 rows and one hover move, in-process.
step_window_paint_hover() {
    wine "$build/bench/velmorant_bench_window.exe" </dev/null
}

# The real program's idle cost per refresh, its own and with the
# wineserver's and the shell's, and the tray tip's share of a refresh.
step_idle_cpu() {
    sh "$here/idle_bench.sh" "$build"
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
