// The refresh while the window is hidden: which drives are queried and
// tested, the tip text handed to the shell, and the alert it starts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/platform.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/test_window.h"

namespace {

// "Drive X  デバイスの準備ができていません" for the letter.
std::string NotReadyTip(char letter) {
    return std::string("Drive ") + letter +
           "  \x83\x66\x83\x6f\x83\x43\x83\x58\x82\xcc\x8f\x80\x94\xf5\x82\xaa\x82\xc5\x82\xab\x82\xc4\x82\xa2"
           "\x82\xdc\x82\xb9\x82\xf1";
}

class TrayTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedMain = mainWindow;
        mainWindow = window.handle();
        AppSettings.ExFree = 0;  // no alert unless a case asks for one
    }
    void TearDown() override {
        KillTimer(window.handle(), TIMER_BLINK);
        inTray = 0;
        mainWindow = savedMain;
    }
    // The drive table as the last rescan before hiding left it, with no
    // alert running yet.
    void Scan() {
        inTray = 0;
        ScanAndSettle(window.handle());
        alertPhase = 0;
        KillTimer(window.handle(), TIMER_BLINK);
        fake.ResetCounts();
    }
    // One refresh while hidden and the answers it gets.
    void RefreshTrayTip() {
        inTray = 1;
        RefreshAndSettle(window.handle());
    }
    // The roots asked for, sorted: the drives of one refresh are asked at
    // once, so the order in which they reach the system is not fixed.
    std::vector<std::string> QueriedRoots() {
        std::vector<std::string> roots = fake.QueriedRoots();
        std::sort(roots.begin(), roots.end());
        return roots;
    }
    std::string Tip() const {
        EXPECT_FALSE(fake.trayCalls.empty());
        return fake.trayCalls.empty() ? "" : fake.trayCalls.back().record.szTip;
    }
    int Queries(char letter) const { return fake.queries[letter - 'A']; }

    FakePlatform fake;
    TestWindow window;
    HWND savedMain = nullptr;
};

TEST_F(TrayTipTest, TipShowsTheTrayDrivesFreeAndTotalMegabytes) {
    const ULONGLONG max = ~0ULL;
    struct Case {
        const char* name;
        char letter;
        ULONGLONG total, free;
        DWORD tipDrive;
        const char* tip;
    } cases[] = {
        {"worked figures on C:", 'C', 10484711424ULL, 1294139392ULL, 2,
         "\x43\x3a\x20\x20\x31\x32\x33\x34\x4d\x42\x2f\x20\x39\x39\x39\x39\x4d\x42"},
        {"figures wider than the field", 'D', 1907729 * MB, 123456 * MB, 3, "D: 123456MB/1907729MB"},
        {"follow the Windows drive, index 2", 'C', 10484711424ULL, 1294139392ULL, 0x10002,
         "C:  1234MB/ 9999MB"},
        {"megabytes truncate", 'Z', 16 * MB + MB - 1, MB - 1, 25, "Z:     0MB/   16MB"},
        {"the largest figures", 'E', max, max, 4, "E: 17592186044415MB/17592186044415MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        AppSettings.ExFree = 0;
        for (char l = 'A'; l <= 'Z'; ++l)
            fake.RemoveDrive(l);
        fake.SetDrive(c.letter, DRIVE_FIXED, c.total, c.free);
        AppSettings.TipDrive = c.tipDrive;
        Scan();
        RefreshTrayTip();
        ASSERT_EQ(fake.trayCalls.size(), 1u);
        EXPECT_EQ(fake.trayCalls[0].request, DWORD(NIM_MODIFY));
        EXPECT_EQ(fake.trayCalls[0].record.uFlags, UINT(NIF_TIP));
        EXPECT_EQ(Tip(), c.tip);
        EXPECT_LE(Tip().size(), 36u);
    }
}

TEST_F(TrayTipTest, NotReadyTextIsThirtyNineBytes) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    AppSettings.TipDrive = 7;  // H: does not exist
    Scan();
    RefreshTrayTip();
    EXPECT_EQ(Tip(), NotReadyTip('H'));
    EXPECT_EQ(Tip().size(), 39u);
    // The same text written in Japanese compiles to the same bytes.
    EXPECT_EQ(Tip(), "Drive H  デバイスの準備ができていません");
    EXPECT_EQ(Queries('H'), 0);  // marked not ready by the scan
}

// Which drives one tray refresh queries, which it marks not ready, and
// whether the low-space alert starts.
TEST_F(TrayTipTest, QueriesAndTestsListedAndTrayDrives) {
    struct Case {
        const char* name;
        DWORD showFlag, exShow, tipDrive;
        std::function<void(FakePlatform&)> before;  // drives before the scan
        std::function<void(FakePlatform&)> after;   // changes while hidden
        std::string tip;
        int queriesC, queriesE;
        DWORD statusC, statusE;
        int rescan, alert;
    } cases[] = {
        // A listed, ready tray drive is queried once: the tip takes the
        // figures of the pass over the listed drives.
        {"listed low tray drive", 0x7F, 1, 2,
         [](FakePlatform& f) { f.SetDrive('C', DRIVE_FIXED, 100 * MB, 10 * MB); }, nullptr,
         "C:    10MB/  100MB", 1, 0, DRIVE_READY, DRIVE_NOT_READY, 0, 1},
        {"listed tray drive with room", 0x7F, 1, 2,
         [](FakePlatform& f) { f.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB); }, nullptr,
         "C:    60MB/  100MB", 1, 0, DRIVE_READY, DRIVE_NOT_READY, 0, 0},
        // The CD-ROM drive is not listed, yet it is queried, tested and
        // starts the alert.
        {"unlisted low tray drive", 0x5F, 0, 4,
         [](FakePlatform& f) {
             f.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
             f.SetDrive('E', DRIVE_CDROM, 100 * MB, 10 * MB);
         },
         nullptr, "E:    10MB/  100MB", 1, 1, DRIVE_READY, DRIVE_READY, 0, 1},
        {"unlisted tray drive with room", 0x5F, 0, 4,
         [](FakePlatform& f) {
             f.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
             f.SetDrive('E', DRIVE_CDROM, 100 * MB, 60 * MB);
         },
         nullptr, "E:    60MB/  100MB", 1, 1, DRIVE_READY, DRIVE_READY, 0, 0},
        // A listed drive whose query fails is marked and a rescan is due.
        {"listed drive fails", 0x7F, 1, 4,
         [](FakePlatform& f) {
             f.SetDrive('C', DRIVE_FIXED, 100 * MB, 10 * MB);
             f.SetDrive('E', DRIVE_FIXED, 100 * MB, 60 * MB);
         },
         [](FakePlatform& f) { f.drives['C' - 'A'].answers = false; }, "E:    60MB/  100MB", 1, 1,
         DRIVE_NOT_READY, DRIVE_READY, 1, 0},
        // The listed tray drive fails in the first pass: its tip is the
        // not-ready text without a second query.
        {"listed tray drive fails", 0x7F, 1, 2,
         [](FakePlatform& f) { f.SetDrive('C', DRIVE_FIXED, 100 * MB, 10 * MB); },
         [](FakePlatform& f) { f.drives['C' - 'A'].answers = false; }, NotReadyTip('C'), 1, 0,
         DRIVE_NOT_READY, DRIVE_NOT_READY, 1, 0},
        // An unlisted tray drive fails in the tray pass.
        {"unlisted tray drive fails", 0x5F, 0, 4,
         [](FakePlatform& f) {
             f.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
             f.SetDrive('E', DRIVE_CDROM, 100 * MB, 10 * MB);
         },
         [](FakePlatform& f) { f.drives['E' - 'A'].answers = false; }, NotReadyTip('E'), 1, 1, DRIVE_READY,
         DRIVE_NOT_READY, 1, 0},
        // A CD-ROM drive without a disc at the scan is asked all the same:
        // the disc inserted while hidden shows at the next refresh.
        {"tray drive not ready at the scan", 0x7F, 0, 4,
         [](FakePlatform& f) {
             f.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
             f.SetDrive('E', DRIVE_CDROM, 0, 0);
             f.drives['E' - 'A'].answers = false;
         },
         [](FakePlatform& f) { f.SetDrive('E', DRIVE_CDROM, 100 * MB, 10 * MB); }, "E:    10MB/  100MB", 1, 1,
         DRIVE_READY, DRIVE_READY, 0, 1},
        // With no listed drive only the tray drive is queried; the alert
        // still hears of it.
        {"no listed drive", 0x00, 1, 2,
         [](FakePlatform& f) { f.SetDrive('C', DRIVE_FIXED, 100 * MB, 10 * MB); }, nullptr,
         "C:    10MB/  100MB", 1, 0, DRIVE_READY, DRIVE_NOT_READY, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        KillTimer(window.handle(), TIMER_BLINK);
        for (char l = 'A'; l <= 'Z'; ++l)
            fake.RemoveDrive(l);
        AppSettings.ShowFlag = c.showFlag;
        AppSettings.ExShow = c.exShow;
        AppSettings.TipDrive = c.tipDrive;
        AppSettings.ExFree = 50;
        AppSettings.ExBeep = 1;
        c.before(fake);
        Scan();
        if (c.after)
            c.after(fake);
        RefreshTrayTip();
        EXPECT_EQ(Tip(), c.tip);
        EXPECT_EQ(Queries('C'), c.queriesC);
        EXPECT_EQ(Queries('E'), c.queriesE);
        EXPECT_EQ(driveStatus['C' - 'A'], c.statusC);
        EXPECT_EQ(driveStatus['E' - 'A'], c.statusE);
        EXPECT_EQ(rescanPending, c.rescan);
        EXPECT_EQ(alertPhase, c.alert);
        // The alert's sound starts with it; the tip comes last.
        EXPECT_EQ(fake.soundCalls.size(), size_t(c.alert));
        EXPECT_EQ(KillTimer(window.handle(), TIMER_BLINK) != 0, c.alert != 0);

        // A drive marked not ready is asked again while hidden, so it
        // comes back when it answers; the unchanged tip is not sent again.
        fake.ResetCounts();
        RefreshTrayTip();
        EXPECT_TRUE(fake.trayCalls.empty());
        EXPECT_EQ(std::string(trayData.szTip), c.tip);
        // (A letter that does not exist is not asked.)
        if (c.statusC == DRIVE_NOT_READY) {
            EXPECT_EQ(Queries('C'), fake.drives['C' - 'A'].present ? 1 : 0);
        }
        if (c.statusE == DRIVE_NOT_READY) {
            EXPECT_EQ(Queries('E'), fake.drives['E' - 'A'].present ? 1 : 0);
        }
    }
}

// A tray drive beyond Z: (stored by hand in the registry) is never used
// as a table index: it shows as a not-ready drive "?" and is not queried.
TEST_F(TrayTipTest, TrayDriveBeyondZIsShownNotReadyAndNeverLookedUp) {
    const DWORD values[] = {0x1A, 0x1B, 0x40, 0xFFFF, 0x1001A};
    for (DWORD tipDrive : values) {
        SCOPED_TRACE(testing::Message() << "TipDrive 0x" << std::hex << tipDrive);
        ResetProgramState();
        KillTimer(window.handle(), TIMER_BLINK);
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 10 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 100 * MB, 60 * MB);
        AppSettings.TipDrive = tipDrive;
        Scan();
        DWORD statusBefore[DRIVE_COUNT], typesBefore[DRIVE_COUNT];
        memcpy(statusBefore, driveStatus, sizeof statusBefore);
        memcpy(typesBefore, driveTypeBits, sizeof typesBefore);
        RefreshTrayTip();
        EXPECT_EQ(Tip(), NotReadyTip('?'));
        EXPECT_EQ(QueriedRoots(), (std::vector<std::string>{"C:\\", "D:\\"}));
        EXPECT_EQ(memcmp(statusBefore, driveStatus, sizeof statusBefore), 0);
        EXPECT_EQ(memcmp(typesBefore, driveTypeBits, sizeof typesBefore), 0);
        EXPECT_EQ(rescanPending, 0);
        // The listed low drive still starts the alert.
        EXPECT_EQ(alertPhase, 1);
    }
}

}  // namespace
