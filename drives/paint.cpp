#include "drives/drives.h"
#include "app/app.h"
#include "app/settings.h"
#include "tray/tray.h"
#include "app/text.h"
#include <cstring>

LOGFONTA listFont;

namespace {

const int BAR_LEFT = 5;
const int BAR_WIDTH = 230;
const int BAR_TOP = 12;
const int BAR_HEIGHT = 14;

const char HEADER_FORMAT[] = "Drive %s  Total=%5I64dMB  Free=%5I64dMB    ";
const char PERCENT_FORMAT[] = "%3I64d%% Free";
const char LOW_PERCENT_FORMAT[] = "%3I64d%% Free  空き容量が少なくなっています";

struct RowTools {
    HDC dc;
    HBRUSH used, free, erase;
    HPEN highlight, face;
};

void OutText(HDC dc, int x, int y, const char* text) {
    TextOutA(dc, x, y, text, int(strlen(text)));
}

void DrawNotReadyRow(HDC dc, int index, int y0) {
    char drive[2] = {char('A' + index), '\0'};
    char text[256];
    FormatText(text, sizeof text, NOT_READY_FORMAT, drive);
    OutText(dc, 5, y0, text);
}

void DrawReadyRow(const RowTools& t, int index, int y0, ULONGLONG total, ULONGLONG free, int* lowCount) {
    char drive[2] = {char('A' + index), '\0'};
    char text[256];
    FormatText(text, sizeof text, HEADER_FORMAT, drive, total / MEGABYTE, free / MEGABYTE);
    SetBkMode(t.dc, OPAQUE);
    OutText(t.dc, 5, y0, text);
    SetBkMode(t.dc, TRANSPARENT);
    PatBlt(t.dc, BAR_LEFT, y0 + BAR_TOP, BAR_WIDTH, BAR_HEIGHT, PATCOPY);
    if (total == 0)
        return;
    // More free than total (a quota) would run past the frame: the cyan
    // part stops at the bar's end, the figure is shown as computed.
    ULONGLONG width = ScaleDown(free, BAR_WIDTH, total);
    if (width > BAR_WIDTH)
        width = BAR_WIDTH;
    SelectObject(t.dc, t.free);
    PatBlt(t.dc, BAR_LEFT, y0 + BAR_TOP, int(width), BAR_HEIGHT, PATCOPY);
    int low = IsDriveLow(total, free, lowCount, driveTypeBits[index]);
    FormatText(text, sizeof text, low ? LOW_PERCENT_FORMAT : PERCENT_FORMAT, ScaleDown(free, 100, total));
    OutText(t.dc, 10, y0 + 13, text);
    SelectObject(t.dc, t.used);
}

void DrawTurnedNotReadyRow(const RowTools& t, int index, int y0) {
    rescanPending = 1;
    driveStatus[index] = DRIVE_NOT_READY;
    SelectObject(t.dc, t.erase);
    // To the client's right edge: the old header text runs past the bar
    // and would otherwise leave its last characters standing there.
    PatBlt(t.dc, BAR_LEFT, y0, CLIENT_WIDTH - BAR_LEFT, ROW_HEIGHT, PATCOPY);
    SelectObject(t.dc, t.used);
    DrawNotReadyRow(t.dc, index, y0);
}

}  // namespace

void DrawRowFrame(HDC dc, int y0, HPEN pen) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, 4, y0 + 11, 236, y0 + 27);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void SetListFont(int height) {
    memset(&listFont, 0, sizeof listFont);
    listFont.lfHeight = height;
    listFont.lfCharSet = DEFAULT_CHARSET;
    strcpy(listFont.lfFaceName, "ＭＳ Ｐゴシック");
}

void PaintDriveList(HWND window, int inPaint) {
    SetListFont(-12);
    PAINTSTRUCT ps;
    HDC dc = inPaint ? BeginPaint(window, &ps) : GetDC(window);
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));

    RowTools t;
    t.dc = dc;
    t.used = CreateSolidBrush(RGB(255, 0, 0));
    t.free = CreateSolidBrush(RGB(0, 255, 255));
    t.erase = CreateSolidBrush(GetSysColor(COLOR_MENU));
    HGDIOBJ oldBrush = SelectObject(dc, t.used);
    t.highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
    t.face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));

    int y0 = 0, lowCount = 0;
    BeginDrivePass(ListedReadyDrives(), false);
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i))
            continue;
        char root[4];
        DriveRoot(i, root);
        ULONGLONG total, free;
        if (driveStatus[i] == DRIVE_NOT_READY)
            DrawNotReadyRow(dc, i, y0);
        else if (QueryDriveSpace(root, &total, &free) == 1)
            DrawReadyRow(t, i, y0, total, free, &lowCount);
        else
            DrawTurnedNotReadyRow(t, i, y0);
        DrawRowFrame(dc, y0, hoverIndex == i ? t.highlight : t.face);
        y0 += ROW_HEIGHT;
    }
    EndDrivePass();
    UpdateAlert(window, lowCount);

    SelectObject(dc, oldBrush);
    DeleteObject(t.used);
    DeleteObject(t.free);
    DeleteObject(t.erase);
    DeleteObject(t.highlight);
    DeleteObject(t.face);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    if (inPaint)
        EndPaint(window, &ps);
    else
        ReleaseDC(window, dc);

    SetTrayTip(PRODUCT_NAME);
    if (rescanPending == 1 && (AppSettings.ShowFlag & SHOW_HIDE_NOT_READY))
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
}
