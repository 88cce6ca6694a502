#include "drives/drives.h"
#include "app/app.h"
#include "app/settings.h"
#include "app/text.h"
#include <cstring>

LOGFONTA listFont;

namespace {

const char HEADER_FORMAT[] = "Drive %s  Total=%5I64dMB  Free=%5I64dMB    ";
const char PERCENT_FORMAT[] = "%3I64d%% Free";
const char LOW_PERCENT_FORMAT[] = "%3I64d%% Free  空き容量が少なくなっています";

struct RowTools {
    HDC dc;
    HBRUSH used, free;
    HPEN highlight, face;
};

void OutText(HDC dc, int x, int y, const char* text) {
    TextOutA(dc, x, y, text, int(strlen(text)));
}

void DrawNotReadyRow(HDC dc, int index, int y0) {
    char drive[2] = {char('A' + index), '\0'};
    char text[256];
    FormatText(text, sizeof text, NOT_READY_FORMAT, drive);
    // Opaque like the header: the smoothed edges of the letters stay as
    // they are whatever lies under them.
    SetBkMode(dc, OPAQUE);
    OutText(dc, rowLayout.textX, y0, text);
    SetBkMode(dc, TRANSPARENT);
}

void DrawReadyRow(const RowTools& t, const RowPicture& row, int y0) {
    const RowLayout& r = rowLayout;
    SetBkMode(t.dc, OPAQUE);
    OutText(t.dc, r.textX, y0, row.header);
    SetBkMode(t.dc, TRANSPARENT);
    PatBlt(t.dc, r.barLeft, y0 + r.barTop, r.barWidth, r.barHeight, PATCOPY);
    if (row.freeWidth < 0)
        return;
    SelectObject(t.dc, t.free);
    PatBlt(t.dc, r.barLeft, y0 + r.barTop, row.freeWidth, r.barHeight, PATCOPY);
    OutText(t.dc, r.percentX, y0 + r.percentY, row.percent);
    SelectObject(t.dc, t.used);
}

// The rows inside the update region; the system has erased it (with the
// class's menu-coloured brush) where the rows' pictures changed.
void DrawRows(const RowTools& t) {
    const RowLayout& layout = rowLayout;
    int k = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i))
            continue;
        int y0 = k++ * layout.rowHeight;
        RECT r = {0, y0, layout.clientWidth, y0 + layout.rowHeight};
        if (!RectVisible(t.dc, &r))
            continue;
        RowPicture row;
        DescribeRow(i, &row);
        if (row.ready)
            DrawReadyRow(t, row, y0);
        else
            DrawNotReadyRow(t.dc, i, y0);
        DrawRowFrame(t.dc, y0, hoverIndex == i ? t.highlight : t.face);
    }
}

}  // namespace

void DrawRowFrame(HDC dc, int y0, HPEN pen) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // A one-pixel pen, drawn once per pixel of the scaled line, draws the
    // same pixels at every scale and exactly the old outline at 96 DPI.
    const RowLayout& r = rowLayout;
    for (int i = 0; i < r.line; ++i)
        Rectangle(dc, r.frameLeft + i, y0 + r.frameTop + i, r.frameRight - i, y0 + r.frameBottom - i);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void SetListFont(int height) {
    memset(&listFont, 0, sizeof listFont);
    listFont.lfHeight = height;
    listFont.lfCharSet = DEFAULT_CHARSET;
    strcpy(listFont.lfFaceName, "ＭＳ Ｐゴシック");
}

void DescribeRow(int index, RowPicture* row) {
    memset(row, 0, sizeof *row);
    row->ready = driveStatus[index] == DRIVE_READY;
    if (!row->ready)
        return;
    ULONGLONG total = driveTotal[index], free = driveFree[index];
    char drive[2] = {char('A' + index), '\0'};
    FormatText(row->header, sizeof row->header, HEADER_FORMAT, drive, total / MEGABYTE, free / MEGABYTE);
    row->freeWidth = -1;
    if (total == 0)
        return;
    // More free than total (a quota) would run past the frame: the cyan
    // part stops at the bar's end, the figure is shown as computed.
    int barWidth = rowLayout.barWidth;
    ULONGLONG width = ScaleDown(free, unsigned(barWidth), total);
    row->freeWidth = width > ULONGLONG(barWidth) ? barWidth : int(width);
    int lowCount = 0;
    int low = IsDriveLow(total, free, &lowCount, driveTypeBits[index]);
    FormatText(row->percent, sizeof row->percent, low ? LOW_PERCENT_FORMAT : PERCENT_FORMAT,
               ScaleDown(free, 100, total));
}

bool SamePicture(const RowPicture& a, const RowPicture& b) {
    return a.ready == b.ready && a.freeWidth == b.freeWidth && strcmp(a.header, b.header) == 0 &&
           strcmp(a.percent, b.percent) == 0;
}

void PaintDriveList(HWND window) {
    SetListFont(rowLayout.fontHeight);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));

    RowTools t;
    t.dc = dc;
    t.used = CreateSolidBrush(RGB(255, 0, 0));
    t.free = CreateSolidBrush(RGB(0, 255, 255));
    HGDIOBJ oldBrush = SelectObject(dc, t.used);
    t.highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
    t.face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    DrawRows(t);
    SelectObject(dc, oldBrush);
    DeleteObject(t.used);
    DeleteObject(t.free);
    DeleteObject(t.highlight);
    DeleteObject(t.face);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    EndPaint(window, &ps);
}
