// The real program started in its own process on a fresh registry key.
#include <gtest/gtest.h>
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

int BitCount(DWORD mask) {
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// Starts the program and moves its window to (x, y); the moved rectangle.
RECT StartAndMove(VelmorantProcess& app, int x, int y) {
    RECT r = {0, 0, 0, 0};
    if (!app.Start())
        return r;
    SetWindowPos(app.window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(app.window(), &r);
    return r;
}

void ExpectSavedRect(const RECT& r) {
    EXPECT_EQ(LONG(ReadSetting("Left").dword()), r.left);
    EXPECT_EQ(LONG(ReadSetting("Top").dword()), r.top);
    EXPECT_EQ(LONG(ReadSetting("Right").dword()), r.right);
    EXPECT_EQ(LONG(ReadSetting("Bottom").dword()), r.bottom);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey(); }
    void TearDown() override { DeleteSettingsKey(); }
};

TEST_F(Startup, FirstStartShowsTheTopmostWindowAtTheLowerRightAndSavesItsPlace) {
    int rows = BitCount(GetLogicalDrives() & 0x3FFFFFF);
    RECT placed;
    {
        VelmorantProcess app;
        ASSERT_TRUE(app.Start());
        HWND w = app.window();
        char name[64] = "", caption[64] = "";
        GetClassNameA(w, name, sizeof name);
        GetWindowTextA(w, caption, sizeof caption);
        EXPECT_STREQ(name, "Velmorant");
        EXPECT_STREQ(caption, "Velmorant");
        EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        LONG style = GetWindowLongA(w, GWL_STYLE);
        EXPECT_TRUE(style & WS_MINIMIZEBOX);
        EXPECT_FALSE(style & WS_MAXIMIZEBOX);
        EXPECT_FALSE(style & WS_THICKFRAME);

        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 240);
        EXPECT_EQ(client.bottom, 30 * rows);
        GetWindowRect(w, &placed);
        EXPECT_EQ(placed.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(placed.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(app.Close(), 0);
    }
    ExpectSavedRect(placed);
    EXPECT_EQ(ReadSetting("Top").type, DWORD(REG_DWORD));
}

TEST_F(Startup, SecondStartComesUpWhereTheFirstWasLeft) {
    RECT moved;
    {
        VelmorantProcess app;
        moved = StartAndMove(app, 100, 50);
        ASSERT_TRUE(app.window());
        EXPECT_EQ(moved.left, 100);
        EXPECT_EQ(app.Close(), 0);
    }
    VelmorantProcess again;
    ASSERT_TRUE(again.Start());
    RECT r;
    GetWindowRect(again.window(), &r);
    EXPECT_EQ(r.left, moved.left);
    EXPECT_EQ(r.top, moved.top);
    EXPECT_EQ(again.Close(), 0);
}

TEST_F(Startup, ExitFromTheTrayKeepsTheNormalPlace) {
    RECT shown;
    {
        VelmorantProcess app;
        shown = StartAndMove(app, 120, 80);
        ASSERT_TRUE(app.window());
        SendMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_FALSE(IsWindowVisible(app.window()));
        EXPECT_EQ(app.Close(), 0);
    }
    ExpectSavedRect(shown);
}

// Log-off and shut-down: the system asks, tells the program the session
// ends, and then ends the process without destroying its window. By then
// the place is saved and the icon has left the notification area, as at
// an ordinary exit.
TEST_F(Startup, EndOfSessionSavesThePlaceAndRemovesTheIconBeforeTheProcessIsEnded) {
    struct Case {
        const char* what;
        bool inTray;
        int x, y;
    } cases[] = {{"window shown", false, 130, 90}, {"window in the tray", true, 150, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSettingsKey();
        const RECT bar = TaskbarArea();
        const ScreenImage without = CaptureScreen(bar);
        VelmorantProcess app;
        RECT shown = StartAndMove(app, c.x, c.y);
        HWND w = app.window();
        ASSERT_TRUE(w);
        ASSERT_EQ(shown.left, c.x);
        if (c.inTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
        }
        RECT icon = {0, 0, 0, 0};
        ASSERT_TRUE(WaitUntil([&] {
            icon = TrayIconBox(CaptureScreen(bar));
            return !IsRectEmpty(&icon) && !SameImage(without.Part(icon), CaptureScreen(icon));
        }, 5000)) << "no icon in the notification area";

        DWORD_PTR agreed = 0;
        ASSERT_TRUE(SendMessageTimeoutA(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &agreed));
        EXPECT_TRUE(agreed);
        DWORD_PTR ignored;
        ASSERT_TRUE(SendMessageTimeoutA(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &ignored));
        ExpectSavedRect(shown);
        EXPECT_TRUE(WaitUntil([&] { return SameImage(without.Part(icon), CaptureScreen(icon)); }, 5000))
            << "the icon stayed in the notification area";

        // The system ends the process; nothing more is written.
        ASSERT_TRUE(TerminateProcess(app.process(), 0));
        EXPECT_EQ(app.WaitForExit(10000), 0);
        ExpectSavedRect(shown);
    }
}

}  // namespace
