// The long soak: the real velmorant.exe driven through 20,000 refreshes
// with hover moves, menus, the settings, about and folder dialogs (closed
// during and after scans), tray trips and drives added and removed. Prints
// the figures at the start and at the end; they must be flat.
//   velmorant_soak [refreshes]
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/support/settings_registry.h"
#include "tests/support/soak.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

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
    SoakActions(target, plan, 0);
    SoakActions(target, plan, 1);
    SoakFigures start = MeasureSoak(target);
    LeakProbe user(LeakProbe::USER);
    DWORD begin = GetTickCount();
    int done = RunSoak(target, plan);
    DWORD seconds = (GetTickCount() - begin) / 1000;
    SoakFigures end = MeasureSoak(target, &user);
    printf("soak: %d refreshes (plus the 50 ms timer), %d rounds of menus, dialogs, tray and drives, %lu s\n",
           done, refreshes / plan.actionEvery, static_cast<unsigned long>(seconds));
    PrintSoakFigures(stdout, "start", start);
    PrintSoakFigures(stdout, "end", end);
    if (start.gdiObjects < 0)
        printf("(the program's GDI handle table could not be read)\n");
    long code = app.Close();
    DeleteSettingsKey();
    bool flat = end.windows == start.windows && end.handles <= start.handles + 2 &&
                start.gdiObjects >= 0 && end.gdiObjects <= start.gdiObjects && end.userKept == 0 &&
                end.privateBytes < start.privateBytes + 1024 * 1024;
    printf("soak: %s, exit code %ld\n", flat ? "flat" : "GROWTH", code);
    return flat && code == 0 ? 0 : 1;
}
