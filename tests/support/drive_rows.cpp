#include "tests/support/drive_rows.h"
#include <algorithm>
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
    return Row{kind, "", -1, "", letter};
}

// Draws the rows from the layout: header from (5, y0) in opaque cells of
// the menu colour, the red bar in columns 5-234 and lines y0+12 to y0+25,
// the cyan part from its left, the percentage from (10, y0+13) over the
// bar, the frame in columns 4 and 235 and lines y0+11 and y0+26.
Picture ExpectedRows(const std::vector<Row>& rows, int hovered, COLORREF underlay, int height) {
    Canvas c(CLIENT_WIDTH, height, underlay);
    HFONT font = CreateRowFont();
    COLORREF menu = GetSysColor(COLOR_MENU);
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        int y0 = int(k) * ROW_HEIGHT;
        if (r.kind == Row::READY) {
            c.Text(font, 5, y0, r.header, true, menu);
            c.Fill(5, y0 + 12, 235, y0 + 26, RED);
            if (r.cyan > 0)
                c.Fill(5, y0 + 12, 5 + r.cyan, y0 + 26, CYAN);
            if (!r.percent.empty())
                c.Text(font, 10, y0 + 13, r.percent, false, menu);
        } else {
            if (r.kind == Row::TURNED_NOT_READY)
                c.Fill(5, y0, CLIENT_WIDTH, y0 + 30, menu);  // to the right edge
            c.Text(font, 5, y0, NotReadyText(r.letter), true, menu);
        }
        COLORREF frame = GetSysColor(int(k) == hovered ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        c.Fill(4, y0 + 11, 236, y0 + 12, frame);
        c.Fill(4, y0 + 26, 236, y0 + 27, frame);
        c.Fill(4, y0 + 11, 5, y0 + 27, frame);
        c.Fill(235, y0 + 11, 236, y0 + 27, frame);
    }
    DeleteObject(font);
    return c.picture();
}

std::string WaitForShownRows(HWND window, const std::vector<Row>& rows, DWORD timeoutMs, int width) {
    Picture expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), int(rows.size()) * 30);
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
