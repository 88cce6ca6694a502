#include "drives/drives.h"
#include "app/app.h"
#include "app/settings.h"
#include "tray/tray.h"
#include "app/text.h"
#include <cstring>

LOGFONTA listFont;

namespace {

const char HEADER_FORMAT[] = "Drive %s  Total=%5I64dMB  Free=%5I64dMB    ";
const char PERCENT_FORMAT[] = "%3I64d%% Free";
const char LOW_PERCENT_FORMAT[] = "%3I64d%% Free  空き容量が少なくなっています";

struct RowTools {
    HDC dc;
    HBRUSH used, free, erase;
    HPEN highlight, face;
};

// What one row shows. A refresh draws only the rows whose picture differs
// from the one the window shows: under Wine each text drawn costs tens of
// microseconds, and most refreshes change no figure at all.
enum RowKind { READY_ROW, NOT_READY_ROW, TURNED_NOT_READY_ROW };
struct RowPicture {
    bool known;  // of the shown rows: whether the window shows this picture
    int drive;
    RowKind kind;
    bool highlighted;  // the frame in the highlight colour
    // Ready rows: the texts, and the free part's width (-1 without a size).
    int freeWidth;
    char header[96];
    char percent[96];
};

// The rows the window shows, by row position, and the window they are in.
HWND shownWindow = nullptr;
RowPicture shownRows[DRIVE_COUNT];

bool SamePicture(const RowPicture& shown, const RowPicture& row) {
    if (!shown.known || shown.drive != row.drive || shown.kind != row.kind ||
        shown.highlighted != row.highlighted)
        return false;
    // A row that turns not ready is always drawn: its old figures go.
    if (row.kind == TURNED_NOT_READY_ROW)
        return false;
    return row.kind != READY_ROW || (shown.freeWidth == row.freeWidth && strcmp(shown.header, row.header) == 0 &&
                                     strcmp(shown.percent, row.percent) == 0);
}

void RememberRow(int k, const RowPicture& row) {
    shownRows[k] = row;
    shownRows[k].known = true;
    // Once drawn it shows what any not-ready row shows.
    if (row.kind == TURNED_NOT_READY_ROW)
        shownRows[k].kind = NOT_READY_ROW;
}

void OutText(HDC dc, int x, int y, const char* text) {
    TextOutA(dc, x, y, text, int(strlen(text)));
}

void DrawNotReadyRow(HDC dc, int index, int y0) {
    char drive[2] = {char('A' + index), '\0'};
    char text[256];
    FormatText(text, sizeof text, NOT_READY_FORMAT, drive);
    // Opaque like the header: a row drawn again over itself would
    // otherwise darken the smoothed edges of its letters at every refresh.
    SetBkMode(dc, OPAQUE);
    OutText(dc, rowLayout.textX, y0, text);
    SetBkMode(dc, TRANSPARENT);
}

// Asks a ready drive for its figures and works out what its row shows; a
// low drive is counted. A drive that no longer answers is marked not ready
// and a rescan is asked for.
void DescribeRow(int index, RowPicture* row, int* lowCount) {
    row->known = false;
    row->drive = index;
    row->highlighted = hoverIndex == index;
    row->kind = NOT_READY_ROW;
    if (driveStatus[index] == DRIVE_NOT_READY)
        return;
    char root[4];
    DriveRoot(index, root);
    ULONGLONG total, free;
    if (QueryDriveSpace(root, &total, &free) != 1) {
        rescanPending = 1;
        driveStatus[index] = DRIVE_NOT_READY;
        row->kind = TURNED_NOT_READY_ROW;
        return;
    }
    row->kind = READY_ROW;
    char drive[2] = {char('A' + index), '\0'};
    FormatText(row->header, sizeof row->header, HEADER_FORMAT, drive, total / MEGABYTE, free / MEGABYTE);
    row->freeWidth = -1;
    row->percent[0] = '\0';
    if (total == 0)
        return;
    // More free than total (a quota) would run past the frame: the cyan
    // part stops at the bar's end, the figure is shown as computed.
    int barWidth = rowLayout.barWidth;
    ULONGLONG width = ScaleDown(free, unsigned(barWidth), total);
    row->freeWidth = width > ULONGLONG(barWidth) ? barWidth : int(width);
    int low = IsDriveLow(total, free, lowCount, driveTypeBits[index]);
    if (low)
        NoteLowDrive(index, total, free);
    FormatText(row->percent, sizeof row->percent, low ? LOW_PERCENT_FORMAT : PERCENT_FORMAT,
               ScaleDown(free, 100, total));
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

void DrawTurnedNotReadyRow(const RowTools& t, int index, int y0) {
    SelectObject(t.dc, t.erase);
    // To the client's right edge: the old header text runs past the bar
    // and would otherwise leave its last characters standing there.
    PatBlt(t.dc, rowLayout.barLeft, y0, rowLayout.clientWidth - rowLayout.barLeft, rowLayout.rowHeight, PATCOPY);
    SelectObject(t.dc, t.used);
    DrawNotReadyRow(t.dc, index, y0);
}

void DrawRow(const RowTools& t, const RowPicture& row, int y0) {
    if (row.kind == READY_ROW)
        DrawReadyRow(t, row, y0);
    else if (row.kind == TURNED_NOT_READY_ROW)
        DrawTurnedNotReadyRow(t, row.drive, y0);
    else
        DrawNotReadyRow(t.dc, row.drive, y0);
    DrawRowFrame(t.dc, y0, row.highlighted ? t.highlight : t.face);
}

// After a paint message: a row wholly inside what it drew shows its new
// picture, a row it did not touch keeps the one it showed, and of a row
// drawn in part nothing is known (the next refresh draws it whole).
void RememberPaintedRow(HDC dc, int clip, const RECT& box, int k, const RowPicture& row) {
    RECT r = {0, k * rowLayout.rowHeight, rowLayout.clientWidth, (k + 1) * rowLayout.rowHeight};
    if (!RectVisible(dc, &r))
        return;
    if (clip == SIMPLEREGION && r.left >= box.left && r.top >= box.top && r.right <= box.right &&
        r.bottom <= box.bottom)
        RememberRow(k, row);
    else
        shownRows[k].known = false;
}

// Inside a paint message every row is drawn; otherwise only the rows whose
// picture changed, and nothing at all when none did.
void DrawRows(HWND window, int inPaint, const RowPicture* rows, int count) {
    bool any = inPaint != 0;
    for (int k = 0; k < count && !any; ++k)
        any = !SamePicture(shownRows[k], rows[k]);
    if (!any)
        return;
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

    RECT box;
    int clip = inPaint ? GetClipBox(dc, &box) : NULLREGION;
    for (int k = 0; k < count; ++k) {
        if (!inPaint && SamePicture(shownRows[k], rows[k]))
            continue;
        DrawRow(t, rows[k], k * rowLayout.rowHeight);
        if (inPaint)
            RememberPaintedRow(dc, clip, box, k, rows[k]);
        else
            RememberRow(k, rows[k]);
    }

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

void RecordRowFrame(HWND window, int row, int drive, bool highlighted) {
    if (window == shownWindow && row >= 0 && row < DRIVE_COUNT && shownRows[row].known &&
        shownRows[row].drive == drive)
        shownRows[row].highlighted = highlighted;
}

void ForgetDrawnRows() {
    for (RowPicture& row : shownRows)
        row.known = false;
}

void PaintDriveList(HWND window, int inPaint) {
    SetListFont(rowLayout.fontHeight);
    if (window != shownWindow) {
        ForgetDrawnRows();
        shownWindow = window;
    }
    // The figures of every row first, then the drawing of those that show
    // something new.
    RowPicture rows[DRIVE_COUNT];
    int count = 0, lowCount = 0;
    BeginDrivePass(ListedReadyDrives(), false);
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (IsDriveListed(i))
            DescribeRow(i, &rows[count++], &lowCount);
    EndDrivePass();
    // Rows below the last one come back only through a rescan's paint.
    for (int k = count; k < DRIVE_COUNT; ++k)
        shownRows[k].known = false;
    DrawRows(window, inPaint, rows, count);
    UpdateAlert(window, lowCount);

    SetTrayTip(PRODUCT_NAME);
    if (rescanPending == 1 && (AppSettings.ShowFlag & SHOW_HIDE_NOT_READY))
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
}
