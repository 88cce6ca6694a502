// Window size for n rows, the default place, the check of a saved
// rectangle and the anchor rule, with given metrics and on the real screen.
#include <gtest/gtest.h>
#include <string>
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

// The first two values are the screen's width and height. As the expected sizes show, the 18 is
// added once to the window's height, and the 4s are borders counted on both sides: 240 + 2 * 4 =
// 248 wide, 18 + 2 * 4 = 26 high before the first row.
const ScreenMetrics XGA = {1024, 768, 18, 4, 4};
// Matches the screen size in XGA, so places worked out from those metrics end flush with this
// monitor's right and bottom edges. Its address also serves as a monitor list of length 1.
const RECT PRIMARY = {0, 0, 1024, 768};

// Gives the edges in RECT order, left/top/right/bottom, so that a failure message can be compared
// with the tables directly.
std::string Show(const RECT& r) {
    return std::to_string(r.left) + "/" + std::to_string(r.top) + "/" + std::to_string(r.right) + "/" +
           std::to_string(r.bottom);
}

TEST(Geometry, SizesFollowTheRowCount) {
    EXPECT_EQ(WindowWidth(XGA), 248);
    // Each row adds 30 pixels to the bare frame: 3 rows give 26 + 3 * 30 = 116. With 26 rows the
    // height is 806, more than the 768 of the screen; the height is not capped here, and the
    // placing functions have to cope with it.
    struct Case {
        int rows, height;
    } cases[] = {{0, 26}, {1, 56}, {2, 86}, {3, 116}, {4, 146}, {26, 806}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows");
        EXPECT_EQ(WindowHeight(XGA, c.rows), c.height);
    }
}

TEST(Geometry, DefaultRectangleLiesInTheLowerRightCornerOfThePrimaryScreen) {
    // Right and bottom are the screen size, left and top follow by subtracting the window size:
    // for 3 rows 1024 - 248 = 776 and 768 - 116 = 652. With 26 rows the top becomes 768 - 806 =
    // -38, as this function does not clamp. The last row uses other metrics so that no XGA number
    // can be built in: width 240 + 2 * 3 = 246, height 20 + 2 * 3 + 2 * 30 = 86.
    struct Case {
        ScreenMetrics m;
        int rows;
        RECT expected;
    } cases[] = {
        {XGA, 3, {776, 652, 1024, 768}},
        {XGA, 4, {776, 622, 1024, 768}},
        {XGA, 0, {776, 742, 1024, 768}},
        {XGA, 26, {776, -38, 1024, 768}},
        {{1280, 1024, 20, 3, 3}, 2, {1034, 938, 1280, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows on " << c.m.cxScreen << "x" << c.m.cyScreen);
        RECT r = DefaultWindowRect(c.m, c.rows);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(Geometry, SavedRectangleIsKeptWhenOnAMonitorAtLeastInPart) {
    // Two monitors sharing the edge x = 1024. Passing this array with a count of 1 hides the
    // second, which plays a monitor unplugged since the rectangle was saved.
    const RECT right[] = {PRIMARY, {1024, 0, 2048, 768}};
    // A monitor left of and above the primary one has negative coordinates, so a negative edge
    // alone must not make a rectangle unusable.
    const RECT leftAbove[] = {PRIMARY, {-1280, -1024, 0, 0}};
    // One shared pixel with one monitor is enough, but the rectangle must have positive width and
    // height. Right and bottom edges are exclusive: left = 1023 still covers column 1023, while
    // left = 1024 merely touches the screen. An edge of -10000 stands for a value not stored; with
    // left and top present it yields an inverted rectangle, which is refused. In the last row the
    // distance from a window edge to a monitor edge does not fit in a LONG, so a check built on
    // such differences could overflow.
    struct Case {
        const char* what;
        RECT r;
        const RECT* monitors;
        int count;
        bool usable;
    } cases[] = {
        {"default place", {776, 652, 1024, 768}, &PRIMARY, 1, true},
        {"flush with the top left", {0, 0, 248, 116}, &PRIMARY, 1, true},
        {"nothing stored", {-10000, -10000, -10000, -10000}, &PRIMARY, 1, false},
        {"top and left stored only", {100, 50, -10000, -10000}, &PRIMARY, 1, false},
        {"empty", {100, 50, 100, 50}, &PRIMARY, 1, false},
        {"zero width", {100, 50, 100, 166}, &PRIMARY, 1, false},
        {"inverted", {348, 166, 100, 50}, &PRIMARY, 1, false},
        {"one pixel past the right", {777, 652, 1025, 768}, &PRIMARY, 1, true},
        {"one pixel past the bottom", {776, 653, 1024, 769}, &PRIMARY, 1, true},
        {"above the screen", {100, -1, 348, 115}, &PRIMARY, 1, true},
        {"left of the screen", {-1, 100, 247, 216}, &PRIMARY, 1, true},
        {"one pixel column on the screen", {1023, 100, 1271, 216}, &PRIMARY, 1, true},
        {"touching the right edge from outside", {1024, 100, 1272, 216}, &PRIMARY, 1, false},
        {"touching the bottom edge from outside", {100, 768, 348, 884}, &PRIMARY, 1, false},
        {"one pixel inside the bottom right corner", {1023, 767, 1024, 768}, &PRIMARY, 1, true},
        {"second monitor to the right", {1200, 100, 1448, 216}, right, 2, true},
        {"same place, monitor gone", {1200, 100, 1448, 216}, right, 1, false},
        {"across both monitors", {900, 100, 1148, 216}, right, 2, true},
        {"monitor to the upper left", {-600, -500, -352, -384}, leftAbove, 2, true},
        {"beyond every monitor", {3000, 100, 3248, 216}, right, 2, false},
        {"far away in 32 bits", {LONG(0x80000000), 0x7FFFFFF0, LONG(0x80000010), 0x7FFFFFFF}, &PRIMARY, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << Show(c.r));
        EXPECT_EQ(IsWindowRectUsable(c.r, c.monitors, c.count), c.usable);
    }
}

// The window comes wholly onto the work area with its size; too large for
// it, its left and top edges stay on it.
TEST(Geometry, PlaceIsMovedOntoTheWorkAreaWithItsSizeKept) {
    const RECT WORK = {0, 0, 1024, 748};  // a taskbar 20 pixels high at the bottom
    // Here the work area starts at x = 60, so code that clamps to 0 instead of the area's own left
    // edge fails.
    const RECT LEFT_BAR = {60, 0, 1024, 768};
    // Neither left nor top is 0, which tests both against the area's own origin.
    const RECT SECOND = {1024, 100, 2048, 868};
    // A rectangle past the right or bottom is shifted back by the excess: {1023, 533, 1271, 768}
    // is 248 by 235, so it lands at 1024 - 248 = 776 and 748 - 235 = 513. The left and top edges
    // take precedence when the size does not fit: aligning a height of 806 with the bottom would
    // give a top of -58, so the top becomes 0 and the bottom runs over to 806.
    struct Case {
        const char* what;
        RECT r, work, placed;
    } cases[] = {
        {"inside stays", {100, 50, 348, 166}, WORK, {100, 50, 348, 166}},
        {"flush with every edge stays", {776, 632, 1024, 748}, WORK, {776, 632, 1024, 748}},
        {"flush with the top left stays", {0, 0, 248, 116}, WORK, {0, 0, 248, 116}},
        {"over the taskbar", {776, 652, 1024, 768}, WORK, {776, 632, 1024, 748}},
        {"140 pixels past the right", {916, 200, 1164, 316}, WORK, {776, 200, 1024, 316}},
        {"one pixel past the right", {777, 200, 1025, 316}, WORK, {776, 200, 1024, 316}},
        {"one column left on the screen", {1023, 533, 1271, 768}, WORK, {776, 513, 1024, 748}},
        {"past the left", {-100, 300, 148, 416}, WORK, {0, 300, 248, 416}},
        {"above the top", {300, -50, 548, 66}, WORK, {300, 0, 548, 116}},
        {"past the bottom left corner", {-30, 700, 218, 816}, WORK, {0, 632, 248, 748}},
        {"past the top right corner", {900, -20, 1148, 96}, WORK, {776, 0, 1024, 116}},
        {"taller than the work area keeps its caption on it", {776, -38, 1024, 768}, WORK, {776, 0, 1024, 806}},
        {"wider than the work area keeps its left edge on it", {500, 100, 1600, 200}, WORK, {0, 100, 1100, 200}},
        {"bar at the left edge", {20, 100, 268, 216}, LEFT_BAR, {60, 100, 308, 216}},
        {"second monitor below its top", {1500, 50, 1748, 166}, SECOND, {1500, 100, 1748, 216}},
        {"second monitor past its right", {2000, 400, 2248, 516}, SECOND, {1800, 400, 2048, 516}},
        {"no pixel", {300, 300, 300, 300}, WORK, {300, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << Show(c.r) << " on " << Show(c.work));
        RECT placed = KeepOnWorkArea(c.r, c.work);
        // Compares all four edges at once, so a changed size fails as well as a wrong position.
        EXPECT_TRUE(EqualRect(&placed, &c.placed)) << Show(placed) << " instead of " << Show(c.placed);
    }
}

TEST(Geometry, TopEdgeStaysInTheUpperHalfAndBottomEdgeInTheLowerHalf) {
    const RECT short767 = {0, 0, 1024, 767};
    const RECT above = {0, -768, 1024, 0};
    // A top less than half the monitor's height below the monitor's top is kept; otherwise the new
    // top is the saved bottom minus the height for the new row count, whatever height was saved:
    // 600 - 116 = 484. Half is rounded down, 767 / 2 = 383, so 383 already counts as lower there.
    // The result is then raised to at least the monitor's top: a bottom of -10000 gives -10116,
    // hence 0. On the monitor above, the halves meet at -384, and -700 - 116 = -816 becomes -768.
    struct Case {
        const char* what;
        RECT r;
        int rows;
        RECT monitor;
        int top;
    } cases[] = {
        {"default place, 3 rows", {776, 652, 1024, 768}, 3, PRIMARY, 652},
        {"rescan to 4 rows grows upward", {776, 652, 1024, 768}, 4, PRIMARY, 622},
        {"rescan to 2 rows shrinks downward", {776, 652, 1024, 768}, 2, PRIMARY, 682},
        {"dragged to 100/50, 2 rows", {100, 50, 348, 166}, 2, PRIMARY, 50},
        {"top exactly half counts as lower", {100, 384, 348, 600}, 3, PRIMARY, 484},
        {"top one above half keeps the top", {100, 383, 348, 600}, 3, PRIMARY, 383},
        {"767 high screen: half 383", {100, 383, 348, 600}, 3, short767, 484},
        {"767 high screen: 382 keeps the top", {100, 382, 348, 600}, 3, short767, 382},
        {"0 rows", {776, 652, 1024, 768}, 0, PRIMARY, 742},
        // The caption is kept on the monitor so the window can be dragged.
        {"26 rows from the default place", {776, -38, 1024, 768}, 26, PRIMARY, 0},
        {"26 rows anchored at the bottom", {776, 600, 1024, 768}, 26, PRIMARY, 0},
        {"only top and left stored", {100, 500, -10000, -10000}, 3, PRIMARY, 0},
        {"monitor above: upper half", {100, -700, 348, -584}, 3, above, -700},
        {"monitor above: lower half", {100, -300, 348, -100}, 3, above, -216},
        {"monitor above: never above its top", {100, -300, 348, -700}, 3, above, -768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << Show(c.r) << ", " << c.rows << " rows");
        EXPECT_EQ(PlacedTop(c.r, c.rows, XGA, c.monitor), c.top);
    }
}

// On the test desktop: one 1024 x 768 monitor, the window's own frame.
class WindowPlacement : public ::testing::Test {
protected:
    // The key goes first so that settings left by an earlier run cannot place the window, and the
    // drives are set before a test starts the program. Three fixed drives give the three rows that
    // the window test expects at its start.
    void SetUp() override {
        DeleteSettingsKey();
        ResetProgramState();
        for (char c : {'C', 'D', 'E'})
            fake.SetDrive(c, DRIVE_FIXED, 1000 * MB, 500 * MB);
    }
    // Runs even after a failed ASSERT in the test body, so the settings do not leak into the next
    // test.
    void TearDown() override { DeleteSettingsKey(); }
    FakePlatform fake;

    // A client rectangle starts at 0/0, so its right and bottom are the client width and height.
    // Checking these rather than the outer size keeps the test independent of the real frame's
    // thickness.
    static void ExpectClientOfRows(HWND w, int rows) {
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, CLIENT_WIDTH);
        EXPECT_EQ(client.bottom, rows * ROW_HEIGHT);
    }
};

TEST_F(WindowPlacement, SavedRectanglesAreCheckedAgainstTheRealScreen) {
    ScreenMetrics m = CurrentMetrics(BASE_DPI);
    // The table below assumes this screen size; on another one its expectations would mean
    // nothing, so the test stops here.
    ASSERT_EQ(m.cxScreen, 1024);
    ASSERT_EQ(m.cyScreen, 768);
    // Only visibility is judged, not size: the full-screen rectangle is kept although three rows
    // need far less. The saved places that hang partly over an edge are kept unchanged too, since
    // moving them onto the work area is a separate step.
    struct Case {
        RECT saved;
        bool kept;
    } cases[] = {
        {{-10000, -10000, -10000, -10000}, false},
        {{100, 50, 348, 166}, true},
        {{100, 50, -10000, -10000}, false},
        {{200, 100, 200, 100}, false},
        {{0, 0, 1024, 768}, true},
        {{900, 700, 1148, 816}, true},
        {{-5, 100, 243, 216}, true},
        {{1024, 100, 1272, 216}, false},
        {{-300, -200, -52, -84}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Show(c.saved));
        // ValidateWindowRect works on this global in place: it leaves a usable rectangle alone and
        // overwrites any other with the default for the given row count.
        windowRect = c.saved;
        ValidateWindowRect(3);
        RECT expected = c.kept ? c.saved : DefaultWindowRect(m, 3);
        EXPECT_TRUE(EqualRect(&windowRect, &expected)) << Show(windowRect);
    }
}

TEST_F(WindowPlacement, WindowTakesExactlyTheClientAreaOfItsRowsAtTheAnchoredPlace) {
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    HWND w = app.window();
    // The default place is the screen's corner; the taskbar takes the
    // bottom of the screen, so the window stands above it.
    const RECT work = WorkAreaOf(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    ExpectClientOfRows(w, 3);
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Lower half: the bottom edge stays.
    windowRect = r;
    // PlaceMainWindow takes its anchor from windowRect, set just before. Two more rows of 30
    // pixels must move the top up by 60 while the bottom stays on the work area's edge.
    PlaceMainWindow(w, 5, 0);
    RECT grown;
    GetWindowRect(w, &grown);
    EXPECT_EQ(grown.bottom, work.bottom);
    EXPECT_EQ(grown.top, r.top - 60);
    EXPECT_EQ(grown.left, r.left);
    ExpectClientOfRows(w, 5);

    // Upper half: the top edge stays.
    windowRect = {100, 50, 100 + (r.right - r.left), 50 + (r.bottom - r.top)};
    PlaceMainWindow(w, 1, 0);
    RECT moved;
    GetWindowRect(w, &moved);
    EXPECT_EQ(moved.left, 100);
    EXPECT_EQ(moved.top, 50);
    ExpectClientOfRows(w, 1);

    // Far too many rows for the screen: the caption stays reachable.
    windowRect = DefaultWindowRect(CurrentMetrics(BASE_DPI), 26);
    PlaceMainWindow(w, 26, 0);
    GetWindowRect(w, &moved);
    EXPECT_EQ(moved.top, 0);
    ExpectClientOfRows(w, 26);
}

}  // namespace
