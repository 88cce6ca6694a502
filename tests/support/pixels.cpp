/*
 * Copies pixels out of device contexts into plain arrays and compares them, either picture against
 * picture or one pixel against a colour. Window and canvas pictures go through the same capture
 * function, so they hold COLORREF values in the same layout. The checks return an empty text on
 * success; on a mismatch they work out the screen point, where there is one, and name the window
 * standing there, so that a window covering the tested one shows up in the message.
 */
#include "tests/support/pixels.h"
#include <tlhelp32.h>
#include <cstdio>

Picture CaptureDeviceContext(HDC source, int x, int y, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    // Copying the area with a single BitBlt into a bitmap of its own fixes the content; later
    // drawing on the source cannot alter what is converted below.
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GetDIBits needs a bitmap that is not selected into a device context, so it comes out before
    // the read.
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> raw(size_t(width) * height);
    GetDIBits(memory, bitmap, 0, height, raw.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    POINT dcOrigin;
    // A memory device context belongs to no window, so its picture keeps onScreen false.
    if (WindowFromDC(source) && GetDCOrgEx(source, &dcOrigin)) {
        p.onScreen = true;
        p.origin = {dcOrigin.x + x, dcOrigin.y + y};
    }
    p.pixels.resize(raw.size());
    // The DIB's 0x00FF8000 (red FF, green 80, blue 00) becomes 0x000080FF, as a COLORREF has red
    // in its low byte.
    for (size_t i = 0; i < raw.size(); ++i)  // 0x00rrggbb to COLORREF
        p.pixels[i] = RGB((raw[i] >> 16) & 0xFF, (raw[i] >> 8) & 0xFF, raw[i] & 0xFF);
    return p;
}

Picture CaptureClient(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    HDC dc = GetDC(window);
    Picture p = CaptureDeviceContext(dc, 0, 0, r.right, r.bottom);
    ReleaseDC(window, dc);
    return p;
}

Canvas::Canvas(int width, int height, COLORREF background) : width_(width), height_(height) {
    // A new memory device context holds a one-pixel monochrome bitmap, so the canvas's bitmap is
    // made from the screen's context to get its colours.
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    Fill(0, 0, width, height, background);
}

Canvas::~Canvas() {
    // The bitmap can be deleted only once it is out of the device context.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

Picture Canvas::picture() const {
    return CaptureDeviceContext(dc_, 0, 0, width_, height_);
}

void Canvas::Fill(int left, int top, int right, int bottom, COLORREF colour) const {
    RECT r = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
}

void Canvas::Text(HFONT font, int x, int y, const std::string& text, bool opaque, COLORREF background) const {
    HGDIOBJ old = SelectObject(dc_, font);
    SetBkMode(dc_, opaque ? OPAQUE : TRANSPARENT);
    SetBkColor(dc_, background);
    SetTextColor(dc_, RGB(0, 0, 0));
    TextOutA(dc_, x, y, text.data(), int(text.size()));
    SelectObject(dc_, old);
}

HFONT CreateRowFont(int pixels) {
    LOGFONTA f = {};
    // The minus sign asks for the height of the characters without the internal leading, not of
    // the whole cell.
    f.lfHeight = -pixels;
    f.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(f.lfFaceName, "ＭＳ Ｐゴシック");
    return CreateFontIndirectA(&f);
}

SIZE IconSize(HICON icon) {
    SIZE size = {0, 0};
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap = {};
    GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
    size.cx = bitmap.bmWidth;
    // A black and white icon has no colour bitmap and keeps two masks stacked in one: a 32 x 64
    // mask means a 32 x 32 icon.
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    // GetIconInfo hands out copies of the bitmaps, which the caller has to delete.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

std::string ColourText(COLORREF c) {
    char text[16];
    snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string ComparePictures(const Picture& actual, int ax, int ay, const Picture& expected, int ex, int ey,
                            int w, int h) {
    // The search goes row by row, so the first difference is the topmost, and within its row the
    // leftmost. Picture::at checks no bounds, so both areas must lie inside their pictures.
    int differing = 0, firstX = 0, firstY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (actual.at(ax + x, ay + y) != expected.at(ex + x, ey + y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing == 0)
        return "";
    char text[160];
    snprintf(text, sizeof text, "%d pixels differ, first at (%d, %d): %s instead of %s", differing, firstX,
             firstY, ColourText(actual.at(ax + firstX, ay + firstY)).c_str(),
             ColourText(expected.at(ex + firstX, ey + firstY)).c_str());
    if (!actual.onScreen)
        return text;
    // With the origin's x at 100, ax = 10 and firstX = 3, the screen x is 113.
    return text + ("; " + WindowAtPoint({actual.origin.x + ax + firstX, actual.origin.y + ay + firstY}));
}

namespace {

std::string ProcessName(DWORD processId) {
    std::string name = "?";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return name;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == processId) {
            name = entry.szExeFile;
            break;
        }
    CloseHandle(snapshot);
    return name;
}

}  // namespace

std::string WindowText(HWND window) {
    char name[128] = "", title[256] = "", text[512];
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, title, sizeof title);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    snprintf(text, sizeof text, "window %p of class \"%s\", title \"%s\", process %lu (%s%s)",
             static_cast<void*>(window), name, title, processId, ProcessName(processId).c_str(),
             processId == GetCurrentProcessId() ? ", this one" : "");
    return text;
}

namespace {

// The visible window on top at the point, in the stacking order, down to
// its innermost visible child there. (WindowFromPoint passes over windows
// that are transparent to the mouse, such as plain static texts.)
HWND TopWindowAt(POINT screen) {
    HWND found = nullptr;
    // The stacking order runs from the top down, so the first visible window whose rectangle holds
    // the point is the uppermost.
    for (HWND w = GetTopWindow(nullptr); w && !found; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r;
        if (IsWindowVisible(w) && GetWindowRect(w, &r) && PtInRect(&r, screen))
            found = w;
    }
    for (HWND child = found; child;) {
        POINT at = screen;
        ScreenToClient(found, &at);
        // The call looks at direct children only and returns the parent itself where none covers
        // the point; until then the loop goes one level deeper each turn.
        child = ChildWindowFromPointEx(found, at, CWP_SKIPINVISIBLE);
        if (!child || child == found)
            break;
        found = child;
    }
    return found;
}

}  // namespace

std::string WindowAtPoint(POINT screen) {
    char place[96];
    snprintf(place, sizeof place, "at (%ld, %ld) of a %dx%d screen ", screen.x, screen.y,
             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HWND top = TopWindowAt(screen), hit = WindowFromPoint(screen);
    std::string text = place + (top ? "stands " + WindowText(top) : std::string("stands no window"));
    // Where the mouse would reach another window than the one found on top, both are named.
    if (hit != top)
        text += "; WindowFromPoint gives " + (hit ? WindowText(hit) : std::string("none"));
    return text;
}

std::string CheckPixel(HWND window, int x, int y, COLORREF want) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    if (c == want)
        return "";
    POINT at = {x, y};
    ClientToScreen(window, &at);
    char text[96];
    snprintf(text, sizeof text, "(%d, %d) of the client area is %s instead of %s; ", x, y,
             c == CLR_INVALID ? "unreadable" : ColourText(c).c_str(), ColourText(want).c_str());
    return text + WindowAtPoint(at);
}

std::string CheckScreenPixel(int x, int y, COLORREF want) {
    // The screen's device context uses screen coordinates, so x and y serve unchanged for both the
    // pixel and the window search.
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    if (c == want)
        return "";
    char text[96];
    snprintf(text, sizeof text, "the screen's pixel is %s instead of %s; ",
             c == CLR_INVALID ? "unreadable" : ColourText(c).c_str(), ColourText(want).c_str());
    return text + WindowAtPoint({x, y});
}

void FillClient(HWND window, const RECT& r, COLORREF colour) {
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}
