// A short soak of the real program: after a warm-up soak of every action,
// hundreds of refreshes with hover moves, menus, dialogs, tray trips and
// drives coming and going must leave the handles, windows and memory flat.
#include <gtest/gtest.h>
#include "tests/support/settings_registry.h"
#include "tests/support/soak.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

TEST(Soak, ShortSoakLeavesNothingBehind) {
    DeleteSettingsKey();
    WriteDwordSetting("ShowTime", 1000);  // the shortest interval
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    SoakTarget target = {app.process(), app.processId(), app.window()};
    std::string path = SizedDrivesAvailable() ? SizedDrive('f') : TestEnvDir() + "/work";
    SoakPlan plan = {800, 100, 'S', path.c_str()};
    ASSERT_TRUE(SoakActions(target, plan, 0));
    ASSERT_TRUE(SoakActions(target, plan, 1));
    // The system makes some of its own objects in the process only once
    // refreshes and actions have run together for a while (Wine 10 keeps
    // a few more device contexts and regions after that; on a loaded
    // machine a quarter of the soak was not always enough): a whole soak
    // comes before the first figures.
    ASSERT_EQ(RunSoak(target, plan), plan.refreshes);
    MeasuredSoak soak = RunMeasuredSoak(target, plan);
    const SoakFigures& start = soak.start;
    const SoakFigures& end = soak.end;
    ASSERT_GT(start.gdiObjects, 0) << "the program's GDI handle table cannot be read";
    ASSERT_GT(start.handles, 0) << "the system's handle list cannot be read";
    EXPECT_EQ(soak.refreshes, plan.refreshes);
    PrintMeasuredSoak(stdout, soak);
    EXPECT_EQ(end.windows, start.windows);
    EXPECT_LE(end.handles, start.handles + 2);
    // The system's cache of device contexts grows with how many were in
    // use at once, which a loaded or a fast machine changes from run to
    // run (Wine 10: up to four more at the end; Wine 8 in 400 rounds: four
    // more, two at a time); it is bounded, while a device context leaked
    // per paint is hundreds. Every other kind comes back to its count but
    // for a few the system makes late, once (seen: a brush; three bitmaps
    // of type 9 in one run of Wine 8); a leak per paint or per round of
    // actions (eight in the soak) is more.
    EXPECT_LE(soak.growth.deviceContexts, 10);
    EXPECT_LE(soak.growth.others, 4);
    EXPECT_EQ(end.userKept, 0);
    EXPECT_LT(end.privateBytes, start.privateBytes + 1024 * 1024);
    EXPECT_EQ(app.Close(), 0);
    DeleteSettingsKey();
}

}  // namespace
