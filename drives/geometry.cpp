#include "drives/drives.h"
#include "app/settings.h"
#include "app/platform.h"

int WindowWidth(const ScreenMetrics& m) {
    return 2 * m.cxFrame + ScaleToDpi(CLIENT_WIDTH, m.dpi);
}

int WindowHeight(const ScreenMetrics& m, int rows) {
    return rows * ScaleToDpi(ROW_HEIGHT, m.dpi) + m.cyCaption + 2 * m.cyFrame;
}

RECT DefaultWindowRect(const ScreenMetrics& m, int rows) {
    RECT r;
    r.left = m.cxScreen - WindowWidth(m);
    r.top = m.cyScreen - WindowHeight(m, rows);
    r.right = m.cxScreen;
    r.bottom = m.cyScreen;
    return r;
}

// A place partly off the screen is kept, and the placement brings the
// window onto the work area from there: the user's place is kept as far
// as it can be.
bool IsWindowRectUsable(const RECT& r, const RECT* monitors, int monitorCount) {
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    for (int i = 0; i < monitorCount; ++i) {
        const RECT& m = monitors[i];
        if (r.left < m.right && r.right > m.left && r.top < m.bottom && r.bottom > m.top)
            return true;
    }
    return false;
}

int PlacedTop(const RECT& r, int rows, const ScreenMetrics& m, const RECT& monitor) {
    int half = monitor.top + (monitor.bottom - monitor.top) / 2;
    // In the monitor's upper half the top edge stays put and the window grows downwards; otherwise
    // the bottom edge stays. With bottom 1080 and a height of 146, y is 934.
    int y = r.top < half ? r.top : r.bottom - WindowHeight(m, rows);
    // Keep the caption reachable so the window can be dragged back.
    return y < monitor.top ? monitor.top : y;
}

// Compared without forming left + width, so no place the registry can hold
// overflows.
RECT KeepOnWorkArea(const RECT& r, const RECT& workArea) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    int x = r.left, y = r.top;
    if (x > workArea.right - width)
        x = workArea.right - width;
    if (x < workArea.left)
        x = workArea.left;
    // A window taller than the work area keeps its caption on it.
    if (y > workArea.bottom - height)
        y = workArea.bottom - height;
    if (y < workArea.top)
        y = workArea.top;
    RECT placed = {x, y, x + width, y + height};
    return placed;
}

ScreenMetrics CurrentMetrics(int dpi) {
    ScreenMetrics m;
    m.dpi = dpi;
    m.cxScreen = GetSystemMetrics(SM_CXSCREEN);
    m.cyScreen = GetSystemMetrics(SM_CYSCREEN);
    // The window has a dialog frame, which is thinner than the sizing frame
    // of SM_CXFRAME on current systems: the frame and caption are taken from
    // the window's own styles so the client area is exactly 240 pixels
    // wide and 30 per row (scaled).
    RECT r = {0, 0, ScaleToDpi(CLIENT_WIDTH, dpi), 0};
    if (AdjustWindowRectForDpi(&r, MAIN_WINDOW_STYLE, MAIN_WINDOW_EX_STYLE, UINT(dpi))) {
        m.cxFrame = -r.left;
        m.cyFrame = r.bottom;
        m.cyCaption = -r.top - r.bottom;
    } else {
        m.cyCaption = GetSystemMetrics(SM_CYCAPTION);
        m.cxFrame = GetSystemMetrics(SM_CXFRAME);
        m.cyFrame = GetSystemMetrics(SM_CYFRAME);
    }
    return m;
}

namespace {

const int MONITOR_LIMIT = 16;
struct MonitorList {
    RECT bounds[MONITOR_LIMIT];
    int count;
};

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT bounds, LPARAM data) {
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    if (list->count < MONITOR_LIMIT)
        list->bounds[list->count++] = *bounds;
    // TRUE keeps the enumeration going; monitors past the limit are dropped.
    return TRUE;
}

// The monitor nearest to the rectangle. Its work area leaves out the
// taskbar and the bars docked at its edges, which stand above every
// window, this one included; right after a display change it may still be
// the old one, so only its part on the monitor counts.
MONITORINFO NearestMonitor(const RECT& r) {
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) {
        RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.rcMonitor = info.rcWork = primary;
    }
    if (!IntersectRect(&info.rcWork, &info.rcWork, &info.rcMonitor))
        info.rcWork = info.rcMonitor;
    return info;
}

}  // namespace

bool ValidateWindowRect(int rows) {
    MonitorList list;
    list.count = 0;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
    if (list.count == 0) {
        RECT primary = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        list.bounds[list.count++] = primary;
    }
    if (IsWindowRectUsable(windowRect, list.bounds, list.count))
        return false;
    windowRect = DefaultWindowRect(CurrentMetrics(rowLayout.dpi), rows);
    return true;
}

void PlaceMainWindow(HWND window, int rows, UINT flags) {
    ScreenMetrics m = CurrentMetrics(rowLayout.dpi);
    int y = PlacedTop(windowRect, rows, m, NearestMonitor(windowRect).rcMonitor);
    RECT sized = {windowRect.left, y, windowRect.left + WindowWidth(m), y + WindowHeight(m, rows)};
    RECT placed = KeepOnWorkArea(sized, NearestMonitor(sized).rcWork);
    SetWindowPos(window, HWND_TOPMOST, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, flags);
}
