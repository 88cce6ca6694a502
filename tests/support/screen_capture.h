// Pixels of the screen as the user sees them, captured into memory, and
// icons drawn the same way for comparison.
#pragma once
#include <windows.h>
#include <vector>
#include "tests/support/pixels.h"

// A picture of part of the screen that knows where it was taken.
struct ScreenImage : Picture {
    RECT area = {0, 0, 0, 0};  // screen coordinates; at() is relative to it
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

// The taskbar strip along the bottom of the Wine desktop, where the
// notification area lies.
RECT TaskbarArea();
// The box (screen coordinates) of the pixels near the right end of a
// capture of the taskbar that differ from its background: the icons of the
// notification area; empty when none stands there.
RECT TrayIconBox(const ScreenImage& strip);
