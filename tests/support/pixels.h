// Pictures of what a window or the screen shows, read in one go, and a
// memory canvas of the screen's depth on which a test draws what it
// expects, so that texts are checked as the user sees them.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    // Where pixel (0, 0) stood on the screen, for a picture read from a
    // window or the screen (one drawn in memory stands nowhere).
    bool onScreen = false;
    POINT origin = {0, 0};
    COLORREF at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The client area as drawn (GetDC of the window).
Picture CaptureClient(HWND window);
// A rectangle of a device context as it stands.
Picture CaptureDeviceContext(HDC source, int x, int y, int width, int height);

class Canvas {
public:
    Canvas(int width, int height, COLORREF background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    Picture picture() const;
    void Fill(int left, int top, int right, int bottom, COLORREF colour) const;
    // Text with its cells filled in the background colour, or only the
    // glyphs when transparent.
    void Text(HFONT font, int x, int y, const std::string& text, bool opaque, COLORREF background) const;
private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// The drive list's font: 12 pixels (or the given height), the
// proportional Gothic face.
HFONT CreateRowFont(int pixels = 12);

// "" when the w x h areas agree, else the number of differing pixels and
// the first of them, and for a picture from the screen what window stands
// there.
std::string ComparePictures(const Picture& actual, int ax, int ay, const Picture& expected, int ex, int ey,
                            int w, int h);

// Fills a rectangle of the window's client area directly (outside a paint).
void FillClient(HWND window, const RECT& r, COLORREF colour);

std::string ColourText(COLORREF c);

// The width and height of an icon's image.
SIZE IconSize(HICON icon);

// The window as a failure's message names it: handle, class, title and
// process.
std::string WindowText(HWND window);
// What the user sees at the screen point, for the message of a pixel check
// that failed: the size of the screen and the window there (handle, class,
// title, process).
std::string WindowAtPoint(POINT screen);
// "" when the pixel of the window's client area has the colour, else the
// colour it has and the window at that point of the screen.
std::string CheckPixel(HWND window, int x, int y, COLORREF want);
// The same for a pixel of the screen.
std::string CheckScreenPixel(int x, int y, COLORREF want);
