#!/bin/sh
# The folder scan against a bare walk and the Unix tools, on one warm tree:
#   bench/folders_bench.sh BUILD_DIR
# Needs the test environment of BUILD_DIR running (bench/run.sh starts it).
# Makes a tree of 200,000 files in 20,000 folders and one folder with
# 10,000 subfolders under BENCH_TREES, and also measures /usr. The trees
# live on tmpfs by default: there no memory reclaim pages their directory
# blocks out between rounds, so every round lists a tree from memory.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$build/testenv/env"
bench="$build/bench/folders_bench.exe"
clone=$(cd "$here/.." && pwd)
trees=${BENCH_TREES:-}
if [ -z "$trees" ]; then
    # A folder of this source tree's own, so that the benchmarks of two
    # clones never walk or remake each other's trees.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        trees=/dev/shm/velmorant-bench-trees-$(id -u)-$(printf '%s' "$clone" | cksum | cut -d ' ' -f 1)
        # Trees of clones that are gone would hold their memory until the
        # machine restarts.
        for other in /dev/shm/velmorant-bench-trees-$(id -u)-*; do
            [ -f "$other/.source" ] && [ ! -d "$(cat "$other/.source")" ] && rm -rf "$other"
        done
    else
        trees="$build/bench-trees"
    fi
fi
. "$here/cpus.sh"
cpu=$(pinned_cpu)
letter=${BENCH_LETTER:-w}

if ! command -v ncdu >/dev/null || ! command -v gdu >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q ncdu gdu >/dev/null 2>&1
    fi
fi

make_trees() {
    [ -f "$trees/.ready" ] && return 0
    # Only what this script makes: BENCH_TREES may name a folder with more.
    rm -rf "$trees/tree" "$trees/wide"
    mkdir -p "$trees" && printf '%s\n' "$clone" > "$trees/.source"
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
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0 ? a : b) }'; }
# The median of the numbers given, "-" when there are none.
median() { printf '%s\n' "$@" | grep -v '^-*$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A figure line of a Windows bench program, without the carriage return
# that its console output ends in.
figures() {
    $run wine "$@" | tr -d '\r'
}

# One walk of the drive over plain paths, and one over \\?\ paths whose
# time the next scan is set against (before).
plain_walk() {
    set -- $(figures "$bench" walk "${letter}:\\"); walks="$walks ${1:--}"; folders=${2:--}; files=${3:--}
}
long_walk() {
    set -- $(figures "$bench" walklong "${letter}:\\"); longs="$longs ${1:--}"; before=${1:--}
}

# A fresh wineserver (pinned with $run), the drive letter at the folder
# $dir, and one walk of it that warms the cache.
drive_at() {
    wineserver -k 2>/dev/null
    $run wineserver -p
    wine "$bench" remove "$letter" >/dev/null 2>&1
    wine "$bench" define "$letter" "$dir" || { echo "cannot define $letter: at $dir"; return 1; }
    $run wine "$bench" walk "${letter}:\\" >/dev/null
}

# Runs the scans and the bare walks of the Unix folder, pinned or not, in
# interleaved rounds: walk, walk over \\?\ paths, scan in the dialog, walk
# and walk over \\?\ paths again, scan in the program. Prints medians and
# two ratios per scan: the ratio of the medians to the faster walk, and
# the median of the rounds' ratios of each scan to the \\?\ walk run just
# before it. The machine's speed drifts by a fifth from one minute to the
# next; a walk and the scan right after it share the drift. Each paired
# walk follows a plain walk: a walk right after a scan reads otherwise.
measure() {
    dir=$1 pin=$2 name=$3 goal=$4 runs=$5
    if [ "$pin" = pinned ]; then
        run="taskset -c $cpu"
    else
        run=""
    fi
    drive_at || return 1
    set -- $(figures "$bench" scan "$letter")
    items=${2:-0}
    walks="" longs="" scans="" exes="" uis="" exeuis="" pairs="" exepairs="" folders=- files=- left=- eleft=- eitems=-
    i=0
    while [ $i -lt "$runs" ]; do
        plain_walk
        long_walk
        set -- $(figures "$bench" scan "$letter"); scans="$scans ${1:--}"; left=${3:--}; uis="$uis ${4:--}"
        pairs="$pairs $(ratio "${1:--}" "$before")"
        plain_walk
        long_walk
        set -- $(figures "$bench" exe "$letter" "$items"); exes="$exes ${1:--}"; eitems=${2:--}; eleft=${3:--}
        exeuis="$exeuis ${4:--}"
        exepairs="$exepairs $(ratio "${1:--}" "$before")"
        i=$((i + 1))
    done
    wine "$bench" remove "$letter" >/dev/null 2>&1
    w=$(median $walks) l=$(median $longs) s=$(median $scans) e=$(median $exes)
    fast=$(lower "$w" "$l")
    printf '| %s | %s | %s folders, %s files | %s s | %s s | %s s | %s s | %s | %s | %s | %s | %s | %s s | %s s | %s items, %s in progress; in the program %s, %s |\n' \
        "$name" "$pin" "$folders" "$files" "$s" "$e" "$w" "$l" "$(ratio "$s" "$fast")" "$(ratio "$e" "$fast")" \
        "$(median $pairs)" "$(median $exepairs)" "$goal" "$(median $uis)" "$(median $exeuis)" "$items" "$left" "$eitems" "$eleft"
    echo "<!-- $name $pin runs: walk$walks; walklong$longs; dialog$scans; program$exes; paired dialog$pairs; paired program$exepairs -->"
}

# The dialog closed a second into the scan of the generated tree, pinned:
# medians of the close's time, of the worker's end and of the memory per
# folder found.
closing() {
    dir=$1 runs=$2
    run="taskset -c $cpu"
    wineserver -k 2>/dev/null
    $run wineserver -p
    wine "$bench" remove "$letter" >/dev/null 2>&1
    wine "$bench" define "$letter" "$dir" || { echo "cannot define $letter: at $dir"; return 1; }
    closes="" gones="" kibs="" i=0
    while [ $i -lt "$runs" ]; do
        set -- $(figures "$bench" close "$letter")
        closes="$closes ${1:--}"; gones="$gones ${2:--}"; kibs="$kibs ${3:--}"
        i=$((i + 1))
    done
    wine "$bench" remove "$letter" >/dev/null 2>&1
    echo "closing during the scan of the generated tree, pinned, median of $runs: the close returns in $(median $closes) ms (goal: under 10), the worker is gone in $(median $gones) ms (goal: within 60); $(median $kibs) KiB of private memory per folder found (goal: 0.47 or less)"
    echo "<!-- closing runs: close$closes; gone$gones; KiB$kibs -->"
}

# The dialog's scan in name order and in size order, pinned, each round
# after its own \\?\ walk: medians of the seconds, of the paired ratios
# and of the memory per folder found.
order() {
    dir=$1 name=$2 runs=$3
    run="taskset -c $cpu"
    drive_at || return 1
    walks="" longs="" names="" sizes="" npairs="" spairs="" nkib="" skib="" i=0
    while [ $i -lt "$runs" ]; do
        plain_walk
        long_walk
        set -- $(figures "$bench" scan "$letter"); names="$names ${1:--}"; nkib="$nkib ${6:--}"
        npairs="$npairs $(ratio "${1:--}" "$before")"
        plain_walk
        long_walk
        set -- $(figures "$bench" scan "$letter" size); sizes="$sizes ${1:--}"; skib="$skib ${6:--}"
        spairs="$spairs $(ratio "${1:--}" "$before")"
        i=$((i + 1))
    done
    wine "$bench" remove "$letter" >/dev/null 2>&1
    printf '| %s | %s s | %s s | %s | %s | %s | %s | %s |\n' "$name" "$(median $names)" "$(median $sizes)" \
        "$(ratio "$(median $sizes)" "$(median $names)")" "$(median $npairs)" "$(median $spairs)" "$(median $nkib)" \
        "$(median $skib)"
    echo "<!-- order $name runs: name$names; size$sizes; paired name$npairs; paired size$spairs; KiB name$nkib; KiB size$skib -->"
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
# With the drift above, a median of 7 rounds still moved by several
# hundredths from one run to the next, and one of 21 by two to three
# (single rounds' paired ratios spread by a tenth).
runs=${FOLDER_RUNS:-41}
unpinned_runs=${FOLDER_UNPINNED_RUNS:-3}
order_runs=${FOLDER_ORDER_RUNS:-11}
# FOLDER_STEPS=order runs only the comparison of the two orders.
steps=${FOLDER_STEPS:-all}
print_order() {
    echo 'The dialog in name order and in size order (pinned, seconds and paired ratios to the \\\\?\\ walk just before each scan, medians; goal for size order: a paired ratio of 1.10 or less)'
    echo
    echo '| folder | name order | size order | size / name | paired, name order | paired, size order | KiB per folder, name order | KiB per folder, size order |'
    echo '|---|---|---|---|---|---|---|---|'
    order "$trees/tree" "generated tree" "$order_runs"
    order "$trees/wide" "wide folder" "$order_runs"
}
if [ "$steps" = order ]; then
    print_order
    wineserver -k 2>/dev/null
    wineserver -p
    exit 0
fi
echo 'Folder scan (seconds, medians of interleaved runs; ratios of medians = scan / the faster bare walk; paired = median of each scan / the \\\\?\\ walk just before it)'
echo
echo '| folder | CPU | tree | scan in the dialog | scan in the program | bare walk, plain paths | bare walk, \\\\?\\ paths | ratio, dialog | ratio, program | paired, dialog | paired, program | goal | CPU of the user-interface thread, dialog | the same, program | tree shown |'
echo '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|'
measure "$trees/tree" pinned "generated tree" 1.10 "$runs"
measure "$trees/wide" pinned "wide folder" 1.30 "$runs"
measure /usr pinned /usr - "$unpinned_runs"
echo
print_order
echo
closing "$trees/tree" 5
echo
measure "$trees/tree" unpinned "generated tree" - "$unpinned_runs"
measure "$trees/wide" unpinned "wide folder" - "$unpinned_runs"
measure /usr unpinned /usr - "$unpinned_runs"
echo
echo '| folder | du -s --apparent-size | ncdu -0 -o /dev/null | gdu -n |'
echo '|---|---|---|---|'
unix_tools "$trees/tree" "generated tree"
unix_tools "$trees/wide" "wide folder"
unix_tools /usr /usr
# Leave the server as the test environment had it.
wineserver -k 2>/dev/null
wineserver -p
