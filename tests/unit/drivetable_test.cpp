// The drive table and its scan, through the seam and on real Wine drives.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/test_window.h"
#include "tests/support/wine_drives.h"

namespace {

// Runs the drive scan against a fake platform and checks the per-letter tables it fills, then
// repeats the scan on drives defined in Wine. A test first sets up drives and ShowFlag, then calls
// Scan, which returns the row count, and then reads the global arrays, indexed by letter minus
// 'A'. Those globals outlive a test, so the fixtures reset them in SetUp. ShowFlag's low bits
// select drive types, and 0x80 hides drives that are not ready.
class DriveTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    // The scan and its answers; the rows it counts then.
    int Scan() {
        // The scan must have settled before the rows are counted, or the count would describe the
        // table from before it.
        ScanAndSettle(window.handle());
        return CountedRows();
    }
    FakePlatform fake;
    TestWindow window;

    // C: and D: fixed, E: a CD-ROM drive without a disc.
    void ThreeDrives() {
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 50 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
        fake.SetDrive('E', DRIVE_CDROM, 0, 0);
        // E: still exists and keeps its type; only its status becomes not ready, which is what the
        // 0x80 cases rely on.
        fake.drives['E' - 'A'].answers = false;
    }
    static int ListedCount() {
        int n = 0;
        for (int i = 0; i < DRIVE_COUNT; ++i)
            n += IsDriveListed(i);
        return n;
    }
};

TEST_F(DriveTableTest, ScanRecordsTypesAndStatusAndCountsListedRows) {
    struct Case {
        DWORD showFlag;
        // With 0x20 only E: matches, giving 1 row; 0xA0 adds the hide bit and E: is not ready,
        // giving 0. 0x08 matches C: and D:, giving 2.
        int rows;
    } cases[] = {{0x7F, 3}, {0xFF, 2}, {0x08, 2}, {0x20, 1}, {0xA0, 0}, {0x00, 0}, {0x80, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ShowFlag 0x" << std::hex << c.showFlag);
        ResetProgramState();
        ThreeDrives();
        // The same fake serves every case, so without this the query sum checked below would
        // include the earlier rounds.
        fake.ResetCounts();
        AppSettings.ShowFlag = c.showFlag;
        EXPECT_EQ(Scan(), c.rows);
        // Bits 2, 3 and 4 stand for C:, D: and E:, so 4 + 8 + 16 = 0x1C.
        EXPECT_EQ(driveMask, 0x1Cu);
        EXPECT_EQ(driveTypeBits[2], 0x08u);
        EXPECT_EQ(driveTypeBits[4], 0x20u);
        EXPECT_EQ(driveStatus[2], DRIVE_READY);
        EXPECT_EQ(driveStatus[3], DRIVE_READY);
        EXPECT_EQ(driveStatus[4], DRIVE_NOT_READY);
        EXPECT_EQ(driveStatus[0], DRIVE_NOT_READY);  // absent letters
        // Every existing drive is queried, listed or not.
        EXPECT_EQ(fake.queries[2] + fake.queries[3] + fake.queries[4], 3);
        // Counts letter by letter through IsDriveListed, so the two ways of deciding on a row must
        // agree.
        EXPECT_EQ(ListedCount(), c.rows);
    }
}

TEST_F(DriveTableTest, DisappearedLetterKeepsItsTypeAndCountsAsARowWhileShown) {
    ThreeDrives();
    fake.SetDrive('F', DRIVE_REMOTE, 500 * MB, 100 * MB);
    AppSettings.ShowFlag = 0x7F;
    EXPECT_EQ(Scan(), 4);
    fake.RemoveDrive('F');
    // The painting draws F: as a not-ready row, so the count includes it.
    EXPECT_EQ(Scan(), 4);
    EXPECT_EQ(driveTypeBits[5], 0x10u);
    EXPECT_EQ(driveStatus[5], DRIVE_NOT_READY);
    EXPECT_TRUE(IsDriveListed(5));
    AppSettings.ShowFlag = 0xFF;
    // E: and F: are both not ready and drop out, leaving C: and D:.
    EXPECT_EQ(Scan(), 2);
    EXPECT_FALSE(IsDriveListed(5));
}

TEST_F(DriveTableTest, NeverExistingLetterIsNeverListedAndHighMaskBitsAreIgnored) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 50 * MB);
    // Bits 26 to 31 lie beyond 'Z', which is bit 25.
    fake.extraMaskBits = 0xFC000000u;
    // Every type is shown and not-ready drives are not hidden, so only a type of 0 can keep a
    // letter off the list.
    AppSettings.ShowFlag = 0xFFFFFFFFu & ~0x80u;
    EXPECT_EQ(Scan(), 1);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (i != 2) {
            EXPECT_EQ(driveTypeBits[i], 0u) << i;
            EXPECT_FALSE(IsDriveListed(i)) << i;
        }
}

TEST_F(DriveTableTest, NoDrivesAtAllMakesEveryLetterNotReady) {
    EXPECT_EQ(Scan(), 0);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        EXPECT_EQ(driveStatus[i], DRIVE_NOT_READY);
}

TEST_F(DriveTableTest, TheTableHoldsTotalAndFreeNotTheCallersShare) {
    fake.SetDrive('G', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    Scan();
    EXPECT_EQ(driveStatus['G' - 'A'], DRIVE_READY);
    EXPECT_EQ(driveTotal['G' - 'A'], 4000 * MB);
    EXPECT_EQ(driveFree['G' - 'A'], 1234 * MB);
}

// The same scan against drives that Wine itself provides.
class RealDriveTable : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "sized tmpfs drives need root or a user namespace";
        ResetProgramState();
    }
    int Scan() {
        ScanAndSettle(window.handle());
        return CountedRows();
    }
    TestWindow window;
};

TEST_F(RealDriveTable, TypesFiguresAndNotReadyLettersFromWine) {
    std::string missing = TestEnvDir() + "/work/missing-target";
    struct Letter {
        char letter;
        std::string path;
        UINT type;
        DWORD bit;
        bool ready;
        ULONGLONG total;
    } letters[] = {
        {'M', SizedDrive('a'), DRIVE_FIXED, 0x08, true, 64 * MB},
        {'N', SizedDrive('b'), DRIVE_REMOVABLE, 0x04, true, 64 * MB},
        {'O', SizedDrive('c'), DRIVE_REMOTE, 0x10, true, 128 * MB},
        {'P', SizedDrive('d'), DRIVE_CDROM, 0x20, true, 32 * MB},
        // A letter whose target is missing reports no root directory.
        {'Q', missing, DRIVE_FIXED, 0x02, false, 0},
    };
    for (const Letter& l : letters)
        ASSERT_TRUE(DefineDrive(l.letter, l.path, l.type)) << l.letter;
    AppSettings.ShowFlag = 0x7F;
    // Wine may have other letters of its own, so the later check is relative to this count.
    int rows = Scan();
    for (const Letter& l : letters) {
        SCOPED_TRACE(l.letter);
        int i = l.letter - 'A';
        EXPECT_TRUE(driveMask & (1u << i));
        // Q: is defined as fixed, yet 0x02 is expected instead of 0x08.
        EXPECT_EQ(driveTypeBits[i], l.bit);
        EXPECT_EQ(driveStatus[i], l.ready ? DRIVE_READY : DRIVE_NOT_READY);
        if (l.ready) {
            EXPECT_EQ(driveTotal[i], l.total);
        }
    }
    AppSettings.ShowFlag = 0xFF;
    EXPECT_EQ(Scan(), rows - 1);  // the letter without a target is hidden
    for (const Letter& l : letters)
        RemoveDrive(l.letter);
    Scan();
    // Unlike the remembered type bits, the mask follows the latest scan, so removed letters must
    // leave it.
    for (const Letter& l : letters)
        EXPECT_FALSE(driveMask & (1u << (l.letter - 'A'))) << l.letter;
}

}  // namespace
