// Pixels of the screen as the user sees them, captured into memory, and
// icons drawn the same way for comparison.
#pragma once
#include <windows.h>
#include <vector>

struct ScreenImage {
    RECT area = {0, 0, 0, 0};     // screen coordinates
    std::vector<COLORREF> pixels;  // row by row
    int width() const { return area.right - area.left; }
    int height() const { return area.bottom - area.top; }
    COLORREF at(int x, int y) const { return pixels[size_t(y) * width() + x]; }  // relative to area
    // The part given in screen coordinates (which must lie inside area).
    ScreenImage Part(const RECT& r) const;
};

// BitBlt from the screen's device context into a memory bitmap.
ScreenImage CaptureScreen(const RECT& area);
// The smallest rectangle (screen coordinates) holding every pixel that
// differs between two captures of the same area; empty when none does.
RECT DifferenceBox(const ScreenImage& a, const ScreenImage& b);
// Mean absolute difference per colour channel between two equal-sized images.
double ImageDistance(const ScreenImage& a, const ScreenImage& b);
bool SameImage(const ScreenImage& a, const ScreenImage& b);
// The icon drawn at the given size and place over a copy of the background.
ScreenImage DrawIconOver(const ScreenImage& background, HICON icon, const RECT& place);
