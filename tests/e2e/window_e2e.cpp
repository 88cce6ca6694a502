// The real program over real drives: the rows follow the free space at
// each refresh, the window grows with new letters from its anchored edge,
// and a drive whose folder disappears turns into a not-ready row.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/drive_rows.h"
#include "tests/support/folder_tree.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/tray_tips.h"
#include "tests/support/test_window.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const ULONGLONG MIB = 1048576;
const UINT WM_TRAYICON = WM_APP + 100;

int ClientRows(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r.bottom / 30;
}

class WindowOnRealDrives : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "the sized tmpfs drives are not mounted (needs root or a user namespace)";
        FreshSettings();
    }
    // Network drives only, so C: and Z: with their varying figures stay
    // out of the window; a refresh each second, the shortest interval; no
    // saved place.
    static void FreshSettings() {
        DeleteSettingsKey();
        WriteDwordSetting("ShowFlag", 0x10);
        WriteDwordSetting("ShowTime", 1000);
    }
    void TearDown() override {
        first.reset();
        for (char name : {'a', 'b', 'c', 'e', 'f'})
            ClearDrive(SizedDrive(name));
        DeleteSettingsKey();
    }
    // Starts the program over M:, a network drive on the first 64 MiB
    // folder; the window once it shows that one row, or null.
    HWND StartOverM(VelmorantProcess& app) {
        first.reset();  // a letter of an earlier start goes first
        first.reset(new ScopedDrive('M', SizedDrive('a'), DRIVE_REMOTE));
        return first->ok() && app.Start() && ClientRows(app.window()) == 1 ? app.window() : nullptr;
    }
    static void Rescan(HWND w, char letter) {
        SendVolumeChange(w, letter, true);
    }
    // A device change as the system sends it; the rescan follows once the
    // notifications have stopped, and it has run when the rows are there.
    static bool DeviceChangeRescansTo(HWND w, int rows, char letter) {
        Rescan(w, letter);
        return WaitUntil([&] { return ClientRows(w) == rows; }, 3000);
    }
    std::unique_ptr<ScopedDrive> first;
};

TEST_F(WindowOnRealDrives, RowsFollowTheFreeSpaceAtTheNextRefresh) {
    std::string folder = SizedDrive('c');  // 128 MiB
    ASSERT_TRUE(SetDriveFree(folder, 96 * MIB));
    ScopedDrive drive('M', folder, DRIVE_REMOTE);
    ASSERT_TRUE(drive.ok());
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(ClientRows(app.window()), 1);
    EXPECT_EQ(WaitForShownRows(app.window(), {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free")},
                          3000),
              "");

    ASSERT_TRUE(SetDriveFree(folder, 64 * MIB));
    EXPECT_EQ(WaitForShownRows(app.window(), {Ready("Drive M  Total=  128MB  Free=   64MB    ", 115, " 50% Free")},
                          3000),
              "");
    RECT client = ClientRectOnScreen(app.window());
    EXPECT_EQ(CheckScreenPixel(client.left + 5 + 114, client.top + 12, CYAN), "");
    EXPECT_EQ(CheckScreenPixel(client.left + 5 + 115, client.top + 12, RED), "");

    // Below the threshold of 50 MB: the low text.
    ASSERT_TRUE(SetDriveFree(folder, 16 * MIB));
    EXPECT_EQ(WaitForShownRows(app.window(),
                          {Ready("Drive M  Total=  128MB  Free=   16MB    ", 28, " 12% Free" + std::string(LOW_TAIL))},
                          3000),
              "");
    EXPECT_EQ(app.Close(), 0);
}

// The row of a drive as the path query reports its figures.
Row RowFromPathQuery(char letter) {
    char root[4] = {letter, ':', '\\', '\0'};
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(root, &available, &total, &free))
        return NotReady(letter);
    char header[96], percent[32];
    snprintf(header, sizeof header, "Drive %c  Total=%5lluMB  Free=%5lluMB    ", letter, total.QuadPart / MIB,
             free.QuadPart / MIB);
    snprintf(percent, sizeof percent, "%3llu%% Free", free.QuadPart * 100 / total.QuadPart);
    return Ready(header, int(free.QuadPart * 230 / total.QuadPart), percent);
}

// RAM drives show in every row exactly what the path query reports, on
// drives of several sizes, and follow the free space as it changes.
TEST_F(WindowOnRealDrives, RowsShowThePathQuerysFiguresOnDrivesOfSeveralSizes) {
    struct Letter {
        char letter;
        char sized;
        UINT type;
        ULONGLONG free, later;
    } letters[] = {
        {'M', 'a', DRIVE_RAMDISK, 60 * MIB, 20 * MIB},
        {'N', 'c', DRIVE_RAMDISK, 3 * MIB + 8192, 100 * MIB},
        {'O', 'e', DRIVE_RAMDISK, 200 * MIB, 255 * MIB},
        {'P', 'f', DRIVE_RAMDISK, 1 * MIB, 15 * MIB},
    };
    WriteDwordSetting("ShowFlag", 0x40);  // RAM drives only: C: and Z: vary
    WriteDwordSetting("ExFree", 0);
    std::vector<std::unique_ptr<ScopedDrive>> drives;
    for (const Letter& l : letters) {
        drives.emplace_back(new ScopedDrive(l.letter, SizedDrive(l.sized), l.type));
        ASSERT_TRUE(drives.back()->ok()) << l.letter;
        ASSERT_TRUE(SetDriveFree(SizedDrive(l.sized), l.free)) << l.letter;
    }
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "at the start" : "after the free space changed");
        std::vector<Row> rows;
        for (const Letter& l : letters)
            rows.push_back(RowFromPathQuery(l.letter));
        EXPECT_EQ(WaitForShownRows(app.window(), rows, 3000), "");
        for (const Letter& l : letters)
            ASSERT_TRUE(round == 1 || SetDriveFree(SizedDrive(l.sized), l.later)) << l.letter;
    }
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(WindowOnRealDrives, NewLettersGrowTheWindowFromItsAnchoredEdge) {
    VelmorantProcess app;
    HWND w = StartOverM(app);
    ASSERT_TRUE(w) << "the program did not come up over M:";
    RECT before, after;
    GetWindowRect(w, &before);
    ASSERT_EQ(before.bottom, WorkAreaOf(w).bottom);  // lower half: the bottom edge stays

    ScopedDrive second('N', SizedDrive('b'), DRIVE_REMOTE);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(DeviceChangeRescansTo(w, 2, 'N'));
    GetWindowRect(w, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.top, before.top - 30);
    EXPECT_EQ(after.left, before.left);

    // Dragged into the upper half: the top edge stays.
    SetWindowPos(w, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(w, &before);
    ScopedDrive third('O', SizedDrive('c'), DRIVE_REMOTE);
    ASSERT_TRUE(third.ok());
    ASSERT_TRUE(DeviceChangeRescansTo(w, 3, 'O'));
    GetWindowRect(w, &after);
    EXPECT_EQ(after.top, 50);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(after.bottom, before.bottom + 30);
    EXPECT_EQ(app.Close(), 0);
}

// A drive letter at a folder of the test's own on a sized drive, which the
// test removes (and makes again).
class VanishingDrive : public WindowOnRealDrives {
protected:
    void SetUp() override {
        WindowOnRealDrives::SetUp();
        if (IsSkipped())
            return;
        folder = SizedDrive('e') + "/vanishing";
        CreateDirectoryA(WindowsPath(folder).c_str(), nullptr);
    }
    void TearDown() override {
        app.reset();
        sized.reset();
        vanishing.reset();
        RemoveDirectoryA(WindowsPath(folder).c_str());
        WindowOnRealDrives::TearDown();
    }
    // M: a sized drive with 96 MiB free above P:, the vanishing one; the
    // program shows both.
    void StartOverBoth() {
        ASSERT_TRUE(SetDriveFree(SizedDrive('c'), 96 * MIB));
        sized.reset(new ScopedDrive('M', SizedDrive('c'), DRIVE_REMOTE));
        vanishing.reset(new ScopedDrive('P', folder, DRIVE_REMOTE));
        ASSERT_TRUE(sized->ok() && vanishing->ok());
        app.reset(new VelmorantProcess);
        ASSERT_TRUE(app->Start());
        w = app->window();
        ASSERT_EQ(ClientRows(w), 2);
    }
    std::string folder;
    std::unique_ptr<ScopedDrive> sized, vanishing;
    std::unique_ptr<VelmorantProcess> app;
    HWND w = nullptr;
};

TEST_F(VanishingDrive, TurnsIntoANotReadyRowAndStaysWhileNotReadyDrivesAreShown) {
    ASSERT_NO_FATAL_FAILURE(StartOverBoth());
    ASSERT_TRUE(RemoveDirectoryA(WindowsPath(folder).c_str()));
    // The whole row is erased, also right of the bar where the old header
    // ran on.
    EXPECT_EQ(WaitForShownRows(w,
                          {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free"),
                           NotReady('P', Row::TURNED_NOT_READY)},
                          3000, 240),
              "");
    Sleep(700);  // further refreshes change nothing
    EXPECT_EQ(ClientRows(w), 2);
    EXPECT_EQ(app->Close(), 0);
}

// A drive whose query fails (its folder gone) is asked again at every
// refresh: once the folder is back, its row shows its figures within a
// refresh period, with not-ready drives shown, with them hidden (the row
// comes back and the window grows) and in the tray (the tip shows its
// figures), with no F5 and no device change.
TEST_F(VanishingDrive, ComesBackByItselfWhenItAnswersAgain) {
    // The refresh period (a stored period below a second is read as one
    // second).
    const DWORD PERIOD = 1000;
    struct Case {
        const char* name;
        DWORD showFlag;
        bool tray;
    } cases[] = {
        {"shown", 0x10, false},
        {"not-ready drives hidden", 0x90, false},
        {"in the tray", 0x10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        sized.reset();  // the letters of the round before go first
        vanishing.reset();
        FreshSettings();
        WriteDwordSetting("ShowTime", PERIOD);
        WriteDwordSetting("ShowFlag", c.showFlag);
        WriteDwordSetting("TipDrive", 'P' - 'A');
        WriteDwordSetting("ExFree", 0);
        CreateDirectoryA(WindowsPath(folder).c_str(), nullptr);
        const std::vector<HWND> tooltips = NotificationAreaTooltips();
        ASSERT_NO_FATAL_FAILURE(StartOverBoth());
        HWND tooltip = nullptr;
        if (c.tray) {
            ASSERT_TRUE(WaitUntil([&] { return (tooltip = NewTooltip(tooltips)) != nullptr; }, 5000));
            PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(w); }, 5000));
        }
        ASSERT_TRUE(RemoveDirectoryA(WindowsPath(folder).c_str()));
        if (c.tray)
            EXPECT_TRUE(WaitUntil([&] { return TipOf(tooltip) == NotReadyText('P'); }, 3000)) << TipOf(tooltip);
        else
            EXPECT_TRUE(WaitUntil([&] { return ClientRows(w) == (c.showFlag & 0x80 ? 1 : 2); }, 3000));
        Sleep(2 * PERIOD);  // refreshes that find it failing

        ASSERT_TRUE(CreateDirectoryA(WindowsPath(folder).c_str(), nullptr));
        DWORD back = GetTickCount();
        Row row = RowFromPathQuery('P');
        ASSERT_EQ(row.kind, Row::READY);
        if (c.tray) {
            ULARGE_INTEGER available, total, free;
            ASSERT_TRUE(GetDiskFreeSpaceExA("P:\\", &available, &total, &free));
            char tip[64];
            snprintf(tip, sizeof tip, "P: %5lluMB/%5lluMB", free.QuadPart / MIB, total.QuadPart / MIB);
            EXPECT_TRUE(WaitUntil([&] { return TipOf(tooltip) == tip; }, 3000)) << TipOf(tooltip);
        } else {
            EXPECT_EQ(WaitForShownRows(w, {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free"), row},
                                       3000, 240),
                      "");
            EXPECT_EQ(ClientRows(w), 2);
        }
        // The next refresh asks it; what the screen then shows follows at
        // once (half a period left for a loaded machine).
        EXPECT_LE(GetTickCount() - back, PERIOD + PERIOD / 2);
        EXPECT_EQ(app->Close(), 0);
    }
}

TEST_F(VanishingDrive, IsDroppedFromTheWindowWhenNotReadyDrivesAreHidden) {
    WriteDwordSetting("ShowFlag", 0x90);
    ASSERT_NO_FATAL_FAILURE(StartOverBoth());
    RECT before;
    GetWindowRect(w, &before);
    ASSERT_TRUE(RemoveDirectoryA(WindowsPath(folder).c_str()));
    EXPECT_TRUE(WaitUntil([&] { return ClientRows(w) == 1; }, 3000));
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_EQ(WaitForShownRows(w, {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free")}, 3000), "");
    EXPECT_EQ(app->Close(), 0);
}

// A drive plugged in while the window is hidden in the tray is in the
// window as soon as it comes back, also while not-ready drives are shown.
TEST_F(WindowOnRealDrives, DriveAddedWhileHiddenIsShownOnTheRestore) {
    VelmorantProcess app;
    HWND w = StartOverM(app);
    ASSERT_TRUE(w) << "the program did not come up over M:";
    // Away from the taskbar, which the desktop raises over the corner
    // when a window comes back: the upper half, where the top stays.
    SetWindowPos(w, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT before;
    GetWindowRect(w, &before);
    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(IsWindowVisible(w));

    ScopedDrive second('N', SizedDrive('b'), DRIVE_REMOTE);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(SendVolumeChange(w, 'N', true));  // the system's notification while hidden
    SendMessageA(w, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(IsWindowVisible(w));
    // The restore's rescan asks the new drive; its row comes with the answer.
    EXPECT_TRUE(WaitUntil([&] { return ClientRows(w) == 2; }, 3000));
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.top, 200);
    EXPECT_EQ(after.left, 300);
    EXPECT_EQ(after.bottom, before.bottom + 30);
    EXPECT_EQ(WaitForShownRows(w, {Ready("Drive M  Total=   64MB  Free=   64MB    ", 230, "100% Free"),
                              Ready("Drive N  Total=   64MB  Free=   64MB    ", 230, "100% Free")},
                          3000),
              "");
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(WindowOnRealDrives, DeviceChangeResizesTheWindowWithoutTakingTheKeyboard) {
    VelmorantProcess app;
    HWND w = StartOverM(app);
    ASSERT_TRUE(w) << "the program did not come up over M:";
    TypingWindow typing;
    ASSERT_TRUE(typing.TakeTheKeyboard());

    ScopedDrive second('N', SizedDrive('b'), DRIVE_REMOTE);
    ASSERT_TRUE(second.ok());
    PostMessageA(w, WM_DEVICECHANGE, 0x0007, 0);  // DBT_DEVNODES_CHANGED, as the system posts it
    ASSERT_TRUE(WaitUntil([&] { return ClientRows(w) == 2; }, 5000));
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Any activation would have come with the move; the round trip below
    // has the program handle everything posted before it.
    DWORD_PTR ignored;
    SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    EXPECT_TRUE(typing.HasTheKeyboard()) << "the rescan took the keyboard";
    EXPECT_EQ(app.Close(), 0);
}

// The displays changed under the window (a monitor removed, the screen made
// smaller): where no monitor shows it it comes back to the default place,
// and where it is partly off the work area it comes onto it, at once when
// shown and as it comes back from the tray; where it is still whole on the
// work area it stays.
TEST_F(WindowOnRealDrives, DisplayChangeBringsAWindowOutOfReachBackOnTheScreen) {
    struct Case {
        const char* what;
        int x, y;
        bool inTray, moved;
    } cases[] = {
        {"22 pixels left on the screen", 1002, 300, false, true},
        {"wholly off the screen", 1600, 1000, false, true},
        {"hidden off the screen", 1600, 1000, true, true},
        {"on the screen", 300, 200, false, false},
    };
    ScopedDrive drive('M', SizedDrive('a'), DRIVE_REMOTE);
    ASSERT_TRUE(drive.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        HWND w = app.window();
        RECT start;
        GetWindowRect(w, &start);
        const int width = start.right - start.left, height = start.bottom - start.top;
        SetWindowPos(w, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (c.inTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        SendMessageA(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        if (c.inTray) {
            EXPECT_FALSE(IsWindowVisible(w));
            SendMessageA(w, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
            ASSERT_TRUE(IsWindowVisible(w));
        }
        RECT r;
        GetWindowRect(w, &r);
        const RECT work = WorkAreaOf(w);
        if (c.moved) {
            // The lower right corner of the work area, or the same height
            // at its right edge.
            EXPECT_EQ(r.right, work.right);
            EXPECT_EQ(r.bottom, c.y < work.bottom ? c.y + height : work.bottom);
        } else {
            EXPECT_EQ(r.left, c.x);
            EXPECT_EQ(r.top, c.y);
        }
        EXPECT_EQ(r.right - r.left, width);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(ClientRows(w), 1);
        EXPECT_EQ(app.Close(), 0);
    }
}

// The desktop's display mode for the lifetime of the object (not stored:
// the registry's mode comes back afterwards, whatever the test does).
class DisplayMode {
public:
    DisplayMode(int width, int height) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = DWORD(width);
        mode.dmPelsHeight = DWORD(height);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        ok_ = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) == DISP_CHANGE_SUCCESSFUL &&
              GetSystemMetrics(SM_CXSCREEN) == width && GetSystemMetrics(SM_CYSCREEN) == height;
    }
    ~DisplayMode() {
        ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
        // Newer Wines hide the desktop's taskbar, and the notification area
        // with it, on a mode change; the tests after this one need it back.
        HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
        if (taskbar && !IsWindowVisible(taskbar))
            ShowWindow(taskbar, SW_SHOWNOACTIVATE);
    }
    DisplayMode(const DisplayMode&) = delete;
    DisplayMode& operator=(const DisplayMode&) = delete;
    bool ok() const { return ok_; }
private:
    bool ok_;
};

// The screen really shrinks from 1024 x 768 to 800 x 600 under the window
// in its default place: the window comes to the new lower right corner
// (it is told so, as every window is, by the system's display change),
// also when it was hidden in the tray meanwhile.
TEST_F(WindowOnRealDrives, ScreenMadeSmallerBringsTheWindowToItsNewCorner) {
    for (bool inTray : {false, true}) {
        SCOPED_TRACE(inTray ? "hidden in the tray" : "shown");
        FreshSettings();
        VelmorantProcess app;
        HWND w = StartOverM(app);
        ASSERT_TRUE(w) << "the program did not come up over M:";
        RECT before, smallCorner = {0, 0, 0, 0};
        GetWindowRect(w, &before);
        ASSERT_EQ(before.right, WorkAreaOf(w).right);
        ASSERT_EQ(before.bottom, WorkAreaOf(w).bottom);
        if (inTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        {
            DisplayMode small(800, 600);
            ASSERT_TRUE(small.ok()) << "the desktop did not take 800 x 600";
            if (inTray) {
                // Posted, the double-click comes after the system's news of
                // the change whether that was sent or posted.
                PostMessageA(w, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
                ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(w) != 0; }, 5000));
            }
            RECT r = {0, 0, 0, 0}, work = {0, 0, 0, 0};
            EXPECT_TRUE(WaitUntil([&] {
                GetWindowRect(w, &r);
                work = WorkAreaOf(w);
                return work.right == 800 && r.right == work.right && r.bottom == work.bottom;
            }, 5000)) << r.left << "," << r.top << " - " << r.right << "," << r.bottom << " on the work area "
                      << work.right << " x " << work.bottom;
            EXPECT_EQ(r.right - r.left, before.right - before.left);
            EXPECT_EQ(r.bottom - r.top, before.bottom - before.top);
            smallCorner = r;
        }
        // Back at 1024 x 768 the window is whole on the screen and stays,
        // unless the work area now ends above it. (Wine 8 reports the
        // small screen's work area to a running program after the change
        // back.)
        RECT r = {0, 0, 0, 0}, work = {0, 0, 0, 0};
        EXPECT_TRUE(WaitUntil([&] {
            GetWindowRect(w, &r);
            work = WorkAreaOf(w);
            return r.right == smallCorner.right && r.bottom == std::min(smallCorner.bottom, work.bottom);
        }, 5000)) << r.left << "," << r.top << " - " << r.right << "," << r.bottom << " on the work area "
                  << work.right << " x " << work.bottom;
        EXPECT_EQ(app.Close(), 0);
    }
}

// The slow drive as a network letter, counting the free-space queries the
// program makes of it.
class RefreshPeriod : public ::testing::Test {
protected:
    void SetUp() override {
        const char* slow = getenv("VELMORANT_SLOWFS");
        if (!slow || strcmp(slow, "1") != 0)
            GTEST_SKIP() << "the slow drive is not mounted (needs FUSE)";
        control = TestEnvDir() + "/slowctl/";
        SetDelay("0");
        letter = FreeDriveLetter();
        ASSERT_TRUE(letter);
        ASSERT_TRUE(defined = DefineDrive(letter, TestEnvDir() + "/mnt/slow", DRIVE_REMOTE));
        DeleteSettingsKey();
        WriteDwordSetting("ShowFlag", 0x10);
    }
    void TearDown() override {
        if (defined)
            RemoveDrive(letter);
        if (!control.empty())
            SetDelay("0");
        DeleteSettingsKey();
    }
    void SetDelay(const char* seconds) {
        HANDLE f = CreateFileA(WindowsPath(control + "statfs").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        if (f != INVALID_HANDLE_VALUE) {
            WriteFile(f, seconds, DWORD(strlen(seconds)), &written, nullptr);
            CloseHandle(f);
        }
    }
    long Queries() const { return atol(ReadUnixFile(control + "count.statfs").c_str()); }
    std::string control;
    char letter = 0;
    bool defined = false;
};

// A stored period of 0 refreshed every 10 ms, a negative one never again:
// both refresh at the default 3 s.
TEST_F(RefreshPeriod, StoredPeriodOfZeroOrBelowRefreshesAtTheDefaultPace) {
    struct Case {
        const char* what;
        DWORD stored;
    } cases[] = {{"0", 0}, {"-1", DWORD(-1)}, {"-5000", DWORD(-5000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDwordSetting("ShowTime", c.stored);
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        ASSERT_EQ(ClientRows(app.window()), 1);
        const long started = Queries();
        // The refresh keeps coming (within the 3 s period and a margin).
        ASSERT_TRUE(WaitUntil([&] { return Queries() > started; }, 10000)) << "no refresh after the start";
        // ...but not without pause: no other refresh follows within 2 s (a
        // query costs the drive two calls; a busy machine only delays them).
        const long refreshed = Queries();
        EXPECT_FALSE(WaitUntil([&] { return Queries() - refreshed > 4; }, 2000))
            << Queries() - refreshed << " queries within 2 s of a refresh";
        EXPECT_EQ(app.Close(), 0);
    }
}

// A stored period from 1 to 999 ms refreshed up to a hundred times a
// second with every drive: it is read as a second, the settings dialog's
// shortest interval.
TEST_F(RefreshPeriod, StoredPeriodBelowASecondRefreshesOnceASecond) {
    for (DWORD stored : {1u, 999u}) {
        SCOPED_TRACE(testing::Message() << stored << " ms stored");
        WriteDwordSetting("ShowTime", stored);
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        ASSERT_EQ(ClientRows(app.window()), 1);
        const long started = Queries();
        ASSERT_TRUE(WaitUntil([&] { return Queries() > started; }, 5000)) << "no refresh after the start";
        // Within 1.5 s of a refresh at most one more (two calls, and the
        // rest of the one just seen)...
        const long refreshed = Queries();
        EXPECT_FALSE(WaitUntil([&] { return Queries() - refreshed > 3; }, 1500))
            << Queries() - refreshed << " queries within 1.5 s of a refresh";
        // ...and the next ones come at a second, not at the default 3 s.
        const long later = Queries();
        EXPECT_TRUE(WaitUntil([&] { return Queries() - later >= 3; }, 2600))
            << Queries() - later << " queries within 2.6 s";
        EXPECT_EQ(app.Close(), 0);
    }
}

}  // namespace
