/*
 * Turns screen areas into ScreenImage values, then cuts, compares and searches them. Captures and
 * drawn icons end up as the same row-by-row COLORREF pixels, so they can be compared directly;
 * MemoryBitmap converts between that form and a bitmap GDI can draw into. Rectangles passed in or
 * returned are in screen coordinates, while pixel look-ups subtract the image's area. For the
 * tray, CaptureTray forces a repaint and repeats CaptureScreen until the picture settles, and
 * TrayIconBox then searches such a strip for icons.
 */
#include "tests/support/screen_capture.h"
#include <cstdlib>

namespace {

// A 32-bit top-down bitmap selected into a memory DC for the lifetime of
// the object.
class MemoryBitmap {
public:
    MemoryBitmap(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // The negative height puts the top row first, and 32-bit rows need no padding, so one
        // running index fits both bits_ and ScreenImage::pixels.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        // The old bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    HDC dc() const { return dc_; }
    void Load(const ScreenImage& image) {
        for (int i = 0; i < width_ * height_; ++i) {
            COLORREF c = image.pixels[size_t(i)];
            // A COLORREF holds red in its lowest byte, the bitmap holds blue there: RGB(255, 128,
            // 0) is 0x000080FF and is stored as 0x00FF8000.
            bits_[i] = (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
        }
    }
    void Store(ScreenImage* image) const {
        // GDI may batch drawing calls; they must be finished before the bits are read directly.
        GdiFlush();
        image->pixels.resize(size_t(width_) * height_);
        for (int i = 0; i < width_ * height_; ++i) {
            DWORD p = bits_[i];
            // The top byte is dropped, so whatever drawing leaves there cannot make two images
            // differ.
            image->pixels[size_t(i)] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    }
private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

}  // namespace

ScreenImage ScreenImage::Part(const RECT& r) const {
    ScreenImage part;
    part.area = r;
    part.onScreen = onScreen;
    // The origin moves by the same offset as the area: with area.left 100, r.left 130 and origin.x
    // 7, the part's origin.x is 37.
    part.origin = {origin.x + r.left - area.left, origin.y + r.top - area.top};
    part.width = r.right - r.left;
    part.height = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            part.pixels.push_back(at(x - area.left, y - area.top));
    return part;
}

ScreenImage CaptureScreen(const RECT& area) {
    ScreenImage image;
    HDC screen = GetDC(nullptr);
    // Only the Picture base is assigned here; area belongs to ScreenImage and is set separately
    // below.
    static_cast<Picture&>(image) =
        CaptureDeviceContext(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ReleaseDC(nullptr, screen);
    image.area = area;
    return image;
}

// Right and bottom are exclusive. A single differing pixel at (5, 2) in an area starting at (100,
// 700) gives {105, 702, 106, 703}. The loops follow a's size, so b must be at least as large.
RECT DifferenceBox(const ScreenImage& a, const ScreenImage& b) {
    RECT box = {0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y))
                continue;
            int sx = a.area.left + x, sy = a.area.top + y;
            if (!any) {
                box = {sx, sy, sx + 1, sy + 1};
                any = true;
            } else {
                box.left = box.left < sx ? box.left : sx;
                box.top = box.top < sy ? box.top : sy;
                box.right = box.right > sx + 1 ? box.right : sx + 1;
                box.bottom = box.bottom > sy + 1 ? box.bottom : sy + 1;
            }
        }
    return box;
}

// Images with different pixel counts, or none, get 1e9, far above the largest real result of 255.
// Two pixels that differ only by 30 in one red channel give 30 / (3 * 2) = 5.
double ImageDistance(const ScreenImage& a, const ScreenImage& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        COLORREF p = a.pixels[i], q = b.pixels[i];
        sum += abs(GetRValue(p) - GetRValue(q)) + abs(GetGValue(p) - GetGValue(q)) + abs(GetBValue(p) - GetBValue(q));
    }
    return sum / (3.0 * a.pixels.size());
}

// Compares the pixel sequence alone; area and origin play no part.
bool SameImage(const ScreenImage& a, const ScreenImage& b) {
    return a.pixels == b.pixels;
}

ScreenImage DrawIconOver(const ScreenImage& background, HICON icon, const RECT& place) {
    // The copy supplies the area, origin and size; Store later replaces just the pixels.
    ScreenImage image = background;
    MemoryBitmap memory(image.width, image.height);
    memory.Load(background);
    // The bitmap's (0, 0) is the background's top-left corner, so the screen position is made
    // relative to it. DI_NORMAL applies mask and image together, which leaves the background
    // visible where the icon is transparent.
    DrawIconEx(memory.dc(), place.left - background.area.left, place.top - background.area.top, icon,
               place.right - place.left, place.bottom - place.top, 0, nullptr, DI_NORMAL);
    memory.Store(&image);
    return image;
}

RECT TaskbarArea() {
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    RECT r;
    // A hidden or zero-height taskbar counts as missing; the bottom 48 rows of the primary screen
    // are used instead.
    if (taskbar && IsWindowVisible(taskbar) && GetWindowRect(taskbar, &r) && r.bottom > r.top)
        return r;
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    return RECT{0, cy - 48, cx, cy};
}

namespace {

// Newer Wines hand a window's new pixels to the screen when its thread
// next waits for messages, a moment after the paint itself: the shell is
// waited for until idle and then sent a message, which it can only answer
// after that wait began.
void WaitForShellPixels(HWND taskbar) {
    DWORD processId = 0;
    GetWindowThreadProcessId(taskbar, &processId);
    // If the process cannot be opened, the idle wait is skipped but the message below is still
    // sent. Each wait is limited to a second, so a hung shell delays the caller without blocking
    // it for good.
    if (HANDLE shell = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId)) {
        WaitForInputIdle(shell, 1000);
        CloseHandle(shell);
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutA(taskbar, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result);
}

}  // namespace

ScreenImage CaptureTray(const RECT& area) {
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    if (!taskbar)
        return CaptureScreen(area);
    // RDW_UPDATENOW has the painting done before the call returns, so the wait that follows
    // concerns pixels already drawn.
    RedrawWindow(taskbar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WaitForShellPixels(taskbar);
    ScreenImage image = CaptureScreen(area);
    // Until the screen holds still: two captures in a row agree.
    DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps. If no two captures agree
    // within two seconds, the latest one is returned.
    while (GetTickCount() - start < 2000) {
        WaitForShellPixels(taskbar);
        ScreenImage again = CaptureScreen(area);
        if (SameImage(again, image))
            break;
        image = again;
    }
    return image;
}

// The background is the colour of the strip's bottom-right corner; only the
// rows that belong to the taskbar count.
RECT TrayIconBox(const ScreenImage& strip) {
    RECT box = {0, 0, 0, 0};
    // For a strip 1024 wide, columns 824 to 1019 are searched; the reference column 1021 lies
    // outside them. The strip must be at least 200 wide, or left becomes negative.
    int right = strip.width - 4, left = strip.width - 200;
    COLORREF background = strip.at(strip.width - 3, strip.height - 3);
    bool any = false;
    // At most the lowest 32 rows are looked at.
    for (int y = strip.height > 32 ? strip.height - 32 : 0; y < strip.height; ++y) {
        if (strip.at(strip.width - 3, y) != background)
            continue;  // above the taskbar
        for (int x = left; x < right; ++x) {
            if (strip.at(x, y) == background)
                continue;
            int sx = strip.area.left + x, sy = strip.area.top + y;
            if (!any) {
                box = {sx, sy, sx + 1, sy + 1};
                any = true;
            }
            box.left = box.left < sx ? box.left : sx;
            box.top = box.top < sy ? box.top : sy;
            box.right = box.right > sx + 1 ? box.right : sx + 1;
            box.bottom = box.bottom > sy + 1 ? box.bottom : sy + 1;
        }
    }
    return box;
}
