#!/bin/sh
# Runs every test through CTest. The drive tests mount sized tmpfs folders,
# which needs root: an ordinary user runs the tests in a user namespace in
# which it is root, where the system allows that.
#   test.sh BUILD_DIR [SEED]   with a seed, each test program runs its tests
#                              in the order GoogleTest shuffles with it, so
#                              a test that needs another to run first shows
build=$1
if [ -n "${2:-}" ]; then
    # The test programs read these through Wine's environment.
    export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$2"
    echo "the tests run in the order shuffled with seed $2"
fi
if [ "$(id -u)" != 0 ] && unshare --user --map-root-user --mount true 2>/dev/null; then
    exec unshare --user --map-root-user --mount ctest --test-dir "$build" --output-on-failure
fi
exec ctest --test-dir "$build" --output-on-failure
