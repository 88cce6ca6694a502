// The real program holds nothing of a listed drive open between two of
// its queries: its Unix process has no descriptor under the drive's mount
// while it refreshes, and the file system behind the letter can be
// unmounted (plainly, not lazily) while the program runs and shows it.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "tests/support/folder_tree.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const char LETTER = 'U';

class DriveHandles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "a tmpfs drive of its own needs root or a user namespace";
        mount = TestEnvDir() + "/mnt/handles";
        ASSERT_EQ(RunUnixShell("mkdir -p '" + mount + "'; mountpoint -q '" + mount + "' || mount -t tmpfs -o size=16m tmpfs '" +
                               mount + "'"),
                  0);
        DeleteSettingsKey();
        // Fixed and RAM drives only (the prefix's C: and Z: among them): the
        // kinds whose roots would be the ones worth keeping open.
        WriteDwordSetting("ShowFlag", 0x48);
        WriteDwordSetting("ShowTime", 1000);
    }
    void TearDown() override {
        app.reset();
        drive.reset();
        if (!mount.empty())
            RunUnixShell("if mountpoint -q '" + mount + "'; then umount '" + mount + "'; fi; rmdir '" + mount + "'");
        DeleteSettingsKey();
    }
    // Runs the script with the program's Unix process id in $pid (the Wine
    // process of velmorant.exe in this test environment's prefix) and the
    // mount in $mnt; its exit code.
    int WithProgramProcess(const std::string& script) {
        std::string prefix = TestEnvDir() + "/prefix";
        return RunUnixShell("mnt='" + mount + "'\npid=''\nfor p in /proc/[0-9]*; do\n"
                            "  case \"$(tr '\\0' ' ' < $p/cmdline 2>/dev/null)\" in *velmorant.exe*) ;; *) continue ;; esac\n"
                            "  tr '\\0' '\\n' < $p/environ 2>/dev/null | grep -qx 'WINEPREFIX=" + prefix + "' || continue\n"
                            "  pid=${p#/proc/}\ndone\n[ -n \"$pid\" ] || exit 3\n" + script);
    }
    std::string mount;
    std::unique_ptr<ScopedDrive> drive;
    std::unique_ptr<VelmorantProcess> app;
};

TEST_F(DriveHandles, NoDescriptorUnderAListedDriveAndItsFileSystemUnmounts) {
    for (UINT type : {DRIVE_FIXED, DRIVE_RAMDISK}) {
        SCOPED_TRACE(type == DRIVE_FIXED ? "a fixed drive" : "a RAM drive");
        drive.reset(new ScopedDrive(LETTER, mount, type));
        ASSERT_TRUE(drive->ok());
        app.reset(new VelmorantProcess);
        ASSERT_TRUE(app->Start());
        // Sampled every 50 ms for three seconds (ten refreshes): a query
        // opens the root for microseconds, so a descriptor seen in two
        // samples in a row is one held between queries.
        EXPECT_EQ(WithProgramProcess("held=0; last=0; i=0\n"
                                     "while [ $i -lt 60 ]; do\n"
                                     "  n=$(ls -l /proc/$pid/fd 2>/dev/null | grep -cF \" -> $mnt\" || true)\n"
                                     "  [ $n -gt 0 ] && [ $last -gt 0 ] && held=1\n"
                                     "  last=$n; i=$((i + 1)); sleep 0.05\n"
                                     "done\n"
                                     "exit $((held * 4))"),
                  0)
            << "a descriptor under " << mount << " stayed open (exit 3: the program's process was not found)";
        // A plain unmount, which fails while anything holds the mount.
        EXPECT_EQ(WithProgramProcess("umount \"$mnt\" || exit 5\nmount -t tmpfs -o size=16m tmpfs \"$mnt\""), 0)
            << "the drive's file system could not be unmounted while the program ran";
        EXPECT_EQ(app->Close(), 0);
        app.reset();
        drive.reset();
    }
}

}  // namespace
