// The main window procedure on the real window: tray mode, rescans,
// commands, the context menus as they open, and help.
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fake_platform.h"
#include "tests/support/import_patch.h"
#include "tests/support/page_association.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/test_window.h"
#include "tests/support/velmorant_process.h"

namespace {

// Each test gets an empty settings key, reset globals and two fake fixed drives, so a freshly
// started window has two rows. SetUp does not open the window: a test can first change drives or
// settings and then call Start. Tests that loop over cases reset the globals and call Start again
// for each case, but the fake drives live through the whole test.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    }
    // The window goes first. Its destruction writes Top, Left, Bottom and Right, so a key deleted
    // earlier would come back and leave a saved place for the next test.
    void TearDown() override {
        app.reset();
        DeleteSettingsKey();
    }
    // Writes ShowFlag before the window is created, so that the program starts with it. The
    // assertion inside returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with a null or stale window handle.
    void Start(DWORD showFlag = 0x7F) {
        WriteDwordSetting("ShowFlag", showFlag);
        // unique_ptr::reset builds the new object before it deletes the old one. A test that
        // starts twice must therefore call app.reset() in between, or two main windows would exist
        // for a moment.
        app.reset(new MainWindowFixture);
        ASSERT_TRUE(app->started());
        w = app->window();
        PumpMessages();
    }
    // Counts rows by the height of the real window and not by the program's own data, so it shows
    // what the user would see. The division drops a remainder: with rows 30 high, a client height
    // of 90 gives 3.
    int Rows() const {
        RECT r;
        GetClientRect(w, &r);
        return r.bottom / ROW_HEIGHT;
    }
    std::string Tip() const { return trayData.szTip; }
    // SendMessage returns after the window procedure has handled the message, so direct effects
    // can be checked on the next line. Effects that come by a timer or a drive's answer need one
    // of the pump helpers.
    void Send(UINT message, WPARAM wParam, LPARAM lParam) { SendMessageA(w, message, wParam, lParam); }
    // The callback message carries the icon's id in wParam, here 1, and the mouse message in
    // lParam.
    void DoubleClickTray() { Send(WM_TRAYICON, 1, WM_LBUTTONDBLCLK); }
    // Declared before app, so that the fake drives are destroyed after the window that asks them.
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> app;
    // Not owned: the window belongs to app, and the handle is stale after app.reset() until the
    // next Start.
    HWND w = nullptr;
};

// A drive plugged in while the window is hidden is there when it comes
// back, whether or not not-ready drives are hidden.
TEST_F(MainWindow, TrayModeHidesRefreshesTheTipAndDefersTheRescanUntilTheRestore) {
    // The two values differ in bit 0x80 alone, and the tray behaviour must be the same with and
    // without it.
    struct Case {
        DWORD showFlag;
    } cases[] = {{0x7F}, {0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ShowFlag 0x" << std::hex << c.showFlag);
        ResetProgramState();
        // ResetProgramState leaves the fake drives as they are, so the E: plugged in by the
        // previous case has to be taken out. Otherwise this case would start with three rows.
        fake.RemoveDrive('E');
        ASSERT_NO_FATAL_FAILURE(Start(c.showFlag));
        ASSERT_EQ(Rows(), 2);

        Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_EQ(inTray, 1);
        EXPECT_FALSE(IsWindowVisible(w));
        EXPECT_EQ(Tip(), "Velmorant");  // until the next refresh

        // The timer message is sent by hand, which saves waiting for the refresh interval. The tip
        // still changes later, when the drives have answered, so the check pumps messages for up
        // to three seconds.
        Send(WM_TIMER, TIMER_REFRESH, 0);
        EXPECT_TRUE(PumpUntil([&] { return Tip() == "C:  1234MB/ 4000MB"; }, 3000)) << Tip();
        EXPECT_FALSE(IsWindowVisible(w));

        fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
        Send(WM_DEVICECHANGE, 0x8000, 0);
        EXPECT_EQ(rescanPending, 1);
        // Hidden, the rescan due after the quiet time only marks the drives
        // stale: none is asked before the window is back.
        ASSERT_TRUE(PumpPastTimer(2 * DEVICE_CHANGE_DELAY, 5000));
        EXPECT_EQ(rescanPending, 1);
        // The drive mask has one bit for each letter from A: at bit 0, so E: is bit 4, which is
        // 0x10. The bit still being clear shows that the hidden window has not taken in the new
        // drive.
        EXPECT_EQ(driveMask & 0x10, 0u);

        DoubleClickTray();
        EXPECT_EQ(inTray, 0);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_FALSE(IsIconic(w));
        // The restore itself finds the new drive: its bit is set as soon as the double-click
        // returns, although its row has to wait for the drive's figures.
        EXPECT_NE(driveMask & 0x10, 0u);
        EXPECT_EQ(rescanPending, 0);
        // The new drive's row comes with its answer.
        EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
        EXPECT_EQ(Tip(), "Velmorant");
        app.reset();
    }
}

TEST_F(MainWindow, DoubleClickWhileShownOnlyMinimizesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(Start(0xFF));
    // The pending flag and the new drive E: are set as bait. If a double-click on the icon of a
    // shown window went through the tray restore, it would clear the flag and a third row would
    // follow. The trip to the tray at the end then shows that the same pending rescan is carried
    // out by a real restore.
    rescanPending = 1;
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    for (int viaCommand = 0; viaCommand < 2; ++viaCommand) {
        if (viaCommand)
            Send(WM_COMMAND, IDM_SHOW_WINDOW, 0);
        else
            DoubleClickTray();
        EXPECT_EQ(inTray, 0);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_FALSE(IsIconic(w));
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(rescanPending, 1);
    }
    Send(WM_COMMAND, IDM_TO_TRAY, 0);
    EXPECT_EQ(inTray, 1);
    EXPECT_FALSE(IsWindowVisible(w));
    Send(WM_COMMAND, IDM_SHOW_WINDOW, 0);
    EXPECT_EQ(inTray, 0);
    EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
}

// The window is hidden first, so that a callback wrongly taken for a restore shows at once in
// inTray and in the visibility. A right button press on icon 1 is missing from the list because it
// opens the tray menu, which has tests of its own.
TEST_F(MainWindow, OtherTrayCallbacksDoNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    struct Case {
        WPARAM id;
        LPARAM mouse;
    } cases[] = {{2, WM_LBUTTONDBLCLK}, {0, WM_LBUTTONDBLCLK}, {1, WM_LBUTTONUP},
                 {1, WM_LBUTTONDOWN}, {1, WM_RBUTTONUP}, {1, WM_MOUSEMOVE}, {2, WM_RBUTTONDOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "icon " << c.id << " mouse 0x" << std::hex << c.mouse);
        Send(WM_TRAYICON, c.id, c.mouse);
        EXPECT_EQ(inTray, 1);
        EXPECT_FALSE(IsWindowVisible(w));
    }
}

TEST_F(MainWindow, OnlyTheExactMinimizeCommandGoesToTheTray) {
    // SC_MINIMIZE is 0xF020. The value 0x1F020 has the same low word and so goes to the tray,
    // while SC_MINIMIZE | 1 is 0xF021 and fails an exact comparison.
    struct Case {
        WPARAM command;
        bool toTray;
    } cases[] = {
        {SC_MINIMIZE, true},
        // The high half of wParam is not part of the command.
        {0x1F020, true},
        // These minimize by the default processing, which ignores the
        // low four bits, but stay in the taskbar.
        {SC_MINIMIZE | 1, false},
        {SC_MINIMIZE | 0xF, false},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.command);
        Send(WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(inTray, c.toTray ? 1 : 0);
        EXPECT_EQ(IsWindowVisible(w) != 0, !c.toTray);
        if (!c.toTray) {
            EXPECT_TRUE(IsIconic(w));
        }
        DoubleClickTray();
        // After the double-click this brings back a window that is still minimized in the taskbar.
        // Whichever way the window went, the assertions below then prove that the next case starts
        // with it shown and out of the tray.
        ShowWindow(w, SW_RESTORE);
        ASSERT_TRUE(IsWindowVisible(w));
        ASSERT_FALSE(IsIconic(w));
        ASSERT_EQ(inTray, 0);
    }
}

// F5 and the menu rescan at once; a device change rescans once the
// notifications have stopped for a moment.
TEST_F(MainWindow, RescanComesFromF5DeviceChangesAndTheMenuCommand) {
    // The three effects differ in when a scan is recorded: AT_ONCE before the send returns,
    // DEFERRED later while messages are pumped, and NONE not during the send. Nothing is pumped
    // for NONE, so those cases check the handling of the message itself and not what might follow
    // it.
    enum Effect { NONE, AT_ONCE, DEFERRED };
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        Effect effect;
    } cases[] = {
        {"F5", WM_KEYDOWN, VK_F5, AT_ONCE},
        {"F4", WM_KEYDOWN, VK_F4, NONE},
        {"device arrival", WM_DEVICECHANGE, 0x8000, DEFERRED},
        {"device removal", WM_DEVICECHANGE, 0x8004, DEFERRED},
        {"nodes changed", WM_DEVICECHANGE, 0x0007, DEFERRED},
        {"menu command", WM_COMMAND, IDM_RESCAN, AT_ONCE},
        {"Enter", WM_COMMAND, IDOK, NONE},
        {"Esc", WM_COMMAND, IDCANCEL, NONE},
        {"an unknown command", WM_COMMAND, 9999, NONE},
        {"update now", WM_COMMAND, IDM_REFRESH_NOW, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        fake.RemoveDrive('E');
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Rows(), 2);
        fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
        // Set by hand so that the flag tells the cases apart: a rescan at once clears it before
        // the send returns, while the other two effects still show 1 at that point.
        rescanPending = 1;
        // Drops the scans made while the window started, so that the list holds those caused by
        // the message under test.
        fake.ResetCounts();
        Send(c.message, c.wParam, 0);
        ASSERT_TRUE(IsWindow(w));
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(fake.scanTicks.size(), c.effect == AT_ONCE ? 1u : 0u);
        // Two rows even after a rescan at once: the scan has been made, but E: has not answered
        // yet.
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(rescanPending, c.effect == AT_ONCE ? 0 : 1);
        // The new drive's row comes with its answer.
        if (c.effect != NONE) {
            EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
            EXPECT_EQ(rescanPending, 0);
        }
        // IDOK and IDCANCEL are what a dialog gets for Enter and Esc. This window must neither
        // close on them nor post a quit, which would end the program.
        MSG quit;
        EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
        app.reset();
    }
}

// A thousand notifications at once (a hub, a card reader) rescan once,
// after they have stopped; none is left due afterwards.
TEST_F(MainWindow, ABurstOfDeviceChangesRescansOnceWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Rows(), 2);
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    fake.ResetCounts();
    for (int i = 0; i < 1000; ++i)
        Send(WM_DEVICECHANGE, 0x0007, 0);
    // Read after the last send has returned, so the quiet time is measured from the end of the
    // burst and not from its start.
    DWORD last = GetTickCount();
    EXPECT_TRUE(fake.scanTicks.empty());
    EXPECT_EQ(Rows(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !fake.scanTicks.empty(); }, 3000));
    // GetTickCount advances in steps of roughly 10 to 16 ms, so a full wait can measure a little
    // short; the 30 ms allow for that. The unsigned subtraction stays right even when the tick
    // counter wraps.
    EXPECT_GE(fake.scanTicks[0] - last, DEVICE_CHANGE_DELAY - 30);
    EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
    // KillTimer returns zero when the window has no timer with that id, so it serves here as a
    // test for a rescan that is still waiting.
    EXPECT_FALSE(KillTimer(w, TIMER_DEVICE_CHANGE)) << "a second rescan is still due";
    PumpMessages();
    EXPECT_EQ(fake.scanTicks.size(), 1u);
}

// Each notification starts the wait again: while they keep coming, no
// rescan comes sooner than the quiet time after the one before it.
TEST_F(MainWindow, EachDeviceChangeRestartsTheQuietTime) {
    ASSERT_NO_FATAL_FAILURE(Start());
    fake.ResetCounts();
    std::vector<DWORD> changes;
    for (int i = 0; i < 12; ++i) {
        Send(WM_DEVICECHANGE, 0x0007, 0);
        changes.push_back(GetTickCount());
        PumpFor(50);
    }
    ASSERT_TRUE(PumpUntil([&] { return !fake.scanTicks.empty() && fake.scanTicks.back() >= changes.back(); },
                          3000));
    // Each scan is measured against the latest change before it, so a rescan that slips in between
    // two notifications on a slow machine passes if the quiet time had really gone by. With
    // changes at 0, 50 and 100 and a scan at 120, before ends as 100 and the gap is 20. This
    // relies on the changes being in ascending order.
    for (DWORD scan : fake.scanTicks) {
        DWORD before = changes.front();
        for (DWORD change : changes)
            if (change <= scan)
                before = change;
        EXPECT_GE(scan - before, DEVICE_CHANGE_DELAY - 30) << "a rescan " << scan - before
                                                            << " ms after a device change";
    }
}

// The settings dialog, opened from the main window: a device change
// comes while it is open, and then OK, so the rescan of the OK falls into
// the change's quiet time.
void CALLBACK DeviceChangeThenOk(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer keeps firing every 10 ms until the dialog exists. The callback runs inside the
    // dialog's own message loop, because the send that opened the dialog does not return before it
    // is closed.
    if (!openDialog)
        return;
    // Stopped before anything is sent, so that the device change and the OK come once, even if
    // messages are dispatched while they are handled.
    KillTimer(nullptr, id);
    SendMessageA(mainWindow, WM_DEVICECHANGE, 0x0007, 0);
    SendMessageA(openDialog, WM_COMMAND, IDOK, 0);
}

// Any rescan covers the device changes that wait for their quiet time:
// once that time is up no second rescan follows (it would read every
// drive again and move the window a second time).
TEST_F(MainWindow, ARescanWithinTheQuietTimeOfADeviceChangeIsTheOnlyOne) {
    // KEY and COMMAND need no preparation and just send the message of their row. SETTINGS_OK
    // needs a timer to act inside the open dialog, and RESTORE needs the window hidden first.
    enum Trigger { KEY, COMMAND, SETTINGS_OK, RESTORE };
    struct Case {
        const char* what;
        Trigger trigger;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"F5", KEY, WM_KEYDOWN, VK_F5},
        {"the menu's rescan", COMMAND, WM_COMMAND, IDM_RESCAN},
        {"the settings OK", SETTINGS_OK, WM_COMMAND, IDM_SETTINGS},
        {"a restore from the tray", RESTORE, WM_TRAYICON, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        fake.RemoveDrive('E');
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Rows(), 2);
        if (c.trigger == RESTORE)
            Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
        fake.ResetCounts();
        UINT_PTR okTimer = 0;
        if (c.trigger == SETTINGS_OK)
            okTimer = SetTimer(nullptr, 0, 10, DeviceChangeThenOk);
        else
            Send(WM_DEVICECHANGE, 0x0007, 0);
        if (c.trigger == RESTORE)
            DoubleClickTray();
        else
            Send(c.message, c.wParam, 0);
        // Does nothing when the callback has already killed its timer. If the dialog did not open,
        // the timer would otherwise run on and press OK in a dialog of some later test.
        if (okTimer)
            KillTimer(nullptr, okTimer);
        EXPECT_EQ(fake.scanTicks.size(), 1u);
        // The new drive's row comes with its answer.
        EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
        EXPECT_EQ(fake.scanTicks.size(), 1u);
        // Pumps for twice the quiet time, so a timer that had survived the first rescan would have
        // fired by now and raised the scan count to 2.
        ASSERT_TRUE(PumpPastTimer(2 * DEVICE_CHANGE_DELAY, 5000));
        EXPECT_EQ(fake.scanTicks.size(), 1u) << "a second rescan followed the quiet time";
        EXPECT_FALSE(KillTimer(w, TIMER_DEVICE_CHANGE)) << "a second rescan is still due";
        app.reset();
    }
}

// Stands in for CreateDialogParamA and fails as the real function does, with a null window and an
// error code. The signature and calling convention must match exactly, since the program calls it
// through the patched import.
HWND WINAPI NoDialog(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Without its window the program does not start: no message loop that
// nothing could end, no timer, no tray icon, no sound (the program then
// ends with exit code 0).
TEST_F(MainWindow, WithoutItsWindowTheProgramDoesNotStart) {
    void* real = PatchImport("CreateDialogParamA", reinterpret_cast<void*>(NoDialog));
    ASSERT_TRUE(real);
    fake.ResetCounts();
    fake.soundCalls.clear();
    bool started = StartVelmorant(GetModuleHandleA(nullptr));
    // The real function goes back before any expectation runs, so that whatever the checks find,
    // later tests can create their windows again.
    PatchImport("CreateDialogParamA", real);
    // Copied before the cleanup below sets the global to null, or the check for a null window
    // would prove nothing. The class is unregistered so that the next start can register the same
    // name.
    HWND window = mainWindow;
    UnregisterClassA(PRODUCT_NAME, GetModuleHandleA(nullptr));
    mainWindow = nullptr;
    EXPECT_FALSE(started);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(FindWindowA(PRODUCT_NAME, nullptr), nullptr);
    EXPECT_TRUE(fake.trayCalls.empty());
    EXPECT_TRUE(fake.soundCalls.empty());
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

// A paint only draws: in the tray it validates and asks no drive.
TEST_F(MainWindow, PaintWhileInTheTrayOnlyValidates) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Hidden windows have no update region, so the state is set directly
    // while the window can still be invalidated.
    inTray = 1;
    InvalidateRect(w, nullptr, TRUE);
    fake.ResetCounts();
    Send(WM_PAINT, 0, 0);
    RECT update;
    // GetUpdateRect returns zero when nothing is left to paint. A paint handler that returned
    // without validating would leave the region set, and the system would go on sending WM_PAINT.
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(Tip(), "Velmorant");
    EXPECT_TRUE(fake.trayCalls.empty());
    // The counters are indexed by letter from A:, so C: is entry 2.
    EXPECT_EQ(fake.queries['C' - 'A'], 0);
    // The flag was set by hand on a window that is really shown, so it is put back before the
    // window is torn down.
    inTray = 0;
}

// The context menus, read while they are open.
struct OpenMenu {
    std::vector<std::string> texts;  // "-" for a separator
    std::vector<UINT> ids;
    HWND foreground = nullptr;
    bool seen = false;
};
// A hook procedure gets no context of its own, so the result is reached through this pointer. It
// points to a local of ShowMenu and is null outside that call, which makes the hook ignore other
// menus.
OpenMenu* openMenu = nullptr;

// While a menu is open and idle, its owner is sent WM_ENTERIDLE with MSGF_MENU, which is the
// moment when all items are in place. The hook copies the items, then closes the menu, so that the
// send in ShowMenu can return. The parameters are looked at after the code check, because lParam
// is the message structure for HC_ACTION.
LRESULT CALLBACK WatchMenu(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->message == WM_ENTERIDLE && m->wParam == MSGF_MENU && openMenu &&
        !openMenu->seen) {
        // Set before the items are read, so that further idle messages for the same menu do not
        // add them a second time.
        openMenu->seen = true;
        openMenu->foreground = GetForegroundWindow();
        int count = GetMenuItemCount(popupMenu);
        for (int i = 0; i < count; ++i) {
            MENUITEMINFOA info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
            GetMenuItemInfoA(popupMenu, UINT(i), TRUE, &info);
            char text[128] = "";
            GetMenuStringA(popupMenu, UINT(i), text, sizeof text, MF_BYPOSITION);
            openMenu->texts.push_back((info.fType & MFT_SEPARATOR) ? "-" : text);
            openMenu->ids.push_back((info.fType & MFT_SEPARATOR) ? 0 : info.wID);
            // No item is expected to be checked or greyed. The mark added to the text makes the
            // later comparison fail and names the state in its output.
            if (!(info.fType & MFT_SEPARATOR) && (info.fState & (MFS_CHECKED | MFS_GRAYED)))
                openMenu->texts.back() += " (checked or greyed)";
        }
        EndMenu();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Ends a menu that the watch did not see, so a fault cannot hang the run.
void CALLBACK MenuTimeout(HWND, UINT, UINT_PTR, DWORD) {
    EndMenu();
}

// The send returns only when the menu has closed, either by the watch or by the five second timer;
// in the second case seen stays false. The hook covers this thread alone, and the pointer is
// cleared before the local it points to is copied out and gone.
OpenMenu ShowMenu(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    OpenMenu seen;
    openMenu = &seen;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchMenu, nullptr, GetCurrentThreadId());
    UINT_PTR timer = SetTimer(nullptr, 0, 5000, MenuTimeout);
    SendMessageA(w, message, wParam, lParam);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    openMenu = nullptr;
    return seen;
}

const char* const COMMON_ITEMS[] = {
    "-",
    "\x82\xA2\x82\xDC\x82\xB7\x82\xAE\x8D\x58\x90\x56\x28\x26\x52\x29",  // いますぐ更新(&R)
    "\xC4\xDE\xD7\xB2\xCC\xDE\x8F\xEE\x95\xF1\x82\xCC\x8D\x58\x90\x56\x28\x26\x44\x29",
    "-",
    "\x90\xDD\x92\xE8\x28\x26\x53\x29",  // 設定(&S)
    "-",
    "\xCD\xD9\xCC\xDF\x28\x26\x48\x29",  // ﾍﾙﾌﾟ(&H)
    "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1\x28\x26\x41\x29",
    "-",
    "\x8F\x49\x97\xB9\x28\x26\x45\x29",  // 終了(&E)
};
// Runs parallel to COMMON_ITEMS, entry for entry. Separators have id 0 because the watch records 0
// for them, whatever id the menu gives them.
const UINT COMMON_IDS[] = {0, IDM_REFRESH_NOW, IDM_RESCAN, 0, IDM_SETTINGS, 0, IDM_HELP, IDM_ABOUT, 0, IDM_EXIT};

// A menu must have its own first item followed by the ten common ones, so 11 in all. The size is
// asserted before anything is indexed, and a failure returns from this helper only, which is why
// its callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ExpectMenu(const OpenMenu& m, const char* first, UINT firstId) {
    ASSERT_TRUE(m.seen) << "the menu did not open";
    ASSERT_EQ(m.texts.size(), 11u);
    EXPECT_EQ(m.texts[0], first);
    EXPECT_EQ(m.ids[0], firstId);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i + 1);
        EXPECT_EQ(m.texts[i + 1], COMMON_ITEMS[i]);
        EXPECT_EQ(m.ids[i + 1], COMMON_IDS[i]);
    }
}

TEST_F(MainWindow, ContextMenusOfferTheirOwnFirstItemAndRemoveItAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(COMMON_ITEMS[1], "いますぐ更新(&R)");
    EXPECT_STREQ(COMMON_ITEMS[2], "ﾄﾞﾗｲﾌﾞ情報の更新(&D)");
    EXPECT_STREQ(COMMON_ITEMS[7], "ﾊﾞｰｼﾞｮﾝ情報(&A)");
    ASSERT_EQ(GetMenuItemCount(popupMenu), 10);
    // The first item is put into the shared menu when it opens and taken out when it closes. The
    // second round would show 12 items, or the other menu's first item, if one had been left
    // behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        OpenMenu client = ShowMenu(w, WM_RBUTTONDOWN, 0, MAKELPARAM(50, 20));
        ASSERT_NO_FATAL_FAILURE(
            ExpectMenu(client, "\x83\x67\x83\x8C\x83\x43\x82\xC9\x8A\x69\x94\x5B\x28\x26\x48\x29", IDM_TO_TRAY));
        EXPECT_EQ(client.texts[0], "トレイに格納(&H)");
        EXPECT_EQ(GetMenuItemCount(popupMenu), 10);

        OpenMenu tray = ShowMenu(w, WM_TRAYICON, 1, WM_RBUTTONDOWN);
        ASSERT_NO_FATAL_FAILURE(ExpectMenu(
            tray, "\x83\x45\x83\x43\x83\x93\x83\x68\x83\x45\x82\xCC\x95\x5C\x8E\xA6\x28\x26\x53\x29", IDM_SHOW_WINDOW));
        EXPECT_EQ(tray.texts[0], "ウインドウの表示(&S)");
        EXPECT_EQ(GetMenuItemCount(popupMenu), 10);
    }
    // The tray menu is offered while hidden too.
    Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    OpenMenu hidden = ShowMenu(w, WM_TRAYICON, 1, WM_RBUTTONDOWN);
    ASSERT_NO_FATAL_FAILURE(ExpectMenu(hidden, "ウインドウの表示(&S)", IDM_SHOW_WINDOW));
    EXPECT_EQ(GetMenuItemCount(popupMenu), 10);
}

TEST_F(MainWindow, TrayMenuMakesTheWindowForegroundAndWakesItAfterwards) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND other = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    // Another window is in front first, so that finding w in front while the menu is open proves
    // that the tray handling put it there. A popup menu closes on a click elsewhere only when its
    // owner is the foreground window.
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    PumpMessages();
    OpenMenu tray = ShowMenu(w, WM_TRAYICON, 1, WM_RBUTTONDOWN);
    ASSERT_TRUE(tray.seen);
    EXPECT_EQ(tray.foreground, w);
    bool woken = false;
    MSG msg;
    // Looks for the WM_NULL posted after the menu has closed, the usual way to make the window's
    // thread switch tasks so that the next menu does not vanish at once. The queue was emptied
    // before the menu opened, so older messages do not count.
    while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE))
        woken = woken || msg.message == WM_NULL;
    EXPECT_TRUE(woken);
    DestroyWindow(other);
}

TEST_F(MainWindow, DestructionSavesThePlaceRemovesTheIconStopsTheSoundAndQuits) {
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 10 * MB);  // low: the alert sounds, looping
    WriteDwordSetting("WavLoop", 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    Send(WM_COMMAND, IDM_REFRESH_NOW, 0);
    ASSERT_FALSE(fake.soundCalls.empty());
    ASSERT_FALSE(fake.soundCalls.back().null);
    ASSERT_TRUE(fake.soundCalls.back().flags & SND_LOOP);
    fake.soundCalls.clear();
    fake.trayCalls.clear();
    // Deleted while the window is still open, so that the four values found afterwards must have
    // been written by its destruction.
    DeleteSettingsKey();

    DestroyWindow(w);

    ASSERT_EQ(fake.soundCalls.size(), 1u) << "the sound must be stopped once";
    EXPECT_TRUE(fake.soundCalls[0].null);
    EXPECT_EQ(fake.soundCalls[0].flags, DWORD(SND_PURGE));
    ASSERT_EQ(fake.trayCalls.size(), 1u);
    EXPECT_EQ(fake.trayCalls[0].request, DWORD(NIM_DELETE));
    for (const char* name : {"Top", "Left", "Bottom", "Right"})
        EXPECT_TRUE(ReadSetting(name).present) << name;
    MSG msg;
    // The quit message is taken out of the queue, not just looked at. Left there, it would reach
    // the message loops of the tests that follow on this thread.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

// The program's message box, found from another thread while it is open.
struct MessageBoxSeen {
    bool found = false;
    std::string title, text;
    HICON icon = nullptr;
    HWND owner = nullptr;
};

// Called for each top-level window of the thread; TRUE goes on to the next one and FALSE ends the
// search. The class #32770 is that of the system's dialogs, message boxes included. Everything is
// read before the OK goes out, because the box is gone afterwards, and the OK is posted so that
// this thread does not wait for the box to close.
BOOL CALLBACK InspectMessageBox(HWND box, LPARAM data) {
    char name[16] = "";
    GetClassNameA(box, name, sizeof name);
    if (lstrcmpA(name, "#32770") != 0 || !IsWindowVisible(box))
        return TRUE;
    MessageBoxSeen* s = reinterpret_cast<MessageBoxSeen*>(data);
    char text[512] = "";
    GetWindowTextA(box, text, sizeof text);
    s->title = text;
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the message's static
    s->text = text;
    s->icon = HICON(SendDlgItemMessageA(box, 0x440, STM_GETICON, 0, 0));
    s->owner = GetWindow(box, GW_OWNER);
    s->found = true;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return FALSE;
}

// Looks every 50 ms until a box is found or the time is up; after a timeout found is still false.
// It has to run on a different thread from the one it watches, because that one is blocked in the
// message box.
MessageBoxSeen CloseMessageBoxOf(DWORD thread, DWORD timeoutMs) {
    MessageBoxSeen seen;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs && !seen.found) {
        Sleep(50);
        EnumThreadWindows(thread, InspectMessageBox, reinterpret_cast<LPARAM>(&seen));
    }
    return seen;
}

bool WaitUntilFile(const std::string& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
    Sleep(200);  // let the copy finish
    return true;
}

// Keeps the path up to and including the last backslash: for C:\t\x.exe, rfind gives 4 and the
// first 5 characters remain. Without a backslash, npos + 1 is 0 and the bare name is returned.
std::string FileBesideTheProgram(const char* name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.rfind('\\') + 1) + name;
}

const char HELP_MISSING[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x20\x72\x65\x61\x64\x6D\x65\x2E\x68\x74\x6D\x6C\x20\x82\xAA\x8C\xA9\x82"
    "\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\x0A\x82\xB1\x82\xCC\x83\x76\x83\x8D\x83\x4F\x83\x89"
    "\x83\x80\x82\xC6\x93\xAF\x82\xB6\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xC9\x82\xC8\x82\xAF\x82\xEA\x82\xCE"
    "\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";

// A message box holds up the send until someone closes it, so a second thread finds it, reads it
// and presses OK. When no box is expected, the watcher still waits out the whole of waitMs before
// it reports found as false. The result is read after the join, so the two threads do not touch it
// at the same time.
MessageBoxSeen AskForHelp(HWND w, DWORD waitMs) {
    // Taken here because inside the lambda the same call would give the watcher's own thread,
    // which has no windows.
    DWORD ui = GetCurrentThreadId();
    MessageBoxSeen seen;
    std::atomic<bool> done(false);
    std::thread watcher([&] {
        seen = CloseMessageBoxOf(ui, waitMs);
        done = true;
    });
    SendMessageA(w, WM_COMMAND, IDM_HELP, 0);
    // Keep serving the watcher's requests until it is done.
    while (!done) {
        PumpMessages();
        Sleep(10);
    }
    watcher.join();
    return seen;
}

TEST_F(MainWindow, HelpWithoutTheDocumentSaysWhereItMustBe) {
    std::string readme = FileBesideTheProgram("readme.html");
    if (GetFileAttributesA(readme.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << readme << " exists beside the test program";
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(HELP_MISSING, "ファイル readme.html が見つかりません。\nこのプログラムと同じフォルダになければなりません。");
    MessageBoxSeen seen = AskForHelp(w, 10000);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "\x83\x77\x83\x8B\x83\x76");
    EXPECT_EQ(seen.title, "ヘルプ");
    EXPECT_EQ(seen.text, HELP_MISSING);
    // The system's icons are shared, so loading one again gives the same handle and a plain
    // comparison is enough.
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_INFORMATION));
    EXPECT_EQ(seen.owner, w);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(inTray, 0);
    EXPECT_EQ(Rows(), 2);
}

// Returns an empty string when the file cannot be opened. Write sharing lets it open a file that
// another process still holds for writing. A successful read of 0 bytes marks the end of the file.
std::string ReadFileText(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

TEST_F(MainWindow, HelpWithTheDocumentHasTheShellOpenItAndShowsNoMessage) {
    std::string readme = FileBesideTheProgram("readme.html");
    if (GetFileAttributesA(readme.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << readme << " exists beside the test program";
    std::string marker = FileBesideTheProgram("readme-opened.txt");
    // A marker left by an earlier run would make the wait below succeed at once, without the page
    // having been opened.
    DeleteFileA(marker.c_str());
    PageAssociation association(marker);
    ASSERT_TRUE(association.ok());
    // CREATE_NEW fails when the file already exists, so the test cannot overwrite a document that
    // is not its own.
    HANDLE file = CreateFileA(readme.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char page[] = "<html><body>Velmorant</body></html>";
    DWORD written;
    // The count leaves out the terminating zero of the array, so that the text copied by the
    // association can equal page as a string.
    WriteFile(file, page, sizeof page - 1, &written, nullptr);
    CloseHandle(file);
    ASSERT_NO_FATAL_FAILURE(Start());
    MessageBoxSeen seen = AskForHelp(w, 3000);
    // The shell starts the associated program separately, so the marker may appear well after the
    // help command has returned. The page must stay in place until then, which is why it is
    // deleted after the wait and before the expectations.
    bool opened = WaitUntilFile(marker, 15000);
    std::string copied = ReadFileText(marker);
    DeleteFileA(marker.c_str());
    DeleteFileA(readme.c_str());
    EXPECT_FALSE(seen.found) << seen.title << ": " << seen.text;
    EXPECT_TRUE(opened);
    EXPECT_EQ(copied, page);
}

const char HELP_NOT_OPENED[] =
    "\x72\x65\x61\x64\x6D\x65\x2E\x68\x74\x6D\x6C\x20\x82\xF0\x8A\x4A"
    "\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";

// The page is in its place but nothing can show it: the user is told it
// could not be opened, not sent looking for a file that is there.
TEST_F(MainWindow, HelpWithTheDocumentButNoProgramForPagesSaysItCouldNotBeOpened) {
    std::string readme = FileBesideTheProgram("readme.html");
    if (GetFileAttributesA(readme.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << readme << " exists beside the test program";
    NoProgramForPages noProgram;
    ASSERT_TRUE(noProgram.ok());
    HANDLE file = CreateFileA(readme.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // An empty page is enough here, since nothing is going to read it; it has to exist so that the
    // missing file message does not apply.
    CloseHandle(file);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(HELP_NOT_OPENED, "readme.html を開けませんでした。");
    MessageBoxSeen seen = AskForHelp(w, 10000);
    DeleteFileA(readme.c_str());
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "\x83\x47\x83\x89\x81\x5B");  // エラー
    EXPECT_EQ(seen.text, HELP_NOT_OPENED);
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_ERROR));
    EXPECT_EQ(seen.owner, w);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Rows(), 2);
}

std::string Show(const RECT& r) {
    return testing::PrintToString(std::vector<LONG>{r.left, r.top, r.right, r.bottom});
}

TEST_F(MainWindow, RescansMoveAndSizeTheWindowWithoutTakingTheKeyboard) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool throughRefresh;  // a refresh's own request for a pending rescan
    } cases[] = {
        {"device change", WM_DEVICECHANGE, 0x0007, false},
        {"device arrival", WM_DEVICECHANGE, 0x8000, false},
        {"the rescan command", WM_COMMAND, IDM_RESCAN, false},
        {"the refresh's pending rescan", 0, 0, true},
    };
    TypingWindow other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        fake.RemoveDrive('E');
        ASSERT_NO_FATAL_FAILURE(Start(0xFF));
        ASSERT_EQ(Rows(), 2);
        RECT before;
        GetWindowRect(w, &before);
        ASSERT_TRUE(other.TakeTheKeyboard());
        fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
        // This row sends no message of its own. It marks a rescan as pending and lets a refresh
        // carry it out, with the started ShowFlag of 0xFF.
        if (c.throughRefresh) {
            rescanPending = 1;
            Send(WM_COMMAND, IDM_REFRESH_NOW, 0);
        } else {
            Send(c.message, c.wParam, 0);
        }
        // A device change rescans once the notifications have been quiet.
        EXPECT_TRUE(PumpUntil([&] { return Rows() == 3; }, 3000));
        RECT after;
        GetWindowRect(w, &after);
        EXPECT_EQ(after.bottom, before.bottom) << Show(after);
        // One more row makes the window 30 higher, and with the bottom edge fixed all of it goes
        // to the top: a window from 600 to 660 would then reach from 570 to 660.
        EXPECT_EQ(after.top, before.top - 30) << Show(after);
        EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_TRUE(other.HasTheKeyboard()) << "the rescan took the keyboard";
        app.reset();
    }
}

// The default corner for n rows, above the taskbar.
RECT DefaultPlace(int rows) {
    return KeepOnWorkArea(DefaultWindowRect(CurrentMetrics(BASE_DPI), rows), WorkAreaOf(mainWindow));
}

// The system's displays changed: a window that no monitor shows any more
// goes to the default place for its rows, and one partly off the work area
// comes onto it, at once when it is shown and when it comes back from the
// tray; one that is still on the work area stays where the user put it.
TEST_F(MainWindow, DisplayChangeBringsAWindowOutOfReachBackToTheDefaultPlace) {
    // DEFAULT is the default corner for the row count, while MOVED_ON is the placed rectangle
    // shifted by KeepOnWorkArea. For the window at 900, 100 that means coming in from the right
    // edge and not jumping to the corner.
    enum Place { STAYS, DEFAULT, MOVED_ON };
    // The shell tells of a new work area (set after a display change, or
    // a taskbar moved) with the same effect; other settings leave the
    // window alone.
    const UINT DISPLAY = WM_DISPLAYCHANGE, SETTING = WM_SETTINGCHANGE;
    struct Case {
        const char* what;
        int x, y;
        bool inTray;
        UINT message;
        WPARAM wParam;
        Place place;
    } cases[] = {
        {"wholly beyond the screen", 3000, 2000, false, DISPLAY, 32, DEFAULT},
        {"only its corner on the screen", 1000, 740, false, DISPLAY, 32, MOVED_ON},
        {"partly past the right edge", 900, 100, false, DISPLAY, 32, MOVED_ON},
        {"above and left of the screen", -400, -300, false, DISPLAY, 32, DEFAULT},
        {"on the screen", 100, 50, false, DISPLAY, 32, STAYS},
        {"hidden beyond the screen", 3000, 2000, true, DISPLAY, 32, DEFAULT},
        {"hidden partly above the screen", 300, -20, true, DISPLAY, 32, MOVED_ON},
        {"hidden on the screen", 100, 50, true, DISPLAY, 32, STAYS},
        {"new work area, over the taskbar", 300, 740, false, SETTING, SPI_SETWORKAREA, MOVED_ON},
        {"new work area, wholly beyond", 3000, 2000, false, SETTING, SPI_SETWORKAREA, DEFAULT},
        {"new work area, hidden partly off", 900, 100, true, SETTING, SPI_SETWORKAREA, MOVED_ON},
        {"new work area, on the screen", 100, 50, false, SETTING, SPI_SETWORKAREA, STAYS},
        {"another setting, over the taskbar", 300, 740, false, SETTING, SPI_SETDESKWALLPAPER, STAYS},
    };
    TypingWindow other;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Rows(), 2);
        RECT r;
        GetWindowRect(w, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        const RECT placed = {c.x, c.y, c.x + width, c.y + height};
        SetWindowPos(w, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(w, &r);
        // Makes sure that the system has left the window exactly where the case wants it; a start
        // place that had been corrected would make the outcome meaningless.
        ASSERT_TRUE(EqualRect(&r, &placed)) << Show(r);
        if (c.inTray)
            Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(other.TakeTheKeyboard());
        // WM_DISPLAYCHANGE carries the colour depth in wParam and the screen's width and height in
        // lParam. The real display does not change, so the program has to judge the place by the
        // work area it finds.
        Send(c.message, c.wParam, c.message == DISPLAY ? MAKELPARAM(1024, 768) : 0);
        PumpMessages();
        // A window in the tray must stay hidden and leave the keyboard alone when the displays
        // change. Its new place can be checked only after the double-click has brought it back.
        if (c.inTray) {
            EXPECT_EQ(inTray, 1);
            EXPECT_FALSE(IsWindowVisible(w));
            EXPECT_TRUE(other.HasTheKeyboard());
            DoubleClickTray();
            ASSERT_TRUE(IsWindowVisible(w));
        } else {
            EXPECT_TRUE(other.HasTheKeyboard()) << "the new place took the keyboard";
        }
        RECT expected = c.place == STAYS ? placed : c.place == MOVED_ON ? KeepOnWorkArea(placed, WorkAreaOf(w))
                                                                        : DefaultPlace(2);
        GetWindowRect(w, &r);
        EXPECT_TRUE(EqualRect(&r, &expected)) << Show(r) << " instead of " << Show(expected);
        EXPECT_EQ(Rows(), 2);
        EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        app.reset();
    }
}

// The place is checked once, at the first restore after the displays
// changed: a later trip to the tray leaves the window where the user has
// put it since, even with only its corner on the screen.
TEST_F(MainWindow, OnlyTheRestoreAfterADisplayChangeChecksThePlace) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetWindowPos(w, nullptr, 3000, 2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Send(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    DoubleClickTray();
    RECT r, expected = DefaultPlace(2);
    GetWindowRect(w, &r);
    ASSERT_TRUE(EqualRect(&r, &expected)) << Show(r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The same kind of place that a display change would correct, but now set after the check has
    // been used up. The second trip to the tray comes without another display change, so the
    // rectangle must come back unaltered.
    const RECT dragged = {1000, 740, 1000 + width, 740 + height};
    SetWindowPos(w, nullptr, dragged.left, dragged.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    DoubleClickTray();
    ASSERT_TRUE(IsWindowVisible(w));
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &dragged)) << Show(r) << " instead of " << Show(dragged);
}

// Minimized in the taskbar (not hidden in the tray) at a display change,
// the window is placed by the same rule when it is restored, by the
// system's restore as by a double-click on the tray icon.
TEST_F(MainWindow, AWindowMinimizedAtADisplayChangeIsPlacedWhenItComesBack) {
    struct Case {
        const char* what;
        int x, y;
        bool byTrayIcon;
        bool moved;
    } cases[] = {
        {"beyond the screen, the system's restore", 3000, 2000, false, true},
        {"beyond the screen, the tray icon", 3000, 2000, true, true},
        {"on the screen", 100, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        SetWindowPos(w, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT placed;
        // Read while the window still has its normal size, because GetWindowRect on a minimized
        // window gives the place of its minimized form.
        GetWindowRect(w, &placed);
        Send(WM_SYSCOMMAND, SC_MINIMIZE | 1, 0);  // minimizes without going to the tray
        ASSERT_TRUE(IsIconic(w));
        ASSERT_EQ(inTray, 0);
        Send(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
        PumpMessages();
        EXPECT_TRUE(IsIconic(w));
        if (c.byTrayIcon)
            DoubleClickTray();
        else
            ShowWindow(w, SW_RESTORE);
        ASSERT_FALSE(IsIconic(w));
        RECT r, expected = c.moved ? DefaultPlace(2) : placed;
        GetWindowRect(w, &r);
        EXPECT_TRUE(EqualRect(&r, &expected)) << Show(r) << " instead of " << Show(expected);
        EXPECT_EQ(Rows(), 2);
        app.reset();
    }
}

// The folder usage dialogs that the window asked for, refused at their
// creation so that no scan runs: the hoverIndex each was asked with.
std::vector<int>* foldersAsked = nullptr;

// A CBT hook that returns a nonzero value for HCBT_CREATEWND stops the window from being created.
// The filter lets through everything except dialogs owned by the main window, and the recorded
// hoverIndex tells which drive the folders were asked for.
LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && foldersAsked && CreatesDialogOwnedBy(lParam, mainWindow)) {
        foldersAsked->push_back(hoverIndex);
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct Mouse {
    UINT message;
    WPARAM keys;
    int x, y;
};

// Bars: C: on lines 12 to 28, D: on lines 42 to 58.
const Mouse OVER_C = {WM_MOUSEMOVE, 0, 100, 20};
// MK_LBUTTON in wParam says that the button is down during the move. By that the program can tell
// a drag from a move made after the button was let go somewhere else.
const Mouse HELD_OVER_C = {WM_MOUSEMOVE, MK_LBUTTON, 100, 20};
const Mouse HELD_OVER_D = {WM_MOUSEMOVE, MK_LBUTTON, 100, 50};
const Mouse HELD_BESIDE = {WM_MOUSEMOVE, MK_LBUTTON, 100, 5};
const Mouse BESIDE = {WM_MOUSEMOVE, 0, 100, 5};
const Mouse PRESS_C = {WM_LBUTTONDOWN, MK_LBUTTON, 100, 20};
const Mouse PRESS_BESIDE = {WM_LBUTTONDOWN, MK_LBUTTON, 100, 5};
const Mouse RELEASE_C = {WM_LBUTTONUP, 0, 100, 20};
const Mouse RELEASE_D = {WM_LBUTTONUP, 0, 100, 50};

// The expected number 2 is C: counted from A: as 0. An entry in the list needs a press and a
// release over the same bar. A move that arrives without the button held shows that the release
// happened outside the window, so the earlier press no longer counts.
TEST_F(MainWindow, FoldersOpenOnlyForAReleaseOverTheBarThatWasPressed) {
    struct Case {
        const char* what;
        bool fromTray;  // the window comes back from the tray by a double-click first
        std::vector<Mouse> input;
        std::vector<int> opened;
    } cases[] = {
        {"a click on a bar", false, {OVER_C, PRESS_C, RELEASE_C}, {2}},
        {"pressed, moved off and back while held", false, {OVER_C, PRESS_C, HELD_BESIDE, HELD_OVER_C, RELEASE_C}, {2}},
        {"a release without a press", false, {HELD_OVER_C, RELEASE_C}, {}},
        {"the second release of a double-click on the tray icon", true, {HELD_OVER_C, RELEASE_C}, {}},
        {"pressed on one bar, released on the other", false, {OVER_C, PRESS_C, HELD_OVER_D, RELEASE_D}, {}},
        {"pressed beside the bars, released on one", false, {BESIDE, PRESS_BESIDE, HELD_OVER_C, RELEASE_C}, {}},
        {"pressed, released outside the window, back without the button",
         false, {OVER_C, PRESS_C, HELD_BESIDE, BESIDE, OVER_C, RELEASE_C}, {}},
        {"a second release after a click", false, {OVER_C, PRESS_C, RELEASE_C, RELEASE_C}, {2}},
        {"two clicks", false, {OVER_C, PRESS_C, RELEASE_C, PRESS_C, RELEASE_C}, {2, 2}},
    };
    std::vector<int> asked;
    foldersAsked = &asked;
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseDialogs, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Rows(), 2);
        if (c.fromTray) {
            Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
            DoubleClickTray();
            ASSERT_TRUE(IsWindowVisible(w));
        }
        // Cleared after the trip through the tray, so that the list holds what the mouse input of
        // this case has opened.
        asked.clear();
        for (const Mouse& m : c.input)
            Send(m.message, m.keys, MAKELPARAM(m.x, m.y));
        EXPECT_EQ(asked, c.opened);
        EXPECT_EQ(openDialog, nullptr);
        app.reset();
    }
    // The hook goes before the pointer is cleared, and both before asked goes out of scope, so the
    // hook cannot write to a list that no longer exists.
    UnhookWindowsHookEx(hook);
    foldersAsked = nullptr;
}

// The same steps as the end of the run, at the end of the session: the
// system ends the process without destroying the window.
TEST_F(MainWindow, EndOfSessionSavesThePlaceRemovesTheIconAndStopsTheSound) {
    struct Case {
        const char* what;
        WPARAM ending;
        bool inTray;
    } cases[] = {
        {"session ends, window shown", TRUE, false},
        {"session ends, window in the tray", TRUE, true},
        {"session goes on", FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case saved its place when its window ended. With those values still there,
        // the case in which the session goes on would find Left present and fail.
        DeleteSettingsKey();
        ResetProgramState();
        // D: is low, so the alert blinks and sounds.
        fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 10 * MB);
        ASSERT_NO_FATAL_FAILURE(Start());
        // Confirms that the alert is running, so that there is a sound and a blink for the end of
        // the session to stop.
        ASSERT_EQ(alertPhase, 1);
        SetWindowPos(w, nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT placed;
        // Read before the window goes to the tray: the saved place must be this one, whether the
        // window is shown or hidden when the session ends.
        GetWindowRect(w, &placed);
        if (c.inTray)
            Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        fake.ResetCounts();
        Send(WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF);

        EXPECT_TRUE(IsWindow(w));
        MSG quit;
        EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
        bool removed = false;
        for (const TrayCall& call : fake.trayCalls)
            removed = removed || call.request == NIM_DELETE;
        bool stopped = false;
        for (const SoundCall& call : fake.soundCalls)
            stopped = stopped || call.null;
        if (c.ending) {
            // The settings hold the edges as DWORDs. The cast back to LONG restores negative ones,
            // so a stored 0xFFFFFFFF compares as -1.
            EXPECT_EQ(LONG(ReadSetting("Left").dword()), placed.left);
            EXPECT_EQ(LONG(ReadSetting("Top").dword()), placed.top);
            EXPECT_EQ(LONG(ReadSetting("Right").dword()), placed.right);
            EXPECT_EQ(LONG(ReadSetting("Bottom").dword()), placed.bottom);
            EXPECT_TRUE(removed);
            EXPECT_TRUE(stopped);
            // Neither the refresh nor the blink runs on to bring them back.
            EXPECT_FALSE(KillTimer(w, TIMER_REFRESH));
            EXPECT_FALSE(KillTimer(w, TIMER_BLINK));
        } else {
            EXPECT_FALSE(ReadSetting("Left").present);
            EXPECT_FALSE(removed);
            EXPECT_FALSE(stopped);
            // A nonzero result means that the refresh timer was still there: when the session goes
            // on after all, the program must go on too.
            EXPECT_TRUE(KillTimer(w, TIMER_REFRESH));
        }
        app.reset();
        fake.RemoveDrive('D');
    }
}

}  // namespace
