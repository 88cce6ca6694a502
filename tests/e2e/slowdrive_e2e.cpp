// The real program with a drive that answers slowly or not at all (the
// slow drive, its free-space queries sleeping): the window still answers
// input at once, from the start and through its refreshes and rescans;
// the drive shows as not ready and comes back by itself when it answers
// again, shown and in the tray; the refresh in the tray does not block;
// exit is immediate. A burst of device changes rescans once.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/drive_rows.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/slow_drive.h"
#include "tests/support/tray_tips.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const char SIZED = 'M';  // the first row: a sized drive
const char SLOW = 'S';   // the slow drive, the second row when listed
const ULONGLONG MIB = 1048576;
const double SLEEP_SECONDS = 10;
// What the user may wait for a mouse move to show, and the most a
// rescan or a refresh may make him wait.
const DWORD HOVER_BOUND = 600;
const DWORD ANSWER_BOUND = 1000;
// A posted move shown on the screen while a drive answers slowly: what the
// user feels as prompt, and about what it takes with no such drive.
const DWORD PROMPT_BOUND = 60;
// The fixture's refresh period: a stored period below a second is read as
// one second.
const DWORD PERIOD = 1000;
const WPARAM VK_F5_KEY = 0x74;
const WPARAM NODES_CHANGED = 7;  // a device change that can be posted

Row SizedRow() {
    return Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free");
}

int ClientRows(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r.bottom / 30;
}

// "" when the first row's frame is on the screen in the highlight colour
// or not, else what a pixel of it shows.
std::string FrameDifference(HWND w, bool highlighted) {
    RECT c = ClientRectOnScreen(w);
    COLORREF want = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    POINT points[] = {{c.left + 4, c.top + 18}, {c.left + 120, c.top + 11}, {c.left + 235, c.top + 18}};
    for (POINT at : points) {
        std::string difference = CheckScreenPixel(at.x, at.y, want);
        if (!difference.empty())
            return difference;
    }
    return "";
}

// Posts a mouse move over the first row's bar (or above it, off every
// bar) and returns the milliseconds until the screen shows its frame so.
DWORD HoverLatency(HWND w, bool onBar) {
    DWORD start = GetTickCount();
    PostMessageA(w, WM_MOUSEMOVE, 0, onBar ? MAKELPARAM(100, 20) : MAKELPARAM(100, 4));
    if (!WaitUntil([&] { return FrameDifference(w, onBar).empty(); }, 30000))
        ADD_FAILURE() << "the frame did not change: " << FrameDifference(w, onBar);
    return GetTickCount() - start;
}

// Moves the mouse on and off the bar for at least the given time and
// returns the longest wait for the frame; also posts F5 (a rescan at
// once) every few moves when asked.
DWORD WorstHover(HWND w, DWORD milliseconds, bool rescans, int* moves) {
    DWORD start = GetTickCount(), worst = 0;
    bool onBar = true;
    *moves = 0;
    while (GetTickCount() - start < milliseconds) {
        if (rescans && *moves % 6 == 5)
            PostMessageA(w, WM_KEYDOWN, VK_F5_KEY, 0);
        DWORD latency = HoverLatency(w, onBar);
        worst = latency > worst ? latency : worst;
        onBar = !onBar;
        ++*moves;
    }
    return worst;
}

class SlowDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SlowDriveAvailable())
            GTEST_SKIP() << SlowDriveMissingReason();
        ResetSlowDelays();
        DeleteSettingsKey();
        // Network drives only, so C: and Z: with their varying figures
        // stay out of the window; a refresh every half second.
        WriteDwordSetting("ShowFlag", 0x10);
        WriteDwordSetting("ShowTime", PERIOD);
        // No drive low (the slow drive has 48 MB free): the notice an
        // alert starts with stands over the window's lower right corner
        // and would hide the frames whose pixels the tests wait for.
        WriteDwordSetting("ExFree", 10);
        ASSERT_TRUE(SetDriveFree(SizedDrive('c'), 96 * MIB));
        sized.reset(new ScopedDrive(SIZED, SizedDrive('c'), DRIVE_REMOTE));
        ASSERT_TRUE(sized->ok());
        // The real cursor far from the window, so only the test moves the
        // mouse over it.
        SetCursorPos(0, 0);
    }
    void TearDown() override {
        // The program's queries return, so that it can end.
        ResetSlowDelays();
        app.reset();
        added.reset();
        slow.reset();
        sized.reset();
        ClearDrive(SizedDrive('c'));
        DeleteSettingsKey();
    }
    void DefineSlow(UINT type) {
        slow.reset();  // the letter of an earlier definition goes first
        slow.reset(new ScopedDrive(SLOW, SlowDriveFolder(), type));
        ASSERT_TRUE(slow->ok());
    }
    // Starts the program and answers the first input: the milliseconds
    // from the launch until a mouse move over the bar shows its frame.
    DWORD StartAndAnswerFirstInput() {
        app.reset(new VelmorantProcess);
        DWORD start = GetTickCount();
        if (!app->Launch())
            return INFINITE;
        HWND w = WaitForProcessWindow(app->processId(), "Velmorant", "Velmorant", 60000);
        if (!w)
            return INFINITE;
        HoverLatency(w, true);
        DWORD elapsed = GetTickCount() - start;
        return app->WaitForMainWindow(5000) ? elapsed : INFINITE;
    }
    void Start() {
        app.reset(new VelmorantProcess);
        ASSERT_TRUE(app->Start());
        w = app->window();
    }
    // Moves the mouse off the bars and waits until the window shows the
    // rows; "" or the last difference.
    std::string ShownRows(const std::vector<Row>& rows) {
        HoverLatency(w, false);
        return WaitForShownRows(w, rows, 3000);
    }
    // A query of the slow drive has begun since the count was taken.
    static bool AskedSince(long count) {
        return WaitUntil([&] { return SlowCallCount("statfs") > count; }, 5000);
    }

    std::unique_ptr<ScopedDrive> sized, slow, added;
    std::unique_ptr<VelmorantProcess> app;
    HWND w = nullptr;
};

// Started with the drive asleep, the program comes up about as soon as
// without it, shows the drive as not ready and answers every mouse move
// at once through several refreshes.
TEST_F(SlowDrive, StartWithASleepingDriveIsPromptAndShowsItNotReady) {
    // Under Wine the drive type too comes from the sleeping statfs, so the
    // drive, first seen asleep, is of unknown type (bit 0).
    WriteDwordSetting("ShowFlag", 0x11);
    ASSERT_NO_FATAL_FAILURE(DefineSlow(DRIVE_REMOTE));
    DWORD normal = StartAndAnswerFirstInput();
    ASSERT_NE(normal, INFINITE);
    EXPECT_EQ(app->Close(), 0);

    ASSERT_TRUE(SetSlowDelay("statfs", SLEEP_SECONDS));
    DWORD slowStart = StartAndAnswerFirstInput();
    ASSERT_NE(slowStart, INFINITE) << "no window";
    EXPECT_LE(slowStart, normal + ANSWER_BOUND) << "a normal start answered after " << normal << " ms";
    w = app->window();
    EXPECT_EQ(ShownRows({SizedRow(), NotReady(SLOW)}), "");
    int moves = 0;
    DWORD worst = WorstHover(w, 3000, false, &moves);  // six refreshes
    EXPECT_LE(worst, HOVER_BOUND) << moves << " moves";
    EXPECT_EQ(ShownRows({SizedRow(), NotReady(SLOW)}), "");
}

// The drive answers at the start and then stops: half a second after it
// was asked it turns not ready, nobody having waited for it, and neither
// the refreshes nor the rescans after it ask the drive again while its
// query still runs, so every mouse move is answered at once. The same for
// a network drive and a RAM drive.
TEST_F(SlowDrive, ADriveThatStopsAnsweringIsAskedOnceAndNeverFreezesTheWindow) {
    WriteDwordSetting("ShowFlag", 0x50);
    for (UINT type : {DRIVE_REMOTE, DRIVE_RAMDISK}) {
        SCOPED_TRACE(type == DRIVE_REMOTE ? "a network drive" : "a RAM drive");
        ResetSlowDelays();
        app.reset();
        ASSERT_NO_FATAL_FAILURE(DefineSlow(type));
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(ClientRows(w), 2);
        long calls = SlowCallCount("statfs"), before = SleptCallCount("statfs");
        ASSERT_TRUE(SetSlowDelay("statfs", SLEEP_SECONDS));
        int moves = 0;
        DWORD worst = WorstHover(w, 3000, true, &moves);
        EXPECT_LE(worst, HOVER_BOUND) << moves << " moves";
        // Rescans since have drawn it as a plain not-ready row.
        EXPECT_EQ(ShownRows({SizedRow(), NotReady(SLOW)}), "");
        // One query waits: Wine makes two statfs calls for it, the second
        // only once the first has returned. (A refresh may have asked just
        // before the drive stopped answering: its calls that did not wait
        // are not counted.)
        long asked = SleptCallCount("statfs") - before;
        EXPECT_GE(asked, 1) << SlowCallLog("statfs", calls);
        EXPECT_LE(asked, 2) << SlowCallLog("statfs", calls);
    }
}

// A drive that answers, but slowly (each statfs 0.2 s, two of them per
// query under Wine): no refresh makes a posted mouse move wait for it, so
// every move is on the screen as soon as with no such drive, through ten
// refreshes and more; the other row keeps its figures.
TEST_F(SlowDrive, ADriveThatAnswersSlowlyNeverDelaysInput) {
    ASSERT_NO_FATAL_FAILURE(DefineSlow(DRIVE_REMOTE));
    ASSERT_NO_FATAL_FAILURE(Start());
    long before = SlowCallCount("statfs");
    ASSERT_TRUE(SetSlowDelay("statfs", 0.2));
    int moves = 0;
    DWORD start = GetTickCount();
    DWORD worst = WorstHover(w, 10 * PERIOD + PERIOD / 2, false, &moves);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_LE(worst, PROMPT_BOUND) << moves << " moves in " << elapsed << " ms";
    // Ten refreshes asked the drive while the moves were measured (two
    // statfs calls each; the first may have come before the delay).
    EXPECT_GE(SlowCallCount("statfs") - before, 2 * 10 - 1);
    ResetSlowDelays();
    EXPECT_EQ(ShownRows({SizedRow()}), "");
}

// The slow drive's row and tray tip as the drive answers now (asked by
// the test itself, once its calls no longer sleep); false when it fails.
bool SlowDriveNow(Row* row, std::string* tip) {
    char root[4] = {SLOW, ':', '\\', '\0'};
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(root, &available, &total, &free) || total.QuadPart == 0)
        return false;
    char header[96], percent[32], text[64];
    snprintf(header, sizeof header, "Drive %c  Total=%5lluMB  Free=%5lluMB    ", SLOW, total.QuadPart / MIB,
             free.QuadPart / MIB);
    snprintf(percent, sizeof percent, "%3llu%% Free", free.QuadPart * 100 / total.QuadPart);
    snprintf(text, sizeof text, "%c: %5lluMB/%5lluMB", SLOW, free.QuadPart / MIB, total.QuadPart / MIB);
    *row = Ready(header, int(free.QuadPart * 230 / total.QuadPart), percent);
    *tip = text;
    return true;
}

// A drive that does not answer at the start and answers 5 s later: within
// one refresh period of its answer its row shows its figures (with
// not-ready drives hidden, the row comes back and the window grows), and
// hidden in the tray its figures are in the tip, with no F5 and no device
// change.
TEST_F(SlowDrive, ADriveThatAnswersAgainComesBackByItself) {
    WriteDwordSetting("ShowTime", PERIOD);
    struct Case {
        const char* name;
        DWORD showFlag;  // network drives, and the unknown type of a drive first seen asleep
        bool tray;
    } cases[] = {
        {"shown", 0x11, false},
        {"shown, not-ready drives hidden", 0x91, false},
        {"in the tray", 0x11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSlowDelays();
        app.reset();
        WriteDwordSetting("ShowFlag", c.showFlag);
        WriteDwordSetting("TipDrive", SLOW - 'A');
        WriteDwordSetting("ExFree", 0);
        ASSERT_NO_FATAL_FAILURE(DefineSlow(DRIVE_REMOTE));
        ASSERT_TRUE(SetSlowDelay("statfs", SLEEP_SECONDS));
        const std::vector<HWND> tooltips = NotificationAreaTooltips();
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(ClientRows(w), c.showFlag & 0x80 ? 1 : 2);
        HWND tooltip = nullptr;
        if (c.tray) {
            ASSERT_TRUE(WaitUntil([&] { return (tooltip = NewTooltip(tooltips)) != nullptr; }, 5000));
            PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(w); }, 5000));
            EXPECT_TRUE(WaitUntil([&] { return TipOf(tooltip) == NotReadyText(SLOW); }, 3000)) << TipOf(tooltip);
        } else {
            EXPECT_EQ(ShownRows(c.showFlag & 0x80 ? std::vector<Row>{SizedRow()}
                                                  : std::vector<Row>{SizedRow(), NotReady(SLOW)}),
                      "");
        }
        Sleep(5000);  // the drive still asleep: refreshes come and go
        ASSERT_TRUE(SetSlowDelay("statfs", 0));
        DWORD answered = GetTickCount();
        Row slowRow = NotReady(SLOW);
        std::string tip;
        ASSERT_TRUE(SlowDriveNow(&slowRow, &tip));
        if (c.tray) {
            EXPECT_TRUE(WaitUntil([&] { return TipOf(tooltip) == tip; }, 2 * PERIOD)) << TipOf(tooltip);
        } else {
            EXPECT_EQ(WaitForShownRows(w, {SizedRow(), slowRow}, 2 * PERIOD), "");
            EXPECT_EQ(ClientRows(w), 2);
        }
        EXPECT_LE(GetTickCount() - answered, PERIOD);
        EXPECT_EQ(app->Close(), 0);
    }
}

// Hidden in the tray with the slow drive as the tray drive: the refresh
// that asks it does not hold up the program, and the drive is marked not
// ready for the window.
TEST_F(SlowDrive, TheTrayRefreshNeverBlocksTheProgram) {
    WriteDwordSetting("TipDrive", SLOW - 'A');
    ASSERT_NO_FATAL_FAILURE(DefineSlow(DRIVE_REMOTE));
    ASSERT_NO_FATAL_FAILURE(Start());
    PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(w); }, 5000));
    long calls = SlowCallCount("statfs"), before = SleptCallCount("statfs");
    ASSERT_TRUE(SetSlowDelay("statfs", SLEEP_SECONDS));
    ASSERT_TRUE(AskedSince(calls)) << "no tray refresh asked the slow drive";

    // A double click on the icon and a mouse move, while the refresh waits.
    DWORD start = GetTickCount();
    PostMessageA(w, WM_APP + 100, 1, WM_LBUTTONDBLCLK);
    PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, 20));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(w) && !IsIconic(w) && FrameDifference(w, true).empty(); },
                          30000))
        << FrameDifference(w, true);
    EXPECT_LE(GetTickCount() - start, ANSWER_BOUND);
    EXPECT_EQ(ShownRows({SizedRow(), NotReady(SLOW)}), "");
    EXPECT_LE(SleptCallCount("statfs") - before, 2) << SlowCallLog("statfs", calls);
}

// Exit while a query hangs: the window and the tray icon are gone and the
// place is saved at once. (The process itself ends only when the drive's
// call returns: Wine lets no process end inside a file-system call.) The
// same for a network drive and a RAM drive.
TEST_F(SlowDrive, ExitIsImmediateWhileAQueryHangs) {
    for (UINT type : {DRIVE_REMOTE, DRIVE_RAMDISK}) {
        SCOPED_TRACE(type == DRIVE_REMOTE ? "a network drive" : "a RAM drive");
        ResetSlowDelays();
        DeleteSettingsKey();  // no place saved by the round before
        WriteDwordSetting("ShowFlag", 0x50);
        WriteDwordSetting("ShowTime", PERIOD);
        ASSERT_NO_FATAL_FAILURE(DefineSlow(type));
        const RECT bar = TaskbarArea();
        const ScreenImage without = CaptureScreen(bar);
        ASSERT_NO_FATAL_FAILURE(Start());
        SetWindowPos(w, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT icon = {0, 0, 0, 0};
        ASSERT_TRUE(WaitUntil([&] {
            icon = DifferenceBox(without, CaptureScreen(bar));
            return !IsRectEmpty(&icon);
        }, 5000)) << "no tray icon in the notification area";

        long before = SlowCallCount("statfs");
        ASSERT_TRUE(SetSlowDelay("statfs", SLEEP_SECONDS));
        ASSERT_TRUE(AskedSince(before)) << "no refresh asked the slow drive";
        DWORD start = GetTickCount();
        PostMessageA(w, WM_CLOSE, 0, 0);
        bool gone = WaitUntil([&] {
            return !IsWindow(w) && SameImage(CaptureScreen(icon), without.Part(icon)) && ReadSetting("Left").present &&
                   ReadSetting("Top").present;
        }, 30000);
        DWORD elapsed = GetTickCount() - start;
        EXPECT_TRUE(gone);
        EXPECT_LE(elapsed, ANSWER_BOUND) << "window " << (IsWindow(w) ? "still there" : "gone");
        EXPECT_EQ(ReadSetting("Left").dword(), 300u);
        EXPECT_EQ(ReadSetting("Top").dword(), 200u);
        ResetSlowDelays();
        EXPECT_EQ(app->WaitForExit(30000), 0);
    }
}

// A thousand device changes posted at once: the window answers input at
// once after them, and one rescan follows, which finds the letter added
// during the burst. The slow drive (unlisted, answering) counts the scans:
// only a rescan asks it.
TEST_F(SlowDrive, ABurstOfDeviceChangesRescansOnce) {
    ASSERT_NO_FATAL_FAILURE(DefineSlow(DRIVE_REMOVABLE));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ClientRows(w), 1);
    // What one rescan asks of the slow drive (F5 rescans at once; the
    // drive is asked on its own thread, so its calls are counted once
    // they have stopped coming). On a loaded machine the start's own query
    // of the drive may still be on its way, and a rescan does not ask a
    // drive whose query has not come back: F5 again until one rescan has
    // asked it.
    long perRescan = 0, before = 0;
    auto Settled = [] {
        long n = SlowCallCount("statfs");
        Sleep(300);
        return SlowCallCount("statfs") == n;
    };
    ASSERT_TRUE(WaitUntil(Settled, 10000));
    ASSERT_TRUE(WaitUntil([&] {
        before = SlowCallCount("statfs");
        DWORD_PTR result;
        SendMessageTimeoutA(w, WM_KEYDOWN, VK_F5_KEY, 0, SMTO_NORMAL, 10000, &result);
        WaitUntil(Settled, 10000);
        perRescan = SlowCallCount("statfs") - before;
        return perRescan > 0;
    }, 10000)) << "no rescan asked the slow drive";

    before = SlowCallCount("statfs");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(PostMessageA(w, WM_DEVICECHANGE, NODES_CHANGED, 0));
        if (i == 500) {
            added.reset(new ScopedDrive('N', SizedDrive('b'), DRIVE_REMOTE));
            ASSERT_TRUE(added->ok());
        }
    }
    DWORD last = GetTickCount();
    HoverLatency(w, true);
    EXPECT_LE(GetTickCount() - last, ANSWER_BOUND);
    EXPECT_TRUE(WaitUntil([&] { return ClientRows(w) == 2 && SlowCallCount("statfs") - before >= perRescan; },
                          10000));
    // A second rescan would come 250 ms after the first at the latest.
    Sleep(1000);
    EXPECT_EQ(SlowCallCount("statfs") - before, perRescan);
    EXPECT_EQ(ClientRows(w), 2);
}

}  // namespace
