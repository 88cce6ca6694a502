#!/bin/sh
# Starts Velmorant under Wine with the Japanese locale, in a prefix of its
# own that outlives the build tree (WINEPREFIX overrides it). Without a
# display it runs on a private virtual screen inside a Wine desktop and
# keeps velmorant-screen.png up to date; Ctrl-C closes it properly.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/wineenv.sh"

export WINEPREFIX="${WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/velmorant/wineprefix}"
export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES='mscoree,mshtml='
make_prefix "$WINEPREFIX" || exit 1
# The wineserver gets a session of its own, out of reach of Ctrl-C, which
# only this script must receive.
setsid wineserver -p5 </dev/null >/dev/null 2>&1
# The help command opens readme.html with the program registered for .html
# files; a prefix made without Wine's browser part has none, so hand them
# to the host's browser.
if [ ! -f "$WINEPREFIX/.velmorant-html" ]; then
    wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1 &&
        wine reg add 'HKCR\htmlfile\shell\open\command' /ve \
            /d '"C:\windows\system32\winebrowser.exe" "%1"' /f >/dev/null 2>&1 &&
        touch "$WINEPREFIX/.velmorant-html"
fi

if [ -n "${DISPLAY:-}" ]; then
    exec wine "$build/velmorant.exe"
fi

xvfb_pid=""
screen_pid=""
tmp=$(mktemp -d)
display=$(start_xvfb "$tmp/xvfb.log" "$tmp/xvfb.pid" 1024x768) || exit 1
xvfb_pid=$(cat "$tmp/xvfb.pid")
export DISPLAY="$display"
echo "Velmorant runs on the virtual screen $DISPLAY; screenshots go to velmorant-screen.png. Ctrl-C ends it."

# The helper has to run in the same Wine desktop to see the window.
wine reg add 'HKCU\Software\Wine\AppDefaults\velctl.exe\Explorer' /v Desktop /d Velmorant /f >/dev/null 2>&1
# Its taskbar with the notification area, which newer Wines show only when asked.
wine reg add 'HKCU\Software\Wine\Explorer\Desktops\Velmorant' /v EnableShell /t REG_DWORD /d 1 /f >/dev/null 2>&1
# In a session of its own, so that Ctrl-C reaches only this script, which
# then closes the program through its window.
setsid wine explorer /desktop=Velmorant,1024x768 "$build/velmorant.exe" &
app_pid=$!

finish() {
    trap - INT TERM
    wine "$build/velctl.exe" close >/dev/null 2>&1
    wait "$app_pid" 2>/dev/null
    [ -n "$screen_pid" ] && kill "$screen_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
    exit 0
}
trap finish INT TERM

# One screenshot after the first paint, then one after every refresh.
(
    wine "$build/velctl.exe" wait >/dev/null 2>&1
    period=$(wine "$build/velctl.exe" period 2>/dev/null | tr -dc 0-9)
    [ -n "$period" ] && [ "$period" -gt 0 ] || period=3000
    while kill -0 "$app_pid" 2>/dev/null; do
        import -window root "$tmp/shot.png" 2>/dev/null && mv "$tmp/shot.png" velmorant-screen.png
        sleep "$(awk "BEGIN { print $period / 1000 }")"
    done
) &
screen_pid=$!
wait "$app_pid"
finish
