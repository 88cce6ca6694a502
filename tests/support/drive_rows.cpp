#include "tests/support/drive_rows.h"
#include <algorithm>
#include <cstdlib>
#include "drives/drives.h"
#include "tests/support/screen_capture.h"
#include "tests/support/velmorant_process.h"

const char NOT_READY_TAIL[] = "  デバイスの準備ができていません";
const char LOW_TAIL[] = "  空き容量が少なくなっています";

std::string NotReadyText(char letter) {
    return std::string("Drive ") + letter + NOT_READY_TAIL;
}

Row Ready(const std::string& header, int cyan, const std::string& percent) {
    return Row{Row::READY, header, cyan, percent, 0};
}
Row NotReady(char letter, Row::Kind kind) {
    return Row{kind, "", -1, "", letter, kind == Row::TURNED_NOT_READY};
}
Row Erased(Row row) {
    row.erased = true;
    return row;
}

namespace {

const RowPlaces places[] = {
    // dpi row width text bar: left right top bottom  percent  line  hit: right bottom  font
    {96, 30, 240, 5, 5, 235, 12, 26, 10, 13, 1, 236, 29, 12},
    {120, 38, 300, 6, 6, 294, 15, 33, 13, 16, 1, 295, 36, 15},
    {144, 45, 360, 8, 8, 353, 18, 39, 15, 20, 2, 355, 45, 18},
    {192, 60, 480, 10, 10, 470, 24, 52, 20, 26, 2, 472, 58, 24},
};

}  // namespace

const RowPlaces* RowPlacesAt(int dpi) {
    for (const RowPlaces& p : places)
        if (p.dpi == dpi)
            return &p;
    return nullptr;
}

const RowPlaces& PlacesAt96() {
    return places[0];
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int EnvironmentDpi() {
    char text[16] = "";
    DWORD n = GetEnvironmentVariableA("VELMORANT_DPI", text, sizeof text);
    return n > 0 && n < sizeof text ? atoi(text) : 96;
}

// Draws the rows from the layout: header from (5, y0) in opaque cells of
// the menu colour, the red bar in columns 5-234 and lines y0+12 to y0+25,
// the cyan part from its left, the percentage from (10, y0+13) over the
// bar, the frame in columns 4 and 235 and lines y0+11 and y0+26 (at 96
// DPI; the places of the scale otherwise).
Picture ExpectedRows(const std::vector<Row>& rows, int hovered, COLORREF underlay, int height,
                     const RowPlaces& at) {
    Canvas c(at.clientWidth, height, underlay);
    HFONT font = CreateRowFont(at.fontPixels);
    COLORREF menu = GetSysColor(COLOR_MENU);
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        int y0 = int(k) * at.rowHeight;
        if (r.erased)
            c.Fill(0, y0, at.clientWidth, y0 + at.rowHeight, menu);  // to the right edge
        if (r.kind == Row::READY) {
            c.Text(font, at.textX, y0, r.header, true, menu);
            c.Fill(at.barLeft, y0 + at.barTop, at.barRight, y0 + at.barBottom, RED);
            if (r.cyan > 0)
                c.Fill(at.barLeft, y0 + at.barTop, at.barLeft + r.cyan, y0 + at.barBottom, CYAN);
            if (!r.percent.empty())
                c.Text(font, at.percentX, y0 + at.percentY, r.percent, false, menu);
        } else {
            c.Text(font, at.textX, y0, NotReadyText(r.letter), true, menu);
        }
        COLORREF frame = GetSysColor(int(k) == hovered ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        int left = at.barLeft - at.line, right = at.barRight + at.line;
        int top = y0 + at.barTop - at.line, bottom = y0 + at.barBottom + at.line;
        c.Fill(left, top, right, top + at.line, frame);
        c.Fill(left, bottom - at.line, right, bottom, frame);
        c.Fill(left, top, left + at.line, bottom, frame);
        c.Fill(right - at.line, top, right, bottom, frame);
    }
    DeleteObject(font);
    return c.picture();
}

std::string WaitForShownRows(HWND window, const std::vector<Row>& rows, DWORD timeoutMs, int width,
                             const RowPlaces& at) {
    Picture expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), int(rows.size()) * at.rowHeight, at);
    if (width == 0)
        width = at.clientWidth;
    std::string difference;
    WaitUntil([&] {
        RECT client = ClientRectOnScreen(window);
        Picture shown = CaptureScreen(client);
        if (shown.height < expected.height) {
            difference = "the client area is too small";
            return false;
        }
        // The default place overlaps the Wine desktop's taskbar, which
        // comes over the window at times when the window returns from the
        // tray and its taskbar button reappears: only the part above the
        // taskbar is compared.
        int height = std::min(expected.height, int(TaskbarArea().top - client.top));
        difference = ComparePictures(shown, 0, 0, expected, 0, 0, width, height);
        return difference.empty();
    }, timeoutMs);
    return difference;
}
