#!/bin/sh
# Runs a Windows program of the build in the test environment.
# usage: winerun.sh TESTENV_DIR PROGRAM.exe [ARGS...]
# The program writes into a file that is followed here, not into the
# caller's output: a process it leaves behind (a Wine service or program
# started on its behalf) then cannot keep CTest waiting for the output to
# end.
dir=$1
shift
if [ ! -f "$dir/env" ]; then
    echo "the test environment is not running (testenv.sh start $dir)" >&2
    exit 1
fi
. "$dir/env"
log=$(mktemp "$dir/run.XXXXXX")
wine "$@" </dev/null >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' INT TERM
tail -n +1 -f --pid="$pid" "$log"
wait "$pid"
code=$?
rm -f "$log"
exit $code
