// The cost of one paint of 26 rows and of one hover move, in the test
// process with 26 drives of chosen figures: median microseconds.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1e6 / double(frequency.QuadPart);
}

template <class Step>
double Median(int runs, Step step) {
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        step(i);
        QueryPerformanceCounter(&end);
        times.push_back(Microseconds(start, end));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    DeleteSettingsKey();
    ResetProgramState();
    FakePlatform fake;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        fake.SetDrive(char('A' + i), DRIVE_FIXED, ULONGLONG(1000 + 100 * i) * MB, ULONGLONG(37 * i) * MB);
    double paint, hover;
    {
        MainWindowFixture app;
        if (!app.started()) {
            fprintf(stderr, "the main window did not start\n");
            return 1;
        }
        HWND w = app.window();
        PumpMessages();
        paint = Median(500, [&](int) { PaintDriveList(w, 0); });
        hover = Median(2000, [&](int i) {
            SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, (i * 13) % (DRIVE_COUNT * ROW_HEIGHT)));
        });
    }
    DeleteSettingsKey();
    printf("window: one paint of 26 rows       %8.1f us (median of 500)\n", paint);
    printf("window: one hover move over 26 rows %8.1f us (median of 2000)\n", hover);
    return 0;
}
