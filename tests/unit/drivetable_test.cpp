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

class DriveTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    FakePlatform fake;

    // C: and D: fixed, E: a CD-ROM drive without a disc.
    void ThreeDrives() {
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 50 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
        fake.SetDrive('E', DRIVE_CDROM, 0, 0);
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
        int rows;
    } cases[] = {{0x7F, 3}, {0xFF, 2}, {0x08, 2}, {0x20, 1}, {0xA0, 0}, {0x00, 0}, {0x80, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ShowFlag 0x" << std::hex << c.showFlag);
        ResetProgramState();
        ThreeDrives();
        fake.ResetCounts();
        AppSettings.ShowFlag = c.showFlag;
        EXPECT_EQ(ScanDrives(), c.rows);
        EXPECT_EQ(driveMask, 0x1Cu);
        EXPECT_EQ(driveTypeBits[2], 0x08u);
        EXPECT_EQ(driveTypeBits[4], 0x20u);
        EXPECT_EQ(driveStatus[2], DRIVE_READY);
        EXPECT_EQ(driveStatus[3], DRIVE_READY);
        EXPECT_EQ(driveStatus[4], DRIVE_NOT_READY);
        EXPECT_EQ(driveStatus[0], DRIVE_NOT_READY);  // absent letters
        // Every existing drive is queried, listed or not.
        EXPECT_EQ(fake.queries[2] + fake.queries[3] + fake.queries[4], 3);
        EXPECT_EQ(ListedCount(), c.rows);
    }
}

TEST_F(DriveTableTest, DisappearedLetterKeepsItsTypeAndCountsAsARowWhileShown) {
    ThreeDrives();
    fake.SetDrive('F', DRIVE_REMOTE, 500 * MB, 100 * MB);
    AppSettings.ShowFlag = 0x7F;
    EXPECT_EQ(ScanDrives(), 4);
    fake.RemoveDrive('F');
    // The painting draws F: as a not-ready row, so the count includes it.
    EXPECT_EQ(ScanDrives(), 4);
    EXPECT_EQ(driveTypeBits[5], 0x10u);
    EXPECT_EQ(driveStatus[5], DRIVE_NOT_READY);
    EXPECT_TRUE(IsDriveListed(5));
    AppSettings.ShowFlag = 0xFF;
    EXPECT_EQ(ScanDrives(), 2);
    EXPECT_FALSE(IsDriveListed(5));
}

TEST_F(DriveTableTest, NeverExistingLetterIsNeverListedAndHighMaskBitsAreIgnored) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 50 * MB);
    fake.extraMaskBits = 0xFC000000u;
    AppSettings.ShowFlag = 0xFFFFFFFFu & ~0x80u;
    EXPECT_EQ(ScanDrives(), 1);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (i != 2) {
            EXPECT_EQ(driveTypeBits[i], 0u) << i;
            EXPECT_FALSE(IsDriveListed(i)) << i;
        }
}

TEST_F(DriveTableTest, NoDrivesAtAllMakesEveryLetterNotReady) {
    EXPECT_EQ(ScanDrives(), 0);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        EXPECT_EQ(driveStatus[i], DRIVE_NOT_READY);
}

TEST_F(DriveTableTest, QueryHandsOutTotalAndFreeNotTheCallersShare) {
    fake.SetDrive('G', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    ULONGLONG total = 0, free = 0;
    EXPECT_EQ(QueryDriveSpace("G:\\", &total, &free), 1);
    EXPECT_EQ(total, 4000 * MB);
    EXPECT_EQ(free, 1234 * MB);
}

// The same scan against drives that Wine itself provides.
class RealDriveTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "sized tmpfs drives need root or a user namespace";
        ResetProgramState();
    }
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
    int rows = ScanDrives();
    for (const Letter& l : letters) {
        SCOPED_TRACE(l.letter);
        int i = l.letter - 'A';
        EXPECT_TRUE(driveMask & (1u << i));
        EXPECT_EQ(driveTypeBits[i], l.bit);
        EXPECT_EQ(driveStatus[i], l.ready ? DRIVE_READY : DRIVE_NOT_READY);
        if (l.ready) {
            char root[4];
            DriveRoot(i, root);
            ULONGLONG total = 0, free = 0;
            EXPECT_EQ(QueryDriveSpace(root, &total, &free), 1);
            EXPECT_EQ(total, l.total);
        }
    }
    AppSettings.ShowFlag = 0xFF;
    EXPECT_EQ(ScanDrives(), rows - 1);  // the letter without a target is hidden
    for (const Letter& l : letters)
        RemoveDrive(l.letter);
    ScanDrives();
    for (const Letter& l : letters)
        EXPECT_FALSE(driveMask & (1u << (l.letter - 'A'))) << l.letter;
}

// Asked by their kept roots, real drives of several sizes and fill levels
// show exactly what the path query reports, and so do the prefix's own C:
// and Z: on the machine's disk, where the caller's share and the volume's
// free space differ. (Those change with the machine's own writes, so they
// are compared until one pair agrees.)
TEST_F(RealDriveTable, KeptRootsGiveThePathQuerysFigures) {
    struct Letter {
        char letter;
        char sized;
        UINT type;
        ULONGLONG free;
    } letters[] = {
        {'M', 'a', DRIVE_FIXED, 60 * MB},
        {'N', 'c', DRIVE_RAMDISK, 3 * MB},
        {'O', 'e', DRIVE_FIXED, 200 * MB + 4096},
        {'P', 'f', DRIVE_FIXED, 1 * MB},
    };
    // Defined and filled for the test's time, whatever it ends with.
    struct Filled {
        std::string folder;
        ScopedDrive drive;
        Filled(char letter, const std::string& f, UINT type) : folder(f), drive(letter, f, type) {}
        ~Filled() { ClearDrive(folder); }
    };
    std::vector<std::unique_ptr<Filled>> drives;
    for (const Letter& l : letters) {
        drives.emplace_back(new Filled(l.letter, SizedDrive(l.sized), l.type));
        ASSERT_TRUE(drives.back()->drive.ok()) << l.letter;
        ASSERT_TRUE(SetDriveFree(SizedDrive(l.sized), l.free)) << l.letter;
    }
    TestWindow window;
    KeepDriveRoots(window.handle());
    AppSettings.ShowFlag = 0x7F;
    ScanDrives();
    // The roots are opened once the scan has its answers.
    for (DWORD start = GetTickCount(); KeptDriveRoots() < 6 && GetTickCount() - start < 5000;)
        Sleep(5);
    EXPECT_GE(KeptDriveRoots(), 6);
    for (char letter : std::string("MNOPCZ")) {
        SCOPED_TRACE(letter);
        char root[4];
        DriveRoot(letter - 'A', root);
        bool same = false;
        ULONGLONG total = 0, free = 0;
        ULARGE_INTEGER available, pathTotal, pathFree;
        for (DWORD start = GetTickCount(); !same && GetTickCount() - start < 5000;) {
            ASSERT_EQ(QueryDriveSpace(root, &total, &free), 1);
            ASSERT_TRUE(GetDiskFreeSpaceExA(root, &available, &pathTotal, &pathFree));
            same = total == pathTotal.QuadPart && free == pathFree.QuadPart;
        }
        EXPECT_TRUE(same) << total << " " << free << " against " << pathTotal.QuadPart << " " << pathFree.QuadPart;
    }
    for (const Letter& l : letters) {
        char root[4];
        DriveRoot(l.letter - 'A', root);
        ULONGLONG total = 0, free = 0;
        EXPECT_EQ(QueryDriveSpace(root, &total, &free), 1);
        EXPECT_EQ(free, l.free) << l.letter;
    }
    CloseDriveRoots();
    EXPECT_EQ(KeptDriveRoots(), 0);
}

}  // namespace
