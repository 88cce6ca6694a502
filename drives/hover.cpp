#include "drives/drives.h"
#include "app/app.h"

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

// Only the frames that change are drawn: the one left and the one entered.
// Each row's frame on the screen is the one hoverIndex gave it when it was
// last drawn, by a paint or by a move, so the others are already right.
void UpdateHover(HWND window, int x, int y) {
    int before = hoverIndex;
    int hit = -1, hitTop = 0, beforeTop = -1;
    int y0 = 0;
    const RowLayout& r = rowLayout;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i))
            continue;
        if (driveStatus[i] != DRIVE_NOT_READY && x >= r.hitLeft && x < r.hitRight && y >= y0 + r.hitTop &&
            y < y0 + r.hitBottom) {
            hit = i;
            hitTop = y0;
        }
        // Also a row that turned not ready under the mouse: no refresh
        // draws it again while its picture stays.
        if (i == before)
            beforeTop = y0;
        y0 += r.rowHeight;
    }
    SetLinkCursor(hit >= 0);
    hoverIndex = hit;
    if (hit == before)
        return;
    HDC dc = GetDC(window);
    if (beforeTop >= 0) {
        HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
        DrawRowFrame(dc, beforeTop, face);
        DeleteObject(face);
    }
    if (hit >= 0) {
        HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
        DrawRowFrame(dc, hitTop, highlight);
        DeleteObject(highlight);
    }
    ReleaseDC(window, dc);
}
