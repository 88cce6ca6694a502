#!/bin/sh
# Installs what building and running Velmorant under Wine needs on Debian 12.
# Run as root it installs what is missing; otherwise it names the command to run.
set -e

PKGS="g++ g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 \
cmake make wine wine32:i386 wine64 xvfb xauth x11-utils imagemagick \
locales fonts-ipafont-gothic fonts-monapo fonts-wine googletest python3 xdotool \
fuse3 python3-fusepy"

missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
need_i386=0
dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || need_i386=1
need_locale=0
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || need_locale=1

if [ -z "$missing" ] && [ $need_i386 -eq 0 ] && [ $need_locale -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "Velmorant needs packages that are not installed. Run as root:" >&2
    echo "  sudo sh -c 'dpkg --add-architecture i386 && apt-get update && apt-get install -y$missing && sed -i \"s/^# *ja_JP.UTF-8/ja_JP.UTF-8/\" /etc/locale.gen && locale-gen'" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ $need_i386 -eq 1 ]; then
    dpkg --add-architecture i386
fi
if [ -n "$missing" ] || [ $need_i386 -eq 1 ]; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends $missing
fi
if [ $need_locale -eq 1 ] || ! locale -a | grep -qi '^ja_JP\.utf-\?8$'; then
    [ -f /etc/locale.gen ] || touch /etc/locale.gen
    if grep -q '^# *ja_JP.UTF-8' /etc/locale.gen; then
        sed -i 's/^# *ja_JP.UTF-8/ja_JP.UTF-8/' /etc/locale.gen
    elif ! grep -q '^ja_JP.UTF-8' /etc/locale.gen; then
        echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    fi
    locale-gen
fi
