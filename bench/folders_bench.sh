#!/bin/sh
# The folder scan against a bare walk and the Unix tools, on one warm tree:
#   bench/folders_bench.sh BUILD_DIR
# Needs the test environment of BUILD_DIR running (bench/run.sh starts it).
# Makes a tree of 200,000 files in 20,000 folders and one folder with
# 10,000 subfolders under BUILD_DIR/bench-trees, and also measures /usr.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$build/testenv/env"
bench="$build/bench/folders_bench.exe"
trees="$build/bench-trees"
cpu=${BENCH_CPU:-1}
letter=${BENCH_LETTER:-w}

if ! command -v ncdu >/dev/null || ! command -v gdu >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q ncdu gdu >/dev/null 2>&1
    fi
fi

make_trees() {
    [ -f "$trees/.ready" ] && return 0
    rm -rf "$trees"
    python3 - "$trees" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(5)
for a in range(20):
    for b in range(10):
        for c in range(100):
            d = os.path.join(root, "tree", "top%02d" % a, "mid%d" % b, "leaf%03d" % c)
            os.makedirs(d)
            for f in range(10):
                with open(os.path.join(d, "file%d.dat" % f), "wb") as out:
                    out.truncate(random.randint(0, 200000))
for i in range(10000):
    d = os.path.join(root, "wide", "sub%05d" % random.randrange(100000) + "_%d" % i)
    os.makedirs(d)
    with open(os.path.join(d, "f"), "wb") as out:
        out.truncate(i)
PY
    touch "$trees/.ready"
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-" }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-") print b; else if (b == "-") print a; else print (a + 0 < b + 0 ? a : b) }'; }

# A figure line of a Windows bench program, without the carriage return
# that its console output ends in.
figures() {
    $run wine "$@" | tr -d '\r'
}

# Runs the scan and the bare walk of the Unix folder, pinned or not.
measure() {
    dir=$1 pin=$2 name=$3
    if [ "$pin" = pinned ]; then
        run="taskset -c $cpu"
    else
        run=""
    fi
    wineserver -k 2>/dev/null
    $run wineserver -p
    wine "$bench" remove "$letter" >/dev/null 2>&1
    wine "$bench" define "$letter" "$dir" || { echo "cannot define $letter: at $dir"; return 1; }
    $run wine "$bench" walk "${letter}:\\" >/dev/null  # warms the cache
    walk=$(figures "$bench" walk "${letter}:\\")
    scan=$(figures "$bench" scan "$letter")
    set -- $scan
    items=$2
    exe=$(figures "$bench" exe "$letter" "$items")
    walk2=$(figures "$bench" walk "${letter}:\\")
    scan2=$(figures "$bench" scan "$letter")
    exe2=$(figures "$bench" exe "$letter" "$items")
    wine "$bench" remove "$letter" >/dev/null 2>&1
    set -- $walk
    w1=$1 folders=$2 files=$3
    set -- $walk2
    w2=$1
    set -- $scan
    s1=$1 items=$2 left=$3 ui=$4
    set -- $scan2
    s2=$1 ui2=$4
    set -- ${exe:-- - -}
    e1=$1 eitems=$2 eleft=$3
    set -- ${exe2:-- - -}
    e2=$1
    wbest=$(best "$w1" "$w2")
    sbest=$(best "$s1" "$s2")
    ebest=$(best "$e1" "$e2")
    printf '| %s | %s | %s folders, %s files | %s s (%s, %s) | %s s (%s, %s) | %s s (%s, %s) | %s | %s | %s s (%s, %s) | %s items, %s in progress; in the program %s, %s |\n' \
        "$name" "$pin" "$folders" "$files" "$sbest" "$s1" "$s2" "$ebest" "$e1" "$e2" "$wbest" "$w1" "$w2" \
        "$(ratio "$sbest" "$wbest")" "$(ratio "$ebest" "$wbest")" "$(best "$ui" "$ui2")" "$ui" "$ui2" \
        "$items" "$left" "$eitems" "$eleft"
}

unix_tools() {
    dir=$1
    du -s --apparent-size "$dir" >/dev/null 2>&1
    t=$(now); du -s --apparent-size "$dir" >/dev/null 2>&1; du=$(elapsed "$t")
    ncdu_t=-; gdu_t=-
    if command -v ncdu >/dev/null; then
        t=$(now); ncdu -0 -o /dev/null "$dir" >/dev/null 2>&1; ncdu_t=$(elapsed "$t")
    fi
    if command -v gdu >/dev/null; then
        t=$(now); gdu -n "$dir" >/dev/null 2>&1; gdu_t=$(elapsed "$t")
    fi
    printf '| %s | %s s | %s s | %s s |\n' "$2" "$du" "$ncdu_t" "$gdu_t"
}

make_trees
echo "Folder scan (seconds, best of two; ratios = scan / bare walk)"
echo
echo '| folder | CPU | tree | scan in the dialog | scan in the program | bare walk | ratio in the dialog | ratio in the program | CPU of the user-interface thread | tree shown |'
echo '|---|---|---|---|---|---|---|---|---|---|'
for pin in pinned unpinned; do
    measure "$trees/tree" "$pin" "generated tree"
    measure "$trees/wide" "$pin" "wide folder"
    measure /usr "$pin" /usr
done
echo
echo '| folder | du -s --apparent-size | ncdu -0 -o /dev/null | gdu -n |'
echo '|---|---|---|---|'
unix_tools "$trees/tree" "generated tree"
unix_tools "$trees/wide" "wide folder"
unix_tools /usr /usr
# Leave the server as the test environment had it.
wineserver -k 2>/dev/null
wineserver -p
