#!/bin/sh
# Runs a Windows program of the build in the test environment.
# usage: winerun.sh TESTENV_DIR PROGRAM.exe [ARGS...]
dir=$1
shift
if [ ! -f "$dir/env" ]; then
    echo "the test environment is not running (testenv.sh start $dir)" >&2
    exit 1
fi
. "$dir/env"
exec wine "$@"
