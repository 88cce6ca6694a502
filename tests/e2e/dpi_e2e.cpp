// The real program at the display scale of the test environment (96, 120,
// 144 or 192 DPI): the window's client, the row as the screen shows it and
// the hover frame over the scaled hit box.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "tests/support/drive_rows.h"
#include "tests/support/settings_registry.h"
#include "tests/support/pixels.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const ULONGLONG MIB = 1048576;

class DpiWindowE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "the sized tmpfs drives are not mounted (needs root or a user namespace)";
        here = RowPlacesAt(ScreenDpi());
        ASSERT_NE(here, nullptr) << "no places for " << ScreenDpi() << " DPI";
        // Network drives only, and a place in the upper half, clear of the
        // taskbar: the top edge stays at 100.
        DeleteSettingsKey();
        WriteDwordSetting("ShowFlag", 0x10);
        WriteDwordSetting("ShowTime", 1000);
        WriteDwordSetting("Left", 100);
        WriteDwordSetting("Top", 100);
        WriteDwordSetting("Right", 200);
        WriteDwordSetting("Bottom", 200);
        // M:, a network drive of 128 MiB with 96 MiB free.
        ASSERT_TRUE(SetDriveFree(SizedDrive('c'), 96 * MIB));
        drive.reset(new ScopedDrive('M', SizedDrive('c'), DRIVE_REMOTE));
        ASSERT_TRUE(drive->ok());
    }
    void TearDown() override {
        drive.reset();
        ClearDrive(SizedDrive('c'));
        DeleteSettingsKey();
    }
    const RowPlaces* here = nullptr;
    std::unique_ptr<ScopedDrive> drive;
};

TEST_F(DpiWindowE2e, TheRowAndItsHoverFrameStandAtTheScaledPlaces) {
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    HWND w = app.window();
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, here->clientWidth);
    EXPECT_EQ(client.bottom, here->rowHeight);
    RECT outer;
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.left, 100);

    int cyan = int(96 * ULONGLONG(here->barRight - here->barLeft) / 128);
    EXPECT_EQ(WaitForShownRows(w, {Ready("Drive M  Total=  128MB  Free=   96MB    ", cyan, " 75% Free")}, 3000, 0,
                               *here),
              "");

    // The hit box's corners frame the bar in the highlight colour; one
    // pixel outside them puts the face colour back.
    RECT screen = ClientRectOnScreen(w);
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
    struct Move {
        int x, y;
        COLORREF frame;
    } moves[] = {
        {here->barLeft, here->barTop, highlight},
        {here->barLeft - 1, here->barTop, face},
        {here->hitRight - 1, here->hitBottom - 1, highlight},
        {here->hitRight, here->hitBottom - 1, face},
        {here->barLeft, here->hitBottom - 1, highlight},
        {here->barLeft, here->hitBottom, face},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "(" << m.x << ", " << m.y << ")");
        PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(m.x, m.y));
        int left = screen.left + here->barLeft - here->line, top = screen.top + here->barTop - here->line;
        auto frame = [&] {
            std::string corner = CheckScreenPixel(left, top, m.frame);
            return !corner.empty() ? corner
                                   : CheckScreenPixel(screen.left + here->barRight, screen.top + here->barBottom, m.frame);
        };
        EXPECT_TRUE(WaitUntil([&] { return frame().empty(); }, 3000)) << frame();
    }
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
