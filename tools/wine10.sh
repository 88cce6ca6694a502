#!/bin/sh
# Runs the whole suite (`make test`) on Debian 13, whose Wine is version 10,
# in a chroot next to the Wine 8 of the host: a second implementation of the
# Windows API the program must run on.
#
#   wine10.sh SOURCE_DIR     builds the Debian 13 root once (debootstrap,
#                            cached in $VELMORANT_CACHE, /var/cache/velmorant
#                            by default), copies the source tree into it,
#                            runs `make test` there and prints a summary
#
# The root stays outside the source tree, so fresh clones share it; one that
# is incomplete (an interrupted build) is made again, while no run uses it.
# Each source tree has a copy of its own in the root, named after its path
# and removed after its run, so runs from different clones go on at the
# same time without meeting (the set-up inside the root takes one at a
# time). The run lives in private mount, process and network namespaces:
# its mounts and processes end with it, even on a failure or Ctrl-C, and its
# virtual screens cannot take the display numbers of screens outside it.
set -u
src=$(cd "${1:-.}" && pwd)
cache=${VELMORANT_CACHE:-/var/cache/velmorant}
root=$cache/trixie
mirror=${VELMORANT_MIRROR:-http://deb.debian.org/debian}
mark=.velmorant-root
# The copy's name: a checksum of the source tree's path.
tree=$(printf '%s' "$src" | cksum | cut -d ' ' -f 1)
copy=/root/velmorant-$tree

say() { echo "wine10: $*"; }

if [ "${2:-}" = inside ]; then
    # Inside the namespaces: the first process of the new process namespace.
    trap 'exit 130' INT TERM HUP
    mount -t proc proc "$root/proc" &&
        mount --rbind /sys "$root/sys" &&
        mount --rbind /dev "$root/dev" &&
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" &&
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" || { say "cannot mount the root's file systems"; exit 1; }
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
    in_root() {
        chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
            CI="${CI:-}" "$@"
    }
    # The packages come from the network; the tests run without one. The
    # package tools of the root take one set-up at a time.
    exec 8>"$cache/trixie.setup.lock"
    flock 8
    in_root sh -c "cd $copy && make setup" || { say "the set-up inside the root failed"; exit 1; }
    flock -u 8
    exec 8>&-
    # VELMORANT_FILTER (a GoogleTest filter) runs only the matching tests
    # of both test programs instead of the whole suite.
    run="make test"
    [ -n "${VELMORANT_FILTER:-}" ] &&
        run="make build && sh tests/testenv.sh start \$PWD/build/testenv && . build/testenv/env &&
             { wine build/tests/velmorant_tests.exe --gtest_filter='$VELMORANT_FILTER'; a=\$?;
               wine build/tests/velmorant_e2e.exe --gtest_filter='$VELMORANT_FILTER'; b=\$?;
               sh tests/testenv.sh stop \$PWD/build/testenv; [ \$a = 0 ] && [ \$b = 0 ]; }"
    unshare --net chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        CI="${CI:-}" sh -c "cd $copy && wine --version && $run"
    exit $?
fi

if [ "$(id -u)" != 0 ]; then
    say "building and entering the Debian 13 root needs root (debootstrap, chroot, mounts)" >&2
    exit 1
fi
# A fresh machine has none of debootstrap; unshare and flock come with
# util-linux.
packages=""
for tool in debootstrap:debootstrap unshare:util-linux flock:util-linux git:git; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || packages="$packages ${tool#*:}"
done
if [ -n "$packages" ]; then
    say "installing$packages"
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $packages >/dev/null ||
        { say "cannot install$packages" >&2; exit 1; }
fi
mkdir -p "$cache" || exit 1

# Runs share the root; making it again waits until none uses it. Runs of
# the same source tree, which share its copy, take turns.
exec 7>"$cache/trixie-$tree.lock"
flock 7
exec 9>"$cache/trixie.lock"
flock -s 9

# Leftover mounts below a path (of a run whose namespace outlived it) must
# go before anything there is removed.
unmount_below() {
    awk -v p="$1" '$2 == p || index($2, p "/") == 1 { print $2 }' /proc/self/mounts | sort -r |
        while read -r m; do umount -l "$m" 2>/dev/null; done
}

root_complete() {
    [ -f "$root/$mark" ] && [ -x "$root/usr/bin/make" ] && [ -x "$root/usr/bin/git" ] &&
        chroot "$root" /bin/true 2>/dev/null
}

make_root() {
    [ -e "$root" ] && say "the root at $root is incomplete: making it again"
    unmount_below "$root"
    unmount_below "$root.new"
    rm -rf --one-file-system "$root" "$root.new"
    say "building the Debian 13 root at $root (debootstrap, a few minutes)"
    start=$(date +%s)
    if ! debootstrap --variant=minbase --include=make,git,ca-certificates trixie "$root.new" "$mirror" \
        >"$cache/debootstrap.log" 2>&1; then
        tail -n 20 "$cache/debootstrap.log"
        say "debootstrap failed (log: $cache/debootstrap.log)"
        exit 1
    fi
    date -u > "$root.new/$mark"
    mv "$root.new" "$root"
    say "root built in $(($(date +%s) - start)) s"
}

if ! root_complete; then
    flock 9
    # Another run may have made it meanwhile.
    root_complete || make_root || exit 1
    flock -s 9
fi

# The one copy that runs shared before each tree had its own.
rm -rf --one-file-system "$root/root/velmorant"

# A copy of the source tree as git sees it (tracked files and new ones that
# are not ignored), with no build tree of the host.
unmount_below "$root$copy"
rm -rf --one-file-system "$root$copy"
mkdir -p "$root$copy"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        (cd "$src" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' _) |
        tar -C "$src" -cf - -T - | tar -C "$root$copy" -xf - || { say "cannot copy the source tree"; exit 1; }
else
    tar -C "$src" --exclude=./build -cf - . | tar -C "$root$copy" -xf - || { say "cannot copy the source tree"; exit 1; }
fi

say "running make test in the Debian 13 root"
# Ending the namespaces' first process ends every process in them and
# with the last one their mounts go.
unshare --mount --propagation private --pid --kill-child -- sh "$0" "$src" inside &
child=$!
trap 'kill -KILL $child 2>/dev/null; interrupted=1' INT TERM HUP
interrupted=0
wait $child
status=$?
while kill -0 $child 2>/dev/null; do wait $child; done
trap - INT TERM HUP
[ $interrupted = 1 ] && status=130

# CTest's log, for the summary here and for CI's.
mkdir -p "$src/build/wine10/Testing/Temporary"
cp "$root$copy/build/Testing/Temporary/LastTest.log" "$src/build/wine10/Testing/Temporary/" 2>/dev/null ||
    rm -f "$src/build/wine10/Testing/Temporary/LastTest.log"
# The copy of this tree goes: left there, the copies of clones long gone
# would fill the cache.
rm -rf --one-file-system "$root$copy"
sh "$src/tools/summary.sh" "$src/build/wine10" wine10 $status
exit $status
