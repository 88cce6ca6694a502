# Shell functions shared by the test environment and `make run`.

# make_prefix DIR [desktop]: a Wine prefix with the Japanese font faces
# mapped to the IPA fonts; with "desktop", every program runs inside one
# 1024x768 Wine desktop with a taskbar and notification area.
make_prefix() {
    prefix=$1
    # What the prefix was made with: one made by an older set-up is made
    # again.
    stamp=${2:+desktop with taskbar}
    [ -f "$prefix/.velmorant-ready" ] && [ "$(cat "$prefix/.velmorant-ready")" = "$stamp" ] && return 0
    rm -rf "$prefix"
    mkdir -p "$prefix"
    (
        export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
        export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
        unset DISPLAY
        wineboot -i >/dev/null 2>&1 || exit 1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ ゴシック' /d IPAGothic /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS Gothic' /d IPAGothic /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS PGothic' /d IPAPGothic /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f >/dev/null 2>&1
        if [ "${2:-}" = desktop ]; then
            wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
            wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
            # The taskbar along the bottom with the notification area at its
            # right end, as on Windows (newer Wines leave it out unless asked).
            wine reg add 'HKCU\Software\Wine\Explorer\Desktops\Default' /v EnableShell /t REG_DWORD /d 1 /f >/dev/null 2>&1
        fi
        wineserver -w
        # Wine draws the caption buttons with Marlett; put its own copy where
        # the prefix finds it.
        for font in /usr/share/wine/fonts/marlett.ttf; do
            [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
        done
        true
    ) || { echo "could not make the Wine prefix $prefix" >&2; return 1; }
    echo "$stamp" > "$prefix/.velmorant-ready"
}

# start_xvfb LOG PIDFILE [SIZE]: starts a private virtual screen on a free
# display number, prints the display name and writes the process id to
# PIDFILE.
start_xvfb() {
    n=90
    while [ $n -lt 190 ]; do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
            n=$((n + 1))
            continue
        fi
        setsid Xvfb ":$n" -screen 0 "${3:-1280x1024}x24" -nolisten tcp >"$1" 2>&1 &
        pid=$!
        echo "$pid" > "$2"
        i=0
        while [ ! -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do
            i=$((i + 1))
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
            echo ":$n"
            return 0
        fi
        # Taken in a way the files do not show (another system's screen):
        # try the next number.
        kill "$pid" 2>/dev/null
        n=$((n + 1))
    done
    echo "Xvfb did not start" >&2
    return 1
}
