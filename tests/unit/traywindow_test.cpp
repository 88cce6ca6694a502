// The main window's side of the tray: adding the icon again after the
// notification area was rebuilt, the tray callback and the tray menu.
#include <gtest/gtest.h>
#include <string>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "res/resource.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/drive_rows.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/main_window_test.h"
#include "tests/support/settings_registry.h"

namespace {

class TrayWindowTest : public MainWindowTest {
protected:
    const TrayCall& LastTrayCall() const { return fake.trayCalls.back(); }
    // An add of the application icon with the product name, as at start.
    static void ExpectAdd(const TrayCall& add) {
        EXPECT_EQ(add.request, DWORD(NIM_ADD));
        EXPECT_EQ(add.record.cbSize, 88u);
        EXPECT_EQ(add.record.hWnd, mainWindow);
        EXPECT_EQ(add.record.uID, 1u);
        EXPECT_EQ(add.record.uFlags, 7u);
        EXPECT_EQ(add.record.uCallbackMessage, 0x8064u);
        EXPECT_EQ(add.record.hIcon, appIcon);
        EXPECT_STREQ(add.record.szTip, "Velmorant");
    }
    static void ToTray() { SendMessageA(mainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
    static bool Shown() { return IsWindowVisible(mainWindow) && !IsIconic(mainWindow); }
};

TEST_F(TrayWindowTest, RebuiltNotificationAreaGetsTheIconBackInEveryState) {
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    enum State { SHOWN, IN_TRAY, ALERT_IN_TRAY };
    struct Row {
        const char* name;
        UINT message;
        State state;
    } rows[] = {
        {"fixed number, shown", WM_TRAY_READD, SHOWN},
        {"fixed number, in the tray", WM_TRAY_READD, IN_TRAY},
        {"fixed number, alert", WM_TRAY_READD, ALERT_IN_TRAY},
        {"TaskbarCreated, shown", taskbarCreated, SHOWN},
        {"TaskbarCreated, in the tray", taskbarCreated, IN_TRAY},
        {"TaskbarCreated, alert", taskbarCreated, ALERT_IN_TRAY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, r.state == ALERT_IN_TRAY ? 10 * MB : 60 * MB);
        MainWindowFixture app;
        ASSERT_TRUE(app.started());
        if (r.state != SHOWN) {
            ToTray();
            SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
            SettleDrives(mainWindow);  // the refresh's answers
            ASSERT_EQ(std::string(trayData.szTip), "C:    " + std::string(r.state == ALERT_IN_TRAY ? "10" : "60") +
                                                       "MB/  100MB");
        }
        if (r.state == ALERT_IN_TRAY) {
            ASSERT_EQ(alertPhase, 1);
            SendMessageA(mainWindow, WM_TIMER, TIMER_BLINK, 0);
            ASSERT_EQ(trayData.hIcon, TrayWarningIcon());
        }
        const std::string tip = trayData.szTip;  // the tip the lost icon showed
        fake.ResetCounts();
        EXPECT_EQ(SendMessageA(mainWindow, r.message, 0, 0), 0);
        ASSERT_EQ(fake.trayCalls.size(), 1u);
        ExpectAdd(LastTrayCall());
        // The mode and the alert go on as they were.
        EXPECT_EQ(inTray, r.state == SHOWN ? 0 : 1);
        EXPECT_EQ(alertPhase, r.state == ALERT_IN_TRAY ? 2 : 0);
        if (r.state == ALERT_IN_TRAY) {
            // The blinking goes on where it was.
            SendMessageA(mainWindow, WM_TIMER, TIMER_BLINK, 0);
            EXPECT_EQ(LastTrayCall().record.hIcon, appIcon);
            SendMessageA(mainWindow, WM_TIMER, TIMER_BLINK, 0);
            EXPECT_EQ(LastTrayCall().record.hIcon, TrayWarningIcon());
        }
        // The new icon carries the product name: the next refresh sends
        // its tip although the text is the one sent before; the one after
        // that sends nothing.
        for (int refresh = 0; refresh < 2; ++refresh) {
            SCOPED_TRACE(refresh == 0 ? "first refresh after the add" : "second refresh");
            fake.ResetCounts();
            SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
            SettleDrives(mainWindow);  // the refresh's answers
            int tips = 0;
            for (const TrayCall& call : fake.trayCalls) {
                EXPECT_EQ(call.request, DWORD(NIM_MODIFY));
                if (call.record.uFlags == NIF_TIP) {
                    ++tips;
                    EXPECT_EQ(std::string(call.record.szTip), tip);
                }
            }
            EXPECT_EQ(tips, refresh == 0 ? 1 : 0);
        }
    }
}

// No notification area at start-up: the add is tried again at each
// refresh, and until it succeeds the minimize command leaves the window
// shown, since a hidden window without an icon could not be reached.
TEST_F(TrayWindowTest, RefusedAddIsRetriedAtEachRefreshAndTheWindowStaysShownMeanwhile) {
    fake.refusedTrayRequests = (1u << NIM_ADD) | (1u << NIM_MODIFY);
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    ASSERT_EQ(fake.trayCalls.front().request, DWORD(NIM_ADD));
    EXPECT_EQ(trayIconAdded, 0);
    auto Adds = [&] {
        int adds = 0;
        for (const TrayCall& call : fake.trayCalls)
            adds += call.request == NIM_ADD;
        return adds;
    };
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } refreshes[] = {
        {"timed refresh", WM_TIMER, TIMER_REFRESH},
        {"refresh command", WM_COMMAND, IDM_REFRESH_NOW},
    };
    for (const auto& r : refreshes) {
        SCOPED_TRACE(r.name);
        fake.ResetCounts();
        SendMessageA(mainWindow, r.message, r.wParam, 0);
        SettleDrives(mainWindow);  // the refresh's answers
        EXPECT_EQ(Adds(), 1);
        EXPECT_EQ(trayIconAdded, 0);
        ToTray();
        EXPECT_TRUE(Shown());
        EXPECT_EQ(inTray, 0);
        SendMessageA(mainWindow, WM_COMMAND, IDM_TO_TRAY, 0);
        EXPECT_TRUE(Shown());
        EXPECT_EQ(inTray, 0);
    }

    // The notification area is back: one add, the paint's tip after it,
    // and the minimize command hides the window again.
    fake.refusedTrayRequests = 0;
    fake.ResetCounts();
    SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SettleDrives(mainWindow);  // the refresh's answers
    ASSERT_EQ(fake.trayCalls.size(), 2u);
    EXPECT_EQ(fake.trayCalls[0].request, DWORD(NIM_ADD));
    EXPECT_EQ(fake.trayCalls[0].record.uFlags, 7u);
    EXPECT_EQ(fake.trayCalls[1].request, DWORD(NIM_MODIFY));
    EXPECT_EQ(fake.trayCalls[1].record.uFlags, UINT(NIF_TIP));
    EXPECT_EQ(trayIconAdded, 1);
    fake.ResetCounts();
    SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SettleDrives(mainWindow);  // the refresh's answers
    EXPECT_EQ(Adds(), 0);
    ToTray();
    EXPECT_FALSE(IsWindowVisible(mainWindow));
    EXPECT_EQ(inTray, 1);
}

TEST_F(TrayWindowTest, DoubleClickAndShowCommandBringTheWindowBack) {
    struct Row {
        const char* name;
        bool viaMenuCommand;
        bool hidden;
        DWORD showFlag;
        int rescanBefore, rescanAfter;
    } rows[] = {
        {"double-click, hidden", false, true, 0x7F, 0, 0},
        {"double-click, shown", false, false, 0x7F, 0, 0},
        {"menu command, hidden", true, true, 0x7F, 0, 0},
        {"menu command, shown", true, false, 0x7F, 0, 0},
        // A pending rescan is done as the window comes back from the tray,
        // whether not-ready drives are hidden or shown; a window that was
        // shown only blinks.
        {"double-click, hidden, rescan due, not-ready hidden", false, true, 0xFF, 1, 0},
        {"menu command, hidden, rescan due, not-ready shown", true, true, 0x7F, 1, 0},
        {"double-click, shown, rescan due, not-ready shown", false, false, 0x7F, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ResetProgramState();
        WriteDwordSetting("ShowFlag", r.showFlag);
        MainWindowFixture app;
        ASSERT_TRUE(app.started());
        if (r.hidden) {
            ToTray();
            ASSERT_FALSE(IsWindowVisible(mainWindow));
            ASSERT_EQ(inTray, 1);
        }
        rescanPending = r.rescanBefore;
        fake.ResetCounts();
        if (r.viaMenuCommand)
            SendMessageA(mainWindow, WM_COMMAND, IDM_SHOW_WINDOW, 0);
        else
            SendMessageA(mainWindow, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
        PumpMessages();
        EXPECT_TRUE(Shown());
        EXPECT_EQ(inTray, 0);
        EXPECT_EQ(rescanPending, r.rescanAfter);
        // The icon stays; restoring asks nothing of the shell.
        for (const TrayCall& call : fake.trayCalls)
            EXPECT_NE(call.request, DWORD(NIM_DELETE));
    }
}

TEST_F(TrayWindowTest, OtherTrayCallbacksLeaveTheWindowHidden) {
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    ToTray();
    const struct {
        WPARAM id;
        LPARAM mouse;
    } rows[] = {{2, WM_LBUTTONDBLCLK}, {0, WM_LBUTTONDBLCLK}, {1, WM_LBUTTONDOWN}, {1, WM_LBUTTONUP},
                {1, WM_MOUSEMOVE}, {1, WM_RBUTTONUP}, {1, WM_RBUTTONDBLCLK}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << ", mouse 0x" << std::hex << r.mouse);
        EXPECT_EQ(SendMessageA(mainWindow, WM_TRAYICON, r.id, r.mouse), 0);
        EXPECT_FALSE(IsWindowVisible(mainWindow));
        EXPECT_EQ(inTray, 1);
    }
}

// While the tray menu is open: what it shows, and a choice made with the
// keyboard.
struct MenuProbe {
    std::string firstItem;
    UINT firstId = 0;
    int items = 0;
    bool foreground = false;
    bool choose = false;  // pick the first item, else close the menu
    bool done = false;
};
MenuProbe* probe = nullptr;

void CALLBACK ProbeMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (probe->done)
        return;
    probe->done = true;
    char text[64] = "";
    GetMenuStringA(popupMenu, 0, text, sizeof text, MF_BYPOSITION);
    probe->firstItem = text;
    probe->firstId = GetMenuItemID(popupMenu, 0);
    probe->items = GetMenuItemCount(popupMenu);
    probe->foreground = GetForegroundWindow() == mainWindow;
    if (probe->choose) {
        PostMessageA(mainWindow, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(mainWindow, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        EndMenu();
    }
}

TEST_F(TrayWindowTest, TrayMenuOffersShowWindowFirstAndBringsTheWindowBack) {
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    const int itemsBefore = GetMenuItemCount(popupMenu);
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "item chosen" : "menu closed");
        ToTray();
        MenuProbe seen;
        seen.choose = choose;
        probe = &seen;
        SetTimer(nullptr, 0, 200, ProbeMenu);
        SendMessageA(mainWindow, WM_TRAYICON, 1, WM_RBUTTONDOWN);
        probe = nullptr;
        ASSERT_TRUE(seen.done) << "the menu did not run";
        // "ウインドウの表示(&S)"
        EXPECT_EQ(seen.firstItem, "\x83\x45\x83\x43\x83\x93\x83\x68\x83\x45\x82\xcc\x95\x5c\x8e\xa6\x28\x26\x53\x29");
        EXPECT_EQ(seen.firstItem, "ウインドウの表示(&S)");
        EXPECT_EQ(seen.firstId, UINT(IDM_SHOW_WINDOW));
        EXPECT_EQ(seen.items, itemsBefore + 1);
        EXPECT_TRUE(seen.foreground) << "the menu only closes on an outside click when the window is in front";
        // The inserted item is gone again and WM_NULL follows the menu.
        EXPECT_EQ(GetMenuItemCount(popupMenu), itemsBefore);
        EXPECT_TRUE(GetMenuState(popupMenu, 0, MF_BYPOSITION) & MF_SEPARATOR);
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, mainWindow, WM_NULL, WM_NULL, PM_NOREMOVE));
        PumpMessages();
        EXPECT_EQ(Shown(), choose);
        EXPECT_EQ(inTray, choose ? 0 : 1);
    }
}

int Requests(const FakePlatform& fake, DWORD request) {
    int n = 0;
    for (const TrayCall& call : fake.trayCalls)
        n += call.request == request;
    return n;
}

// The window comes up with its rows drawn before anything is asked of the
// shell; the icon follows by itself, with no input, once the program
// waits for input.
TEST_F(TrayWindowTest, IconIsAddedAfterTheFirstPaintWithoutFurtherInput) {
    MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
    ASSERT_TRUE(app.started());
    // C: with 60 of 100 MB free: its bar is drawn cyan over 138 pixels.
    Picture shown = CaptureClient(mainWindow);
    int cyan = 0;
    for (int x = 0; x < shown.width; ++x)
        cyan += shown.at(x, 12) == CYAN;
    EXPECT_EQ(cyan, 138) << "the first paint has not drawn the rows; "
                         << WindowAtPoint({shown.origin.x + 120, shown.origin.y + 12});
    EXPECT_TRUE(fake.trayCalls.empty()) << "the shell was asked before the rows were drawn";
    EXPECT_EQ(lateStart, LATE_START_DUE);
    EXPECT_EQ(trayIconAdded, 0);

    // Nothing but what the system delivers by itself.
    ASSERT_TRUE(PumpUntil([&] { return !fake.trayCalls.empty(); }, 5000)) << "the icon never came";
    ExpectAdd(fake.trayCalls.front());
    EXPECT_EQ(trayIconAdded, 1);
    EXPECT_EQ(lateStart, LATE_START_DONE);
    // Once: refreshes leave the icon that stands, and the minimize command
    // now hides the window.
    fake.ResetCounts();
    SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SettleDrives(mainWindow);  // the refresh's answers
    PumpMessages();
    EXPECT_EQ(Requests(fake, NIM_ADD), 0);
    ToTray();
    EXPECT_FALSE(IsWindowVisible(mainWindow));
}

// What needs the late steps before their timer came runs them at once:
// the icon is added exactly once and the timer adds no second one. A
// dialog (whose controls are registered there) is refused as it is
// created, once what its creation found is noted.
struct DialogCreation {
    bool seen = false;
    int lateStart = -1;
    int iconAdded = -1;
};
DialogCreation* dialogCreation = nullptr;

LRESULT CALLBACK NoteAndRefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && dialogCreation && CreatesDialogOwnedBy(lParam, mainWindow)) {
        dialogCreation->seen = true;
        dialogCreation->lateStart = lateStart;
        dialogCreation->iconAdded = trayIconAdded;
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TrayWindowTest, WhatNeedsTheLateStartBeforeItsTimerRunsItAtOnce) {
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool hides, dialog;
    } rows[] = {
        {"minimize command", WM_SYSCOMMAND, SC_MINIMIZE, true, false},
        {"to-tray command", WM_COMMAND, IDM_TO_TRAY, true, false},
        {"the settings dialog", WM_COMMAND, IDM_SETTINGS, false, true},
        {"the about box", WM_COMMAND, IDM_ABOUT, false, true},
        {"refresh command", WM_COMMAND, IDM_REFRESH_NOW, false, false},
        {"timed refresh", WM_TIMER, TIMER_REFRESH, false, false},
        {"rebuilt notification area", taskbarCreated, 0, false, false},
        {"re-add request", WM_TRAY_READD, 0, false, false},
    };
    HHOOK hook = SetWindowsHookExA(WH_CBT, NoteAndRefuseDialogs, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ResetProgramState();
        MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
        ASSERT_TRUE(app.started());
        ASSERT_EQ(lateStart, LATE_START_DUE);
        DialogCreation created;
        dialogCreation = &created;
        fake.ResetCounts();
        SendMessageA(mainWindow, r.message, r.wParam, 0);
        SettleDrives(mainWindow);  // the refresh's answers
        dialogCreation = nullptr;
        EXPECT_EQ(Requests(fake, NIM_ADD), 1);
        EXPECT_EQ(trayIconAdded, 1);
        EXPECT_EQ(lateStart, LATE_START_DONE);
        EXPECT_EQ(IsWindowVisible(mainWindow), r.hides ? FALSE : TRUE);
        EXPECT_EQ(created.seen, r.dialog);
        if (r.dialog) {
            EXPECT_EQ(created.lateStart, LATE_START_DONE) << "the dialog came before the late start";
            EXPECT_EQ(created.iconAdded, 1);
        }
        EXPECT_FALSE(KillTimer(mainWindow, TIMER_LATE_START)) << "its timer would come again";
    }
    UnhookWindowsHookEx(hook);
}

// A run that ends before the late start came: the place is saved and the
// sound stopped as at any end, but the shell is asked nothing, so no icon
// is left behind and none is added after the end.

TEST_F(TrayWindowTest, RunEndedBeforeTheLateStartAsksTheShellNothing) {
    struct Row {
        const char* name;
        bool destroyed;  // else the session ends and the window stays
    } rows[] = {{"window closed", true}, {"session ends", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ResetProgramState();
        DeleteSettingsKey();
        WriteDwordSetting("ShowTime", 600000);
        fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 10 * MB);  // low: the alert sounds from the first paint
        MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
        ASSERT_TRUE(app.started());
        ASSERT_EQ(lateStart, LATE_START_DUE);
        ASSERT_EQ(alertPhase, 1);
        fake.ResetCounts();
        fake.soundCalls.clear();
        HWND w = mainWindow;
        if (r.destroyed)
            DestroyWindow(w);
        else
            SendMessageA(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_TRUE(ReadSetting("Left").present) << "the place was not saved";
        ASSERT_FALSE(fake.soundCalls.empty());
        EXPECT_TRUE(fake.soundCalls.back().null) << "the sound was not stopped";
        EXPECT_EQ(lateStart, LATE_START_CANCELLED);

        // The late start's timer was due long before this one: once it has
        // fired and the queue is empty, any add would have come.
        ASSERT_TRUE(PumpPastTimer(100, 5000));
        for (const TrayCall& call : fake.trayCalls)
            ADD_FAILURE() << "the shell was asked for request " << call.request;
        EXPECT_EQ(trayIconAdded, 0);
        if (!r.destroyed) {
            EXPECT_TRUE(IsWindow(w));
            EXPECT_FALSE(KillTimer(w, TIMER_LATE_START));
        }
        fake.RemoveDrive('D');
    }
}

}  // namespace
