// The long soak: the real velmorant.exe driven through 20,000 refreshes
// with hover moves, menus, the settings, about and folder dialogs (closed
// during and after scans), tray trips and drives added and removed. Prints
// the figures at the start and at the end, both in the tray; they must be
// flat but for the system's cache of device contexts.
//   velmorant_soak [refreshes]
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/support/settings_registry.h"
#include "tests/support/soak.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {
const int WARM_UP_REFRESHES = 2000;  // ten rounds of actions
// The system's cache of device contexts is bounded, while a context leaked
// per paint or per hover move is thousands here.
const long CACHE_ROOM = 10;
// Objects the system makes on a first use that may come late in the long
// soak (seen: three of type 9 in the first 50 rounds, a brush after 350); an
// object leaked per round of actions is 100 here, per refresh 20,000.
const long LATE_ROOM = 5;
}  // namespace

int main(int argc, char** argv) {
    int refreshes = argc > 1 ? atoi(argv[1]) : 20000;
    DeleteSettingsKey();
    WriteDwordSetting("ShowTime", 1000);  // the shortest interval
    VelmorantProcess app;
    if (!app.Start()) {
        fprintf(stderr, "velmorant.exe did not start\n");
        return 1;
    }
    SoakTarget target = {app.process(), app.processId(), app.window()};
    std::string path = SizedDrivesAvailable() ? SizedDrive('f') : TestEnvDir() + "/work";
    SoakPlan plan = {refreshes, 200, 'S', path.c_str()};
    // The system makes some of its objects in the process only once
    // refreshes and actions have run together for a while (images of its
    // own, the cache of device contexts): a short soak comes first.
    SoakActions(target, plan, 0);
    SoakActions(target, plan, 1);
    SoakPlan warmUp = plan;
    warmUp.refreshes = WARM_UP_REFRESHES;
    RunSoak(target, warmUp);
    MeasuredSoak soak = RunMeasuredSoak(target, plan);
    const SoakFigures& start = soak.start;
    const SoakFigures& end = soak.end;
    const GdiGrowth& growth = soak.growth;
    printf("soak: %d refreshes (plus the timer's, once a second), %d rounds of menus, dialogs, tray and drives, "
           "%lu s\n",
           soak.refreshes, refreshes / plan.actionEvery, static_cast<unsigned long>(soak.seconds));
    PrintMeasuredSoak(stdout, soak);
    printf("GDI growth: %ld device contexts of the system's cache (room: %ld), %ld other objects (room: %ld)\n",
           growth.deviceContexts, CACHE_ROOM, growth.others, LATE_ROOM);
    if (start.gdiObjects < 0)
        printf("(the program's GDI handle table could not be read)\n");
    long code = app.Close();
    DeleteSettingsKey();
    bool flat = end.windows == start.windows && end.handles <= start.handles + 2 && start.gdiObjects >= 0 &&
                growth.deviceContexts <= CACHE_ROOM && growth.others <= LATE_ROOM && end.userKept == 0 &&
                end.privateBytes < start.privateBytes + 1024 * 1024;
    printf("soak: %s, exit code %ld\n", flat ? "flat" : "GROWTH", code);
    return flat && code == 0 ? 0 : 1;
}
