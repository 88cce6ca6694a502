#!/bin/sh
# Prepares and removes the environment the Windows tests run in:
#   testenv.sh start DIR [DPI]  a virtual screen, a fresh Wine prefix with
#                          the Japanese fonts and a 1024x768 Wine desktop,
#                          a persistent wineserver and sized tmpfs drives;
#                          the display scale DPI (96 when not given; the
#                          slow drive only at 96)
#   testenv.sh stop DIR    ends all of it again
set -u
cmd=$1
dir=$2
dpi=${3:-96}
here=$(cd "$(dirname "$0")" && pwd)

# The slow drive: a FUSE mirror of a small tmpfs whose calls sleep for
# the times the tests write into $dir/slowctl (tests/slowfs.py).
start_slowfs() {
    [ -c /dev/fuse ] || { echo "no /dev/fuse"; return 1; }
    /usr/bin/python3 -c 'import fusepy' 2>/dev/null || /usr/bin/python3 -c 'import fuse' 2>/dev/null ||
        { echo "no python3-fusepy"; return 1; }
    mkdir -p "$dir/mnt/slowback" "$dir/mnt/slow" "$dir/slowctl"
    mount -t tmpfs -o size=48m,mode=0777 tmpfs "$dir/mnt/slowback" || { echo "cannot mount its tmpfs"; return 1; }
    setsid /usr/bin/python3 "$here/slowfs.py" "$dir/mnt/slowback" "$dir/mnt/slow" "$dir/slowctl" \
        </dev/null >"$dir/slowfs.log" 2>&1 &
    echo $! > "$dir/slowfs.pid"
    i=0
    while ! mountpoint -q "$dir/mnt/slow" && [ $i -lt 100 ]; do
        i=$((i + 1))
        sleep 0.1
    done
    mountpoint -q "$dir/mnt/slow" || { echo "the FUSE mount did not come up"; return 1; }
}

stop_slowfs() {
    # Wake every call that sleeps, so the mount can go at once.
    for f in "$dir"/slowctl/statfs "$dir"/slowctl/readdir "$dir"/slowctl/getattr; do
        [ -f "$f" ] && echo 0 > "$f"
    done
    if mountpoint -q "$dir/mnt/slow" 2>/dev/null; then
        fusermount -u -z "$dir/mnt/slow" 2>/dev/null || umount -l "$dir/mnt/slow" 2>/dev/null
    fi
    if [ -f "$dir/slowfs.pid" ]; then
        kill "$(cat "$dir/slowfs.pid")" 2>/dev/null
        rm -f "$dir/slowfs.pid"
    fi
    rm -rf "$dir/slowctl"
}

stop_env() {
    if [ -f "$dir/env" ]; then
        . "$dir/env"
        wineserver -k 2>/dev/null
        [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    fi
    stop_slowfs
    if [ -d "$dir/mnt" ]; then
        for m in "$dir"/mnt/*; do
            mountpoint -q "$m" 2>/dev/null && umount "$m"
        done
    fi
    rm -f "$dir/env"
}

case "$cmd" in
stop)
    stop_env
    exit 0
    ;;
start)
    ;;
*)
    echo "usage: testenv.sh start|stop DIR" >&2
    exit 2
    ;;
esac

stop_env
mkdir -p "$dir"
. "$here/wineenv.sh"

template="$dir/../wine-template"
make_prefix "$template" tests || exit 1
rm -rf "$dir/prefix" "$dir/work"
cp -a "$template" "$dir/prefix" || exit 1
mkdir -p "$dir/work"

display=$(start_xvfb "$dir/xvfb.log" "$dir/xvfb.pid") || exit 1
xvfb_pid=$(cat "$dir/xvfb.pid")

# Sized drives for the tests: tmpfs folders of known sizes. Mounting needs
# root (or a user namespace in which the test run is root).
mounts=0
mkdir -p "$dir/mnt"
if [ "$(id -u)" = 0 ]; then
    mounts=1
    for mount in a:64m b:64m c:128m d:32m e:256m f:16m; do
        name=${mount%%:*}
        size=${mount#*:}
        mkdir -p "$dir/mnt/$name"
        mount -t tmpfs -o size=$size,mode=0777 tmpfs "$dir/mnt/$name" || mounts=0
    done
fi

slowfs=0
if [ $mounts = 1 ] && [ "$dpi" = 96 ]; then
    why=$(start_slowfs) && slowfs=1 || echo "the slow drive is not available ($why): its tests are skipped" >&2
fi

cat > "$dir/env" <<EOT
export WINEPREFIX='$dir/prefix'
export DISPLAY='$display'
export XVFB_PID='$xvfb_pid'
export LC_ALL=ja_JP.UTF-8
export LANG=ja_JP.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export VELMORANT_TESTENV='$dir'
export VELMORANT_MOUNTS='$mounts'
export VELMORANT_SLOWFS='$slowfs'
export VELMORANT_DPI='$dpi'
EOT
. "$dir/env"

# The display scale, as the system's display settings store it; the
# programs of the run read it when they start; the server that wrote it
# ends first, saving it.
if [ "$dpi" != 96 ]; then
    for key in 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        'HKCU\Control Panel\Desktop'; do
        wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1 ||
            { echo "could not set the display scale $dpi" >&2; stop_env; exit 1; }
    done
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
fi

# The services, the desktop and its notification area start here, away from
# the tests' output (a Wine process that a test started would hold it open
# after the test), and must answer before any test runs. The checker stays
# and holds the desktop open for the whole run.
checker=$(cd "$dir/.." && pwd)/tests/velmorant_envcheck.exe
[ -f "$checker" ] || { echo "$checker is missing: build the tests first" >&2; stop_env; exit 1; }
result=Z:$(echo "$dir/services" | tr / '\\')
attempt=1
while :; do
    rm -f "$dir/services"
    wineserver -p </dev/null >/dev/null 2>&1
    setsid wine "$checker" "$result" </dev/null >"$dir/services.log" 2>&1 &
    i=0
    while [ ! -s "$dir/services" ] && [ $i -lt 1200 ]; do
        i=$((i + 1))
        sleep 0.1
    done
    [ "$(tr -d '\r' <"$dir/services" 2>/dev/null)" = ok ] && break
    why=$(tr -d '\r' <"$dir/services" 2>/dev/null)
    [ -n "$why" ] || why="the service check gave no answer within 120 s"
    if [ $attempt -ge 3 ]; then
        echo "the test environment's Wine services do not answer after $attempt starts:" >&2
        echo "$why" >&2
        stop_env
        exit 1
    fi
    echo "the test environment's Wine services do not answer ($why); starting them again" >&2
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    attempt=$((attempt + 1))
done
exit 0
