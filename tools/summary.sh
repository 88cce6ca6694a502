#!/bin/sh
# Prints what a CTest run of the suite counted: for each test group its
# GoogleTest figures, then one closing line "NAME: N passed, N failed".
#   summary.sh BUILD_DIR NAME [EXIT_STATUS]
# A group that failed without its figures (a crash, a timeout) counts as
# one failure, and so does a failed run in which no group failed.
log=$1/Testing/Temporary/LastTest.log
name=$2
status=${3:-0}
counts=""
[ -f "$log" ] && counts=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { group = $3; order[++n] = group }
    /^\[  PASSED  \] [0-9]+ test/ { p[group] = $4 }
    /^\[  FAILED  \] [0-9]+ test/ { f[group] = $4 }
    /^\[  SKIPPED \] [0-9]+ test/ { s[group] = $4 }
    /^Test Failed/ { bad[group] = 1 }
    END {
        for (i = 1; i <= n; ++i) {
            k = order[i]
            if (k in p || k in f)
                printf "%s %d %d %d\n", k, p[k], f[k], s[k]
            else if (k in bad)
                printf "%s 0 1 0 ended without its figures\n", k
        }
    }' "$log")
passed=$(echo "$counts" | awk '{ n += $2 } END { print n + 0 }')
failed=$(echo "$counts" | awk '{ n += $3 } END { print n + 0 }')
echo "$counts" | while read -r group p f s why; do
    [ -n "$group" ] && echo "$name: $group: $p passed, $f failed, $s skipped${why:+ ($why)}"
done
if [ "$status" -ne 0 ] && [ "$failed" = 0 ]; then
    echo "$name: the run failed (exit $status) before a test group failed"
    failed=1
fi
echo "$name: $passed passed, $failed failed"
