#include "drives/drives.h"
#include "app/app.h"
#include "res/resource.h"

int hoverIndex = -1;
int pressedIndex = -1;

void PressBar() {
    pressedIndex = hoverIndex;
}

void ForgetBarPress() {
    pressedIndex = -1;
}

// A release without its press (the second click of a double-click on the
// tray icon, once the window is back under the mouse) opens nothing.
int ReleaseBar() {
    int bar = hoverIndex >= 0 && hoverIndex == pressedIndex ? hoverIndex : -1;
    pressedIndex = -1;
    return bar;
}

void UpdateHover(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
    HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    bool hit = false;
    int y0 = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i))
            continue;
        if (driveStatus[i] != DRIVE_NOT_READY) {
            if (x >= 5 && x <= 235 && y >= y0 + 12 && y <= y0 + 28) {
                SetCursor(LoadCursorA(appInstance, MAKEINTRESOURCEA(IDC_LINK)));
                hit = true;
                DrawRowFrame(dc, y0, highlight);
                hoverIndex = i;
            } else {
                DrawRowFrame(dc, y0, face);
            }
        }
        y0 += ROW_HEIGHT;
    }
    if (!hit) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        hoverIndex = -1;
    }
    DeleteObject(highlight);
    DeleteObject(face);
    ReleaseDC(window, dc);
}
