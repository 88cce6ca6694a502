// The cost of one paint of 26 rows and of one hover move, in the test
// process with 26 drives of chosen figures: median microseconds.
//   - a paint that draws every row (as a paint message does, or a refresh
//     in which every figure changed);
//   - beside it, a bare paint of the same texts, fills and frames with the
//     same font and objects into the same window, the texts formatted
//     beforehand and no drive asked: the floor of what drawing costs;
//   - a refresh in which no figure changed, which draws no row;
//   - a hover move.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/settings.h"
#include "app/text.h"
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
double Time(Step step) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    step();
    QueryPerformanceCounter(&end);
    return Microseconds(start, end);
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct BareRow {
    std::string header, percent;
    int cyan;
};

// What the paint draws for the rows, in the same calls and order.
void BarePaint(HWND w, const std::vector<BareRow>& rows) {
    SetListFont(-12);
    HDC dc = GetDC(w);
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HBRUSH used = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH free = CreateSolidBrush(RGB(0, 255, 255));
    HBRUSH erase = CreateSolidBrush(GetSysColor(COLOR_MENU));
    HGDIOBJ oldBrush = SelectObject(dc, used);
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
    HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    int y0 = 0;
    for (const BareRow& r : rows) {
        SetBkMode(dc, OPAQUE);
        TextOutA(dc, 5, y0, r.header.c_str(), int(r.header.size()));
        SetBkMode(dc, TRANSPARENT);
        PatBlt(dc, 5, y0 + 12, 230, 14, PATCOPY);
        SelectObject(dc, free);
        PatBlt(dc, 5, y0 + 12, r.cyan, 14, PATCOPY);
        TextOutA(dc, 10, y0 + 13, r.percent.c_str(), int(r.percent.size()));
        SelectObject(dc, used);
        DrawRowFrame(dc, y0, face);
        y0 += ROW_HEIGHT;
    }
    SelectObject(dc, oldBrush);
    DeleteObject(used);
    DeleteObject(free);
    DeleteObject(erase);
    DeleteObject(highlight);
    DeleteObject(face);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ReleaseDC(w, dc);
}

std::vector<BareRow> BareRows(const ULONGLONG* total, const ULONGLONG* free) {
    std::vector<BareRow> rows;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        char text[256];
        BareRow r;
        FormatText(text, sizeof text, "Drive %c  Total=%5I64uMB  Free=%5I64uMB    ", 'A' + i, total[i] / MB,
                   free[i] / MB);
        r.header = text;
        FormatText(text, sizeof text, "%3I64u%% Free", free[i] * 100 / total[i]);
        r.percent = text;
        r.cyan = int(free[i] * 230 / total[i]);
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

int main() {
    DeleteSettingsKey();
    ResetProgramState();
    FakePlatform fake;
    ULONGLONG total[DRIVE_COUNT], free[DRIVE_COUNT];
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        total[i] = ULONGLONG(1000 + 100 * i) * MB;
        free[i] = ULONGLONG(37 * i) * MB;
        fake.SetDrive(char('A' + i), DRIVE_FIXED, total[i], free[i]);
    }
    std::vector<BareRow> rows = BareRows(total, free);
    double paint, bare, refresh, hover;
    {
        MainWindowFixture app;
        if (!app.started()) {
            fprintf(stderr, "the main window did not start\n");
            return 1;
        }
        HWND w = app.window();
        PumpMessages();
        // In turns, so that all see the same load.
        std::vector<double> paints, bares, refreshes, hovers;
        for (int i = 0; i < 500; ++i) {
            paints.push_back(Time([&] {
                InvalidateRect(w, nullptr, FALSE);
                UpdateWindow(w);
            }));
            bares.push_back(Time([&] { BarePaint(w, rows); }));
            // The questions on the drives' threads, their answers and what
            // follows them.
            refreshes.push_back(Time([&] { RefreshAndSettle(w); }));
        }
        for (int i = 0; i < 2000; ++i) {
            LPARAM at = MAKELPARAM(100, (i * 13) % (DRIVE_COUNT * ROW_HEIGHT));
            hovers.push_back(Time([&] { SendMessageA(w, WM_MOUSEMOVE, 0, at); }));
        }
        paint = Median(paints);
        refresh = Median(refreshes);
        bare = Median(bares);
        hover = Median(hovers);
    }
    DeleteSettingsKey();
    printf("window: one paint of 26 rows         %8.1f us (median of 500)\n", paint);
    printf("window: a bare paint of the same     %8.1f us (median of 500), ratio %.2f\n", bare, paint / bare);
    printf("window: a refresh, no figure changed %8.1f us (median of 500)\n", refresh);
    printf("window: one hover move over 26 rows  %8.1f us (median of 2000)\n", hover);
    return 0;
}
