# Shell functions shared by the test environment and `make run`.

# The fonts that stand in for the Japanese Windows faces: IPAGothic for the
# fixed-pitch one (the folder tree's columns), Monapo for the proportional
# ones. Monapo's Latin letters and digits keep the widths of the Windows face
# it stands in for, so a row header with seven-digit figures ("Drive C
# Total=1907729MB  Free=1234567MB", a 2 TB drive) drawn from x=5 at the
# 12-pixel font is 235 pixels wide, its last ink at x=238 inside the
# 240-pixel window; its cell is 13 pixels like IPAPGothic's (dialogs keep
# their sizes), it stands 11 pixels above its baseline (the letters stay
# above the bar) and it has a glyph for every Japanese text of the program.
# The same header measured with the other proportional Japanese Gothic fonts
# Debian packages: IPAPGothic, IPAexGothic and TakaoPGothic 272, VL PGothic
# 271 (a 15-pixel cell), Noto Sans CJK JP 255 (reaches into the bar), Mona
# 235, the Ume faces and Konatu 234 and the handwritten kiloji P 221 (a
# 12-pixel cell: smaller dialogs); the rest 253 to 313. A prefix records the
# mapping it has in its ready stamp, so a changed mapping reaches prefixes
# made before.
FONT_MAPPING='ＭＳ ゴシック=IPAGothic
ＭＳ Ｐゴシック=Monapo
MS Gothic=IPAGothic
MS PGothic=Monapo
MS UI Gothic=Monapo'

# set_font_replacements: writes FONT_MAPPING into the prefix of WINEPREFIX.
set_font_replacements() {
    echo "$FONT_MAPPING" | while IFS='=' read -r face font; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "$font" /f >/dev/null 2>&1 || exit 1
    done
}

# set_desktop: every program of the prefix of WINEPREFIX runs inside one
# 1024x768 Wine desktop with the taskbar along the bottom and the
# notification area at its right end, as on Windows (newer Wines leave the
# taskbar out unless asked).
set_desktop() {
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops\Default' /v EnableShell /t REG_DWORD /d 1 /f >/dev/null 2>&1
}

# set_crash_end: a program of the prefix of WINEPREFIX that crashes ends at
# once with its exception code, after Wine's line naming the fault and its
# address. Wine's own debugger would otherwise attach to it, and newer Wines'
# debugger can hang there for good, holding the output of the test run.
set_crash_end() {
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
        /d 'velmorant-no-debugger.exe %ld %ld' /f >/dev/null 2>&1 &&
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
}

# make_prefix DIR [tests]: a Wine prefix with the Japanese font faces
# mapped as above; with "tests", every program runs inside one 1024x768
# Wine desktop with a taskbar and notification area, and a crash ends the
# crashing program without a debugger.
make_prefix() {
    prefix=$1
    stamp="$prefix/.velmorant-ready"
    made="$FONT_MAPPING${2:+
desktop with taskbar
crashes end at once}"
    if [ -f "$stamp" ]; then
        [ "$(cat "$stamp")" = "$made" ] && return 0
        (
            export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
            export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
            set_font_replacements && { [ "${2:-}" != tests ] || { set_desktop && set_crash_end; }; } && wineserver -w
        ) </dev/null >/dev/null 2>&1 || { echo "could not update the Wine prefix $prefix" >&2; return 1; }
        echo "$made" > "$stamp"
        return 0
    fi
    rm -rf "$prefix"
    mkdir -p "$prefix"
    (
        export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
        export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
        unset DISPLAY
        wineboot -i >/dev/null 2>&1 || exit 1
        set_font_replacements || exit 1
        if [ "${2:-}" = tests ]; then
            set_desktop && set_crash_end || exit 1
        fi
        wineserver -w
        # Wine draws the caption buttons with Marlett; put its own copy where
        # the prefix finds it.
        for font in /usr/share/wine/fonts/marlett.ttf; do
            [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
        done
        true
    ) || { echo "could not make the Wine prefix $prefix" >&2; return 1; }
    echo "$made" > "$stamp"
}

# start_xvfb LOG PIDFILE [SIZE]: starts a private virtual screen on a free
# display number, prints the display name and writes the process id to
# PIDFILE. The numbers tried are VELMORANT_DISPLAYS, a range FIRST-LAST
# (90-189 unless set), so that the screens of other users of the machine
# can keep theirs.
start_xvfb() {
    range=${VELMORANT_DISPLAYS:-90-189}
    n=${range%%-*}
    last=${range#*-}
    case "$n:$last" in
    :* | *: | *[!0-9:]*)
        echo "VELMORANT_DISPLAYS must be a range of display numbers such as 90-189, not '$range'" >&2
        return 1
        ;;
    esac
    while [ "$n" -le "$last" ]; do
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
    echo "Xvfb did not start on a free display number of $range (VELMORANT_DISPLAYS)" >&2
    return 1
}
