#include "tests/support/pixels.h"
#include <cstdio>

Picture CaptureDeviceContext(HDC source, int x, int y, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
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
    p.pixels.resize(raw.size());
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
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    Fill(0, 0, width, height, background);
}

Canvas::~Canvas() {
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
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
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
    return text;
}

void FillClient(HWND window, const RECT& r, COLORREF colour) {
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}
