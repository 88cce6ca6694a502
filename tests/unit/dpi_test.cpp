// The main window at the display scale of the screen it runs on: its size,
// the rows' texts, bars and frames as pixels, the hover hit boxes, and a
// change of scale while it runs. The test environment runs these at 96,
// 120, 144 and 192 DPI.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/platform.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/drive_rows.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

TEST(DpiRowLayout, EveryLengthIsTheOneOf96DpiScaled) {
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        const RowPlaces* p = RowPlacesAt(dpi);
        ASSERT_NE(p, nullptr);
        RowLayout r = RowLayoutForDpi(dpi);
        EXPECT_EQ(r.rowHeight, p->rowHeight);
        EXPECT_EQ(r.clientWidth, p->clientWidth);
        EXPECT_EQ(r.textX, p->textX);
        EXPECT_EQ(r.barLeft, p->barLeft);
        EXPECT_EQ(r.barLeft + r.barWidth, p->barRight);
        EXPECT_EQ(r.barTop, p->barTop);
        EXPECT_EQ(r.barTop + r.barHeight, p->barBottom);
        EXPECT_EQ(r.percentX, p->percentX);
        EXPECT_EQ(r.percentY, p->percentY);
        EXPECT_EQ(r.line, p->line);
        EXPECT_EQ(r.frameLeft, p->barLeft - p->line);
        EXPECT_EQ(r.frameTop, p->barTop - p->line);
        EXPECT_EQ(r.frameRight, p->barRight + p->line);
        EXPECT_EQ(r.frameBottom, p->barBottom + p->line);
        EXPECT_EQ(r.hitLeft, p->barLeft);
        EXPECT_EQ(r.hitTop, p->barTop);
        EXPECT_EQ(r.hitRight, p->hitRight);
        EXPECT_EQ(r.hitBottom, p->hitBottom);
        EXPECT_EQ(r.fontHeight, -p->fontPixels);
        // The window: frames and caption around a client of the scaled size.
        ScreenMetrics m = {1024, 768, 18, 4, 4, dpi};
        EXPECT_EQ(WindowWidth(m), 8 + p->clientWidth);
        EXPECT_EQ(WindowHeight(m, 3), 3 * p->rowHeight + 26);
        EXPECT_EQ(WindowHeight(m, 0), 26);
    }
    // Any other scale is rounded as MulDiv rounds.
    RowLayout r = RowLayoutForDpi(168);
    EXPECT_EQ(r.rowHeight, 53);    // 52.5
    EXPECT_EQ(r.barLeft, 9);       // 8.75
    EXPECT_EQ(r.clientWidth, 420);
}

class DpiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        WriteDwordSetting("ShowTime", 600000);
        ResetProgramState();
        here = RowPlacesAt(ScreenDpi());
        ASSERT_NE(here, nullptr) << "no places for " << ScreenDpi() << " DPI";
    }
    void TearDown() override {
        app.reset();
        DeleteSettingsKey();
        ResetProgramState();
    }
    void Start() {
        app.reset(new MainWindowFixture);
        ASSERT_TRUE(app->started());
        w = app->window();
        PumpMessages();
    }
    RECT Client() const {
        RECT r;
        GetClientRect(w, &r);
        return r;
    }
    RECT Outer() const {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    COLORREF Pixel(int x, int y) const {
        HDC dc = GetDC(w);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    }
    // Cyan pixels for the free share at this scale.
    int Cyan(ULONGLONG total, ULONGLONG free) const {
        return int(free * ULONGLONG(here->barRight - here->barLeft) / total);
    }
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> app;
    HWND w = nullptr;
    const RowPlaces* here = nullptr;
};

TEST_F(DpiWindow, TheEnvironmentRunsAtTheScaleItWasMadeFor) {
    EXPECT_EQ(ScreenDpi(), EnvironmentDpi());
    EXPECT_EQ(int(SystemDpi()), EnvironmentDpi());
}

TEST_F(DpiWindow, RowsAreDrawnAtTheScaledPlacesInTheScaledWindow) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 1000 * MB, 0);  // full and low
    fake.SetDrive('E', DRIVE_REMOTE, 100 * MB, 0);
    fake.drives['E' - 'A'].answers = false;
    fake.SetDrive('F', DRIVE_REMOTE, 777 * MB, 777 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    RECT client = Client();
    EXPECT_EQ(client.right, here->clientWidth);
    EXPECT_EQ(client.bottom, 4 * here->rowHeight);
    EXPECT_EQ(rowLayout.dpi, here->dpi);

    std::vector<Row> rows = {
        Ready("Drive C  Total= 4000MB  Free= 1234MB    ", Cyan(4000, 1234), " 30% Free"),
        Ready("Drive D  Total= 1000MB  Free=    0MB    ", 0, "  0% Free" + std::string(LOW_TAIL)),
        NotReady('E'),
        Ready("Drive F  Total=  777MB  Free=  777MB    ", Cyan(777, 777), "100% Free"),
    };
    hoverIndex = 'D' - 'A';
    // A refresh with its answers, then a paint message over an underlay
    // (not erased).
    RefreshAndSettle(w);
    RECT all = {0, 0, client.right, client.bottom};
    FillClient(w, all, UNDERLAY);
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(listFont.lfHeight, -here->fontPixels);
    Picture shown = CaptureClient(w);
    Picture expected = ExpectedRows(rows, 1, UNDERLAY, client.bottom, *here);
    EXPECT_EQ(ComparePictures(shown, 0, 0, expected, 0, 0, client.right, client.bottom), "");

    // A paint message draws the same over the class background.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    shown = CaptureClient(w);
    expected = ExpectedRows(rows, 1, GetSysColor(COLOR_MENU), client.bottom, *here);
    EXPECT_EQ(ComparePictures(shown, 0, 0, expected, 0, 0, client.right, client.bottom), "");
}

TEST_F(DpiWindow, HoverFrameFollowsTheScaledHitBoxes) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 100 * MB, 60 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    const RowPlaces& p = *here;
    int second = p.rowHeight;
    struct Case {
        int x, y;
        int hovered;  // drive index or -1
    } cases[] = {
        {p.barLeft, p.barTop, 2},
        {p.hitRight - 1, p.barTop, 2},
        {p.barLeft, p.hitBottom - 1, 2},
        {p.hitRight - 1, p.hitBottom - 1, 2},
        {p.barLeft - 1, p.barTop, -1},
        {p.hitRight, p.barTop, -1},
        {p.barLeft, p.barTop - 1, -1},
        {p.barLeft, p.hitBottom, -1},
        {p.barLeft, second + p.barTop, 3},
        {p.hitRight - 1, second + p.hitBottom - 1, 3},
        {p.barLeft, second + p.barTop - 1, -1},
        {p.barLeft, second + p.hitBottom, -1},
    };
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(hoverIndex, c.hovered);
        // Each frame's outer and inner line, in both corners.
        for (int row = 0; row < 2; ++row) {
            COLORREF want = c.hovered == 2 + row ? highlight : face;
            int y0 = row * p.rowHeight;
            int left = p.barLeft - p.line, top = y0 + p.barTop - p.line;
            int right = p.barRight + p.line - 1, bottom = y0 + p.barBottom + p.line - 1;
            EXPECT_EQ(Pixel(left, top), want) << "row " << row;
            EXPECT_EQ(Pixel(p.barLeft - 1, y0 + p.barTop - 1), want) << "row " << row;
            EXPECT_EQ(Pixel(right, bottom), want) << "row " << row;
            EXPECT_EQ(Pixel(p.barRight, y0 + p.barBottom), want) << "row " << row;
        }
    }
}

// The system tells the window of a new scale with the place it suggests;
// on the same monitor the window keeps its left edge and the edge it is
// anchored by: the top in the upper half of the monitor, the bottom in
// the lower half.
TEST_F(DpiWindow, ANewScaleResizesFromTheAnchoredEdgeAndDrawsAtIt) {
    int dpi = here->dpi;
    int other = dpi == 144 ? 96 : 144;
    const RowPlaces& then = *RowPlacesAt(other);
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 0);
    fake.SetDrive('D', DRIVE_FIXED, 100 * MB, 0);
    struct Case {
        const char* what;
        int top;         // where the window is put first; -1: its bottom at 700
        bool keepsTop;
    } cases[] = {{"upper half", 100, true}, {"lower half", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        RECT outer = Outer();
        int height = outer.bottom - outer.top, width = outer.right - outer.left;
        int top = c.top >= 0 ? c.top : 700 - height;
        SetWindowPos(w, nullptr, 200, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT before = Outer();
        RECT suggested = {before.left, before.top, before.left + MulDiv(width, other, dpi),
                          before.top + MulDiv(height, other, dpi)};
        SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
        RECT after = Outer();
        ScreenMetrics m = CurrentMetrics(other);
        EXPECT_EQ(after.right - after.left, WindowWidth(m));
        EXPECT_EQ(after.bottom - after.top, WindowHeight(m, 2));
        EXPECT_EQ(after.left, before.left);
        if (c.keepsTop)
            EXPECT_EQ(after.top, before.top);
        else
            EXPECT_EQ(after.bottom, before.bottom);

        // The rows and their font at the new scale: the full bar of the
        // first row with the frame round it, the second row's first
        // lines. (The frame the system draws stays that of the screen's
        // scale, so a client laid out for a smaller scale is a little
        // short: the second bar may end below it.)
        UpdateWindow(w);
        EXPECT_EQ(listFont.lfHeight, -then.fontPixels);
        int middle = (then.barLeft + then.barRight) / 2;
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(Pixel(middle, then.barTop - 1), face);
        EXPECT_EQ(Pixel(middle, then.barTop), RED);
        EXPECT_EQ(Pixel(middle, then.barBottom - 1), RED);
        EXPECT_EQ(Pixel(middle, then.barBottom), face);
        EXPECT_EQ(Pixel(then.barLeft - 1, then.barTop), face);
        EXPECT_EQ(Pixel(then.barLeft, then.barTop), RED);
        EXPECT_EQ(Pixel(middle, then.rowHeight + then.barTop - 1), face);
        EXPECT_EQ(Pixel(middle, then.rowHeight + then.barTop), RED);

        // Back to the screen's own scale: exactly its client again.
        before = Outer();
        suggested = before;
        SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT client = Client();
        EXPECT_EQ(client.right, here->clientWidth);
        EXPECT_EQ(client.bottom, 2 * here->rowHeight);
        after = Outer();
        if (c.keepsTop)
            EXPECT_EQ(after.top, before.top);
        else
            EXPECT_EQ(after.bottom, before.bottom);
        app.reset();
        ResetProgramState();
    }
}

// Minimized in the taskbar at the change, the window takes the new size
// when it is restored, by whatever path.
TEST_F(DpiWindow, ANewScaleWhileMinimizedSizesTheWindowWhenItIsRestored) {
    int dpi = here->dpi;
    int other = dpi == 144 ? 96 : 144;
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    SetWindowPos(w, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(w));
    RECT suggested = Outer();
    SendMessageA(w, WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(listFont.lfHeight, -here->fontPixels);  // nothing drawn while minimized
    ShowWindow(w, SW_RESTORE);
    RECT after = Outer();
    ScreenMetrics m = CurrentMetrics(other);
    EXPECT_EQ(after.right - after.left, WindowWidth(m));
    EXPECT_EQ(after.bottom - after.top, WindowHeight(m, 1));
    EXPECT_EQ(after.left, 200);
    EXPECT_EQ(after.top, 100);
    EXPECT_EQ(rowLayout.dpi, other);
}

}  // namespace
