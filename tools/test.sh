#!/bin/sh
# Runs every test through CTest. The drive tests mount sized tmpfs folders,
# which needs root: an ordinary user runs the tests in a user namespace in
# which it is root, where the system allows that.
build=$1
if [ "$(id -u)" != 0 ] && unshare --user --map-root-user --mount true 2>/dev/null; then
    exec unshare --user --map-root-user --mount ctest --test-dir "$build" --output-on-failure
fi
exec ctest --test-dir "$build" --output-on-failure
