// The long soak: the real velmorant.exe driven through 20,000 refreshes
// with hover moves, menus, the settings, about and folder dialogs (closed
// during and after scans), tray trips and drives added and removed. Prints
// the figures at the start and at the end, both in the tray; they must be
// flat but for the system's cache of device contexts.
//   velmorant_soak [refreshes]
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/support/gdi_table.h"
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
    WriteDwordSetting("ShowTime", 50);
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
    // Both figures are taken with the window in the tray, where no paint
    // holds its objects.
    HideInTray(target);
    SoakFigures start = MeasureSoak(target);
    long startCounts[256], endCounts[256];
    GdiTableCounts(app.process(), startCounts);
    std::string startTypes = GdiTableTypes(app.process());
    ShowFromTray(target);
    LeakProbe user(LeakProbe::USER);
    DWORD begin = GetTickCount();
    int done = RunSoak(target, plan);
    DWORD seconds = (GetTickCount() - begin) / 1000;
    HideInTray(target);
    // What the last round drew may still be on its way out; a leak stays.
    WaitUntil([&] { return GdiTableObjects(app.process()) <= start.gdiObjects; }, 5000);
    SoakFigures end = MeasureSoak(target, &user);
    GdiTableCounts(app.process(), endCounts);
    GdiGrowth growth = GdiTableGrowth(startCounts, endCounts);
    printf("soak: %d refreshes (plus the 50 ms timer), %d rounds of menus, dialogs, tray and drives, %lu s\n",
           done, refreshes / plan.actionEvery, static_cast<unsigned long>(seconds));
    PrintSoakFigures(stdout, "start", start);
    PrintSoakFigures(stdout, "end", end);
    printf("GDI objects by type, start: %s\n", startTypes.c_str());
    printf("GDI objects by type, end:   %s\n", GdiTableTypes(app.process()).c_str());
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
