// Nothing the painting and the hover test create outlives the call.
#include <gtest/gtest.h>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/fake_platform.h"
#include "tests/support/gdi_counter.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

// Compares counts of live objects before and after work that creates GDI objects. The first test
// shows that the counter rises by one for a brush and falls back when it is deleted, so equal
// counts in the second test mean something. The second takes its baselines once the window is up
// and the queue is drained, then compares them after 5000 paints and hover moves.
TEST(Leaks, CounterSeesACreatedObject) {
    InstallGdiCounter();
    long before = LiveGdiObjects();
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(LiveGdiObjects(), before + 1);
    DeleteObject(b);
    EXPECT_EQ(LiveGdiObjects(), before);
}

TEST(Leaks, ThousandsOfPaintsAndHoverMovesLeaveNoObjectBehind) {
    InstallGdiCounter();
    DeleteSettingsKey();
    ResetProgramState();
    FakePlatform fake;
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 4000 * MB, 10 * MB);  // low: the alert runs
    fake.SetDrive('E', DRIVE_CDROM, 0, 0);
    fake.drives['E' - 'A'].answers = false;
    fake.SetDrive('F', DRIVE_REMOTE, 0, 0);  // total 0
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    PumpMessages();
    long objects = LiveGdiObjects(), contexts = LiveDeviceContexts(), windows = ThreadWindowCount();
    for (int i = 0; i < 5000; ++i) {
        PaintDriveList(app.window(), 0);
        // x runs from 5 to 244 and y from 0 to 129, so the pointer keeps changing place.
        UpdateHover(app.window(), 5 + i % 240, i % 130);
        if (i % 100 == 0) {
            InvalidateRect(app.window(), nullptr, TRUE);
            UpdateWindow(app.window());
        }
    }
    PumpMessages();
    EXPECT_EQ(LiveGdiObjects(), objects);
    EXPECT_EQ(LiveDeviceContexts(), contexts);
    EXPECT_EQ(ThreadWindowCount(), windows);
    DeleteSettingsKey();
}

}  // namespace
